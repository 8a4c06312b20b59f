/*
 * Passes a refused app version to the update handler, one run at a time. onRefusedVersion() raises
 * m_inProgress and queues runHandler(); the flag drops only if the handler throws, which lets the
 * next refusal try again.
 */
#include "app/backend/app_version_gate.h"

#include "app/core/secret_redaction.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"

#include <QPointer>
#include <QTimer>

namespace backend {

AppVersionGate &AppVersionGate::instance()
{
    static AppVersionGate gate;
    return gate;
}

void AppVersionGate::setHandler(Handler handler) { m_handler = std::move(handler); }

void AppVersionGate::onRefusedVersion(const QString &body)
{
    // A refusal before any handler is set is dropped without raising the flag, so a later one
    // still gets through.
    if (!m_handler || m_inProgress) {
        return;
    }
    m_inProgress = true;
    // A 426 always yields a record.
    UnsupportedVersionError details = parseUnsupportedVersion(426, body).value();
    logSink(QStringLiteral("AppVersionGate: forcing update — ") + redactSecrets(details.message()));
    // The handler is copied into the closure, so a setHandler() before the timer fires does not
    // change this run.
    QTimer::singleShot(0, this, [gate = QPointer<AppVersionGate>(this), handler = m_handler, details]() {
        core::startDetached(runHandler(gate, handler, details), QStringLiteral("AppVersionGate: handler failed"));
    });
}

QCoro::Task<> AppVersionGate::runHandler(QPointer<AppVersionGate> gate, Handler handler,
                                         UnsupportedVersionError details)
{
    try {
        co_await handler(std::move(details));
    } catch (const std::exception &error) {
        logSink(QStringLiteral("AppVersionGate: handler failed: ") + loggableErrorText(error));
        // The gate may have been destroyed while the handler was suspended.
        if (gate) {
            gate->m_inProgress = false;
        }
    } catch (...) {
        logSink(QStringLiteral("AppVersionGate: handler failed: unknown error"));
        if (gate) {
            gate->m_inProgress = false;
        }
    }
}

} // namespace backend
