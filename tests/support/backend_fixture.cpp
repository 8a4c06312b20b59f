/*
 * Registers the token before starting the server, asks for port 0 so that a free port is picked,
 * and builds URLs from the address the running server reports.
 */
#include "support/backend_fixture.h"

namespace testsupport {

namespace {
constexpr const char *kAccessToken = "test-access-token";
}

BackendFixture::BackendFixture()
{
    m_server.addAccessToken(kAccessToken);
    m_server.start(0);
}

BackendFixture::~BackendFixture() { m_server.stop(); }

QUrl BackendFixture::baseUrl() const { return QUrl(QString::fromStdString(m_server.baseUrl())); }

QUrl BackendFixture::url(const QString &pathAndQuery) const
{
    return QUrl(QString::fromStdString(m_server.baseUrl()) + pathAndQuery);
}

QString BackendFixture::accessToken() { return QString::fromLatin1(kAccessToken); }

} // namespace testsupport
