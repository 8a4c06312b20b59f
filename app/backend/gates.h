#pragma once

#include "app/backend/backend_errors.h"
#include "app/backend/http_client.h"
#include "app/core/app_config.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace core {
class StateGraph;
}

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

// Wraps another client and watches every answer for the two conditions that concern the whole
// program: a refused app version (426) and a rejected access token (401) from the backend. It is
// the only place those checks run; the answer itself always reaches the caller unchanged.
class GatedHttpClient final : public HttpClient {
public:
    // `config` tells the backend's hosts from others (and the public-IP echo).
    GatedHttpClient(std::unique_ptr<HttpClient> inner, core::AppConfig config,
                    AppVersionGate &versionGate = AppVersionGate::instance(),
                    UnauthorizedGate &unauthorizedGate = UnauthorizedGate::instance());

    [[nodiscard]] QCoro::Task<StreamedHttpResponse> send(HttpRequest request) override;

private:
    static QCoro::Task<StreamedHttpResponse> sendChecked(std::shared_ptr<HttpClient> inner, core::AppConfig config,
                                                         QPointer<AppVersionGate> versionGate,
                                                         QPointer<UnauthorizedGate> unauthorizedGate,
                                                         HttpRequest request);

    std::shared_ptr<HttpClient> m_inner;
    core::AppConfig m_config;
    QPointer<AppVersionGate> m_versionGate;
    QPointer<UnauthorizedGate> m_unauthorizedGate;
};

// Where refusals and rejected tokens end up: the forced update (the app version service) and
// the session end (the session service). Those services install their target when they come
// into being; a report that arrives before a target exists fails, which the gate logs, and the
// version gate stays ready for the next refusal. The forced update's details are absent when
// the refusal was recognised without its record.
using ForcedUpdateTarget =
    std::function<QCoro::Task<>(core::StateGraph &graph, std::optional<UnsupportedVersionError> details)>;
using SessionEndTarget = std::function<QCoro::Task<>(core::StateGraph &graph, QString token, QString message)>;
// Ends the session on the client's own initiative (the configuration request found no access
// token); the session service installs it.
using LogoutRequestTarget = std::function<void(core::StateGraph &graph)>;

void setForcedUpdateTarget(ForcedUpdateTarget target);
void setSessionEndTarget(SessionEndTarget target);
void setLogoutRequestTarget(LogoutRequestTarget target);

// Starts the forced update for callers other than the gate (the catalogue load, the connect
// procedure) and returns at once; a failure to show it is only logged.
void startForcedUpdate(core::StateGraph &graph, std::optional<UnsupportedVersionError> details);

// Asks the session service to end the session; returns at once. Without a target installed
// the request is only logged.
void requestLogout(core::StateGraph &graph);

// Start-up: fills the handler slot of each process-wide gate, once, with a handler that hands
// the report to its target together with the app's state graph.
void registerGateHandlers(core::StateGraph &graph);

} // namespace backend
