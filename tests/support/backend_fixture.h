#pragma once

#include "devbackend/server.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace testsupport {

// The local backend (tools/devbackend) running in-process on a free loopback port, for tests
// that exercise HTTP code over real sockets. Started by the constructor, stopped by the
// destructor; accepts accessToken() as a bearer token. Scenarios, the request log and the
// backend's settings are reached through server().
class BackendFixture final {
public:
    BackendFixture();
    ~BackendFixture();
    Q_DISABLE_COPY_MOVE(BackendFixture)

    [[nodiscard]] devbackend::Server &server() { return m_server; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] QUrl baseUrl() const;
    // baseUrl() followed by `pathAndQuery`, e.g. url("/api/servers?platform=windows&type=new").
    [[nodiscard]] QUrl url(const QString &pathAndQuery) const;
    // The bearer token the fixture's backend accepts.
    [[nodiscard]] static QString accessToken();

private:
    devbackend::Server m_server;
};

} // namespace testsupport
