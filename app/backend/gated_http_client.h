#pragma once

#include "app/backend/app_version_gate.h"
#include "app/backend/http_client.h"
#include "app/backend/unauthorized_gate.h"

#include <QPointer>

#include <memory>

namespace backend {

// Wraps another client and watches every answer for the two conditions that concern the whole
// program: a refused app version (426) and a rejected access token (401) from the backend. It is
// the only place those checks run; the answer itself always reaches the caller unchanged.
class GatedHttpClient final : public HttpClient {
public:
    explicit GatedHttpClient(std::unique_ptr<HttpClient> inner,
                             AppVersionGate &versionGate = AppVersionGate::instance(),
                             UnauthorizedGate &unauthorizedGate = UnauthorizedGate::instance());

    [[nodiscard]] QCoro::Task<StreamedHttpResponse> send(HttpRequest request) override;

private:
    static QCoro::Task<StreamedHttpResponse> sendChecked(std::shared_ptr<HttpClient> inner,
                                                         QPointer<AppVersionGate> versionGate,
                                                         QPointer<UnauthorizedGate> unauthorizedGate,
                                                         HttpRequest request);

    std::shared_ptr<HttpClient> m_inner;
    QPointer<AppVersionGate> m_versionGate;
    QPointer<UnauthorizedGate> m_unauthorizedGate;
};

} // namespace backend
