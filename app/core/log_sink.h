#pragma once

#include <QString>
#include <functional>

// Every diagnostic line of the program passes through logSink. Start-up installs a sink that
// discards; a developer can route lines to stderr with --log. No line is ever shown to users.
using LogSinkFunction = std::function<void(const QString &line)>;

void logSink(const QString &line);
void setLogSink(LogSinkFunction sink);

[[nodiscard]] LogSinkFunction discardingLogSink();
[[nodiscard]] LogSinkFunction stderrLogSink();
