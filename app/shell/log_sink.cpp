/*
 * Sends each log line to one process-wide function, stderr until setLogSink replaces it.
 */
#include "app/shell/log_sink.h"

#include <cstdio>

namespace {
LogSinkFunction &currentSink()
{
    // Built on first use, so logging works even during static initialisation.
    static LogSinkFunction sink = stderrLogSink();
    return sink;
}
} // namespace

void logSink(const QString &line)
{
    // An empty sink drops the line.
    if (currentSink()) {
        currentSink()(line);
    }
}

void setLogSink(LogSinkFunction sink) { currentSink() = std::move(sink); }

LogSinkFunction discardingLogSink()
{
    return [](const QString &) {};
}

LogSinkFunction stderrLogSink()
{
    return [](const QString &line) {
        const QByteArray bytes = line.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    };
}
