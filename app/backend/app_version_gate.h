#pragma once

#include "app/backend/unsupported_version_error.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace backend {

// Hands a refused app version (HTTP 426 from the backend) to the forced-update handler, once:
// after a handler run that did not fail, later refusals do nothing for the rest of the process.
class AppVersionGate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppVersionGate)
public:
    using Handler = std::function<QCoro::Task<>(UnsupportedVersionError details)>;

    AppVersionGate() = default;

    // The gate every gated client reports to.
    [[nodiscard]] static AppVersionGate &instance();

    void setHandler(Handler handler);

    // Called by the response wrapper with the body of the refusing answer. Returns at once: the
    // handler runs as a task of its own, after the answer has reached its caller.
    void onRefusedVersion(const QString &body);

    [[nodiscard]] bool isInProgress() const { return m_inProgress; }

private:
    static QCoro::Task<> runHandler(QPointer<AppVersionGate> gate, Handler handler, UnsupportedVersionError details);

    Handler m_handler;
    bool m_inProgress = false;
};

} // namespace backend
