/*
 * Sends requests through an inner client and looks at the status of each answer before passing it
 * on. Ordinary answers keep their body stream untouched. A reportable 426 or 401 is read in full,
 * reported to its gate and returned with a buffered body.
 */
#include "app/backend/gated_http_client.h"

#include "app/backend/body_text.h"
#include "app/backend/response_checks.h"

namespace backend {

GatedHttpClient::GatedHttpClient(std::unique_ptr<HttpClient> inner, AppVersionGate &versionGate,
                                 UnauthorizedGate &unauthorizedGate)
    : m_inner(std::move(inner)), m_versionGate(&versionGate), m_unauthorizedGate(&unauthorizedGate)
{
}

// Everything the call needs is copied into the task, so it outlives this client if it must.
QCoro::Task<StreamedHttpResponse> GatedHttpClient::send(HttpRequest request)
{
    // The access token is for the backend alone; the echo is a third party's service.
    if (isPublicIpEcho(request.url)) {
        removeHeader(request.headers, u"Authorization");
    }
    return sendChecked(m_inner, m_versionGate, m_unauthorizedGate, std::move(request));
}

QCoro::Task<StreamedHttpResponse> GatedHttpClient::sendChecked(std::shared_ptr<HttpClient> inner,
                                                               QPointer<AppVersionGate> versionGate,
                                                               QPointer<UnauthorizedGate> unauthorizedGate,
                                                               HttpRequest request)
{
    // The request is copied, not moved, because its URL and token are still needed once the answer
    // is in.
    StreamedHttpResponse response = co_await inner->send(request);

    const bool refusedVersion = response.statusCode == 426 && shouldReportRefusedVersion(request.url);
    const std::optional<QString> token = bearerTokenOf(request);
    const bool unauthorized =
        !refusedVersion && response.statusCode == 401 && token.has_value() && shouldReportUnauthorized(request.url);
    if (!refusedVersion && !unauthorized) {
        co_return response;
    }

    QByteArray bytes = co_await response.body->readAll();
    // A body that is not UTF-8 is reported as empty text, so the gate still hears of the refusal.
    const QString body = decodeUtf8(bytes).value_or(QString());
    if (refusedVersion) {
        // The QPointer turns null if the gate is destroyed during the awaits; the report is then
        // dropped and the caller still gets the answer.
        if (versionGate) {
            versionGate->onRefusedVersion(body);
        }
    } else if (unauthorizedGate) {
        unauthorizedGate->onUnauthorized(body, *token);
    }
    // The size must be taken before the bytes are moved into the new body.
    response.contentLength = bytes.size();
    response.body = bufferedBody(std::move(bytes));
    co_return response;
}

} // namespace backend
