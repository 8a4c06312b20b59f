/*
 * Watches backend answers for a refused app version or a rejected token and carries each report to
 * the service that acts on it. GatedHttpClient::sendChecked reads the answer and calls a gate; the
 * gate queues its handler on the event loop, and the handler set by registerGateHandlers looks up
 * the installed target and awaits it. The version gate is claimed by its first report and freed
 * when its handler throws, while the token gate keeps no state between reports. Handler exceptions
 * end in the log, not at the HTTP caller.
 */
#include "app/backend/gates.h"

#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_messages.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"

#include <QPointer>
#include <QTimer>
#include <stdexcept>

namespace backend {

AppVersionGate &AppVersionGate::instance()
{
    static AppVersionGate gate;
    return gate;
}

void AppVersionGate::setHandler(Handler handler) { m_handler = std::move(handler); }

void AppVersionGate::onRefusedVersion(const QString &body)
{
    // Without a handler the flag stays clear, so a refusal that comes after setHandler is still
    // acted on.
    if (!m_handler || m_inProgress) {
        return;
    }
    // Set before the timer fires, not when the handler starts: if two parallel requests both get a
    // 426, the second returns above even though the handler has not run yet.
    m_inProgress = true;
    // A 426 always yields a record.
    UnsupportedVersionError details = parseUnsupportedVersion(426, body).value();
    logSink(QStringLiteral("AppVersionGate: forcing update — ") + core::redactSecrets(details.message()));
    // A zero timer defers the work to the event loop, so the caller's stack unwinds first. With
    // `this` as context, the call is cancelled if the gate is destroyed. The handler is copied
    // now, so a later setHandler does not affect this report.
    QTimer::singleShot(0, this, [gate = QPointer<AppVersionGate>(this), handler = m_handler, details]() {
        core::startDetached(runHandler(gate, handler, details), QStringLiteral("AppVersionGate: handler failed"));
    });
}

// Static with by-value parameters, so the coroutine frame owns the handler and its captures until
// the awaited task ends, even if the gate is gone by then.
QCoro::Task<> AppVersionGate::runHandler(QPointer<AppVersionGate> gate, Handler handler,
                                         UnsupportedVersionError details)
{
    try {
        co_await handler(std::move(details));
    } catch (const std::exception &error) {
        logSink(QStringLiteral("AppVersionGate: handler failed: ") + core::loggableErrorText(error));
        // Only a failure clears the flag; a normal return leaves it set. The guard covers a gate
        // destroyed while the handler was suspended.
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

UnauthorizedGate &UnauthorizedGate::instance()
{
    static UnauthorizedGate gate;
    return gate;
}

void UnauthorizedGate::setHandler(Handler handler) { m_handler = std::move(handler); }

void UnauthorizedGate::onUnauthorized(const QString &body, const QString &token)
{
    // Without a handler the report is dropped and nothing is logged.
    if (!m_handler) {
        return;
    }
    // The user's message is worked out from the body right away, so the deferred call carries only
    // the token and the text. Two 401s queue two handler runs.
    QTimer::singleShot(0, this, [handler = m_handler, token, message = sessionEndMessage(body)]() {
        core::startDetached(runHandler(handler, token, message), QStringLiteral("UnauthorizedGate: handler failed"));
    });
}

QCoro::Task<> UnauthorizedGate::runHandler(Handler handler, QString token, QString message)
{
    try {
        co_await handler(std::move(token), std::move(message));
    } catch (const std::exception &error) {
        logSink(QStringLiteral("UnauthorizedGate: handler failed: ") + core::loggableErrorText(error));
    } catch (...) {
        logSink(QStringLiteral("UnauthorizedGate: handler failed: unknown error"));
    }
}

GatedHttpClient::GatedHttpClient(std::unique_ptr<HttpClient> inner, core::AppConfig config, AppVersionGate &versionGate,
                                 UnauthorizedGate &unauthorizedGate)
    : m_inner(std::move(inner)),
      m_config(std::move(config)),
      m_versionGate(&versionGate),
      m_unauthorizedGate(&unauthorizedGate)
{
}

// Everything the call needs is copied into the task, so it outlives this client if it must.
QCoro::Task<StreamedHttpResponse> GatedHttpClient::send(HttpRequest request)
{
    // The access token is for the backend alone; the echo is a third party's service.
    if (isPublicIpEcho(request.url, m_config)) {
        // sendChecked reads the token from this same request, after the header has been removed.
        removeHeader(request.headers, u"Authorization");
    }
    return sendChecked(m_inner, m_config, m_versionGate, m_unauthorizedGate, std::move(request));
}

QCoro::Task<StreamedHttpResponse> GatedHttpClient::sendChecked(std::shared_ptr<HttpClient> inner,
                                                               core::AppConfig config,
                                                               QPointer<AppVersionGate> versionGate,
                                                               QPointer<UnauthorizedGate> unauthorizedGate,
                                                               HttpRequest request)
{
    // Passes a copy, since the URL and the bearer token are read from `request` after the answer
    // arrives.
    StreamedHttpResponse response = co_await inner->send(request);

    const bool refusedVersion = response.statusCode == 426 && shouldReportRefusedVersion(request.url, config);
    const std::optional<QString> token = bearerTokenOf(request);
    // A 401 counts only if the request carried a token; otherwise there is no session token to
    // report as rejected.
    const bool unauthorized = !refusedVersion && response.statusCode == 401 && token.has_value()
                              && shouldReportUnauthorized(request.url, config);
    if (!refusedVersion && !unauthorized) {
        // The body has not been read at this point, so the caller can still stream it.
        co_return response;
    }

    QByteArray bytes = co_await response.body->readAll();
    // Bytes that are not valid UTF-8 become an empty string; the report goes out regardless.
    const QString body = decodeUtf8(bytes).value_or(QString());
    if (refusedVersion) {
        // The gate may have been destroyed while the request was under way, in which case only the
        // report is lost.
        if (versionGate) {
            versionGate->onRefusedVersion(body);
        }
    } else if (unauthorizedGate) {
        unauthorizedGate->onUnauthorized(body, *token);
    }
    response.contentLength = bytes.size();
    // Reading drained the stream, so the caller gets the same bytes from memory. The length above
    // is taken first because the move empties `bytes`.
    response.body = bufferedBody(std::move(bytes));
    co_return response;
}

namespace {

// A function-local static is built on first use, so the slot exists however early a setter is
// called.
ForcedUpdateTarget &forcedUpdateTarget()
{
    static ForcedUpdateTarget target;
    return target;
}

SessionEndTarget &sessionEndTarget()
{
    static SessionEndTarget target;
    return target;
}

LogoutRequestTarget &logoutRequestTarget()
{
    static LogoutRequestTarget target;
    return target;
}

QCoro::Task<> forwardRefusal(core::StateGraph *graph, std::optional<UnsupportedVersionError> details)
{
    // Held by value in the frame: the target's closure must outlive the task it returns, even if
    // the slot is reassigned.
    const ForcedUpdateTarget target = forcedUpdateTarget();
    if (!target) {
        // Thrown inside the task, so it reaches runHandler, which logs it and frees the version
        // gate, or startDetached when startForcedUpdate was the caller.
        throw std::runtime_error("no forced-update screen is installed yet");
    }
    co_await target(*graph, std::move(details));
}

QCoro::Task<> forwardRejectedToken(core::StateGraph *graph, QString token, QString message)
{
    const SessionEndTarget target = sessionEndTarget();
    if (!target) {
        throw std::runtime_error("no session-end handler is installed yet");
    }
    co_await target(*graph, std::move(token), std::move(message));
}

} // namespace

void startForcedUpdate(core::StateGraph &graph, std::optional<UnsupportedVersionError> details)
{
    // Does not go through AppVersionGate, so its flag neither blocks this call nor is set by it.
    core::startDetached(forwardRefusal(&graph, std::move(details)), QStringLiteral("Forced update could not be shown"));
}

void setForcedUpdateTarget(ForcedUpdateTarget target) { forcedUpdateTarget() = std::move(target); }

void setSessionEndTarget(SessionEndTarget target) { sessionEndTarget() = std::move(target); }

void setLogoutRequestTarget(LogoutRequestTarget target) { logoutRequestTarget() = std::move(target); }

void requestLogout(core::StateGraph &graph)
{
    const LogoutRequestTarget target = logoutRequestTarget();
    if (!target) {
        logSink(QStringLiteral("Logout requested, but no session service is installed yet"));
        return;
    }
    // Runs synchronously on the caller's stack, unlike the two awaited targets.
    target(graph);
}

void registerGateHandlers(core::StateGraph &graph)
{
    // The graph lives until the process ends, as do the gates.
    core::StateGraph *const app = &graph;
    // Only the graph pointer is captured; the target is looked up per report, so services may
    // install theirs after this call.
    AppVersionGate::instance().setHandler(
        [app](UnsupportedVersionError details) { return forwardRefusal(app, std::move(details)); });
    UnauthorizedGate::instance().setHandler([app](QString token, QString message) {
        return forwardRejectedToken(app, std::move(token), std::move(message));
    });
}

} // namespace backend
