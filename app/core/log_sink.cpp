#include "app/core/log_sink.h"

#include "app/core/secret_redaction.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {
LogSinkFunction &currentSink()
{
    static LogSinkFunction sink = stderrLogSink();
    return sink;
}
} // namespace

void logSink(const QString &line)
{
    // The sink and the redaction belong to the main thread: a line written on a worker thread
    // is handed over to it.
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) {
        QMetaObject::invokeMethod(
            application, [line] { logSink(line); }, Qt::QueuedConnection);
        return;
    }
    if (currentSink()) {
        currentSink()(core::redactSecrets(line));
    }
}

void setLogSink(LogSinkFunction sink) { currentSink() = std::move(sink); }

LogSinkFunction discardingLogSink() { return {}; }

LogSinkFunction stderrLogSink()
{
    return [](const QString &line) {
        const QByteArray bytes = line.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    };
}
