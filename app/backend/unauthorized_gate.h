#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace backend {

// Hands a rejected access token (HTTP 401 from the backend) to the session-end handler. It keeps
// no flag: the handler itself absorbs repeated 401s for the same token.
class UnauthorizedGate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnauthorizedGate)
public:
    using Handler = std::function<QCoro::Task<>(QString token, QString message)>;

    UnauthorizedGate() = default;

    // The gate every gated client reports to.
    [[nodiscard]] static UnauthorizedGate &instance();

    void setHandler(Handler handler);

    // Called by the response wrapper with the body of the 401 and the token the request carried.
    // Returns at once: the handler runs as a task of its own, after the answer reached its caller.
    void onUnauthorized(const QString &body, const QString &token);

private:
    static QCoro::Task<> runHandler(Handler handler, QString token, QString message);

    Handler m_handler;
};

} // namespace backend
