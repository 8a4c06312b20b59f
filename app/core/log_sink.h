#pragma once

#include <QString>
#include <functional>

// Every diagnostic line of the program passes through logSink. Start-up installs a sink that
// discards; a developer can route lines to stderr with --log. No line is ever shown to users.
using LogSinkFunction = std::function<void(const QString &line)>;

void logSink(const QString &line);
void setLogSink(LogSinkFunction sink);

// No sink at all: a line logged then is neither redacted nor formatted further, which on the way
// to the first frame saves compiling the redaction's expressions.
[[nodiscard]] LogSinkFunction discardingLogSink();
[[nodiscard]] LogSinkFunction stderrLogSink();
