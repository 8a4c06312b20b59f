// The local backend (tools/devbackend) over real loopback sockets: the scenario API, the
// request log, the version check, the IP echo, the two list endpoints and the demo catalogue.
// Wire-level checks use httplib::Client (synchronous, byte-exact); one check goes through
// QNetworkAccessManager the way the app's tests will.
#include "support/backend_fixture.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using devbackend::CannedResponse;
using devbackend::CatalogueKind;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kListQuery = "?platform=windows&type=new";

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

QJsonObject jsonObjectOf(const std::string &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning("not a JSON object (%s): %s", qPrintable(error.errorString()), body.c_str());
        return {};
    }
    return doc.object();
}

// The client's lenient status rule for nodes and machines (isTruthyStatus).
bool isTruthyStatus(const QJsonValue &value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toDouble() == 1;
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == u"1" || text == u"true" || text == u"active" || text == u"online";
    }
    return true;
}

} // namespace

class TstDevbackend final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testsupport::BackendFixture> m_backend;

    devbackend::Server &server() { return m_backend->server(); }
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", m_backend->server().port());
        c.set_read_timeout(5, 0);
        return c;
    }
    httplib::Headers auth(const std::string &token = "test-access-token") const
    {
        return {{"Authorization", "Bearer " + token}};
    }
    httplib::Result getList(const std::string &path, const httplib::Headers &headers)
    {
        return client().Get((path + kListQuery).c_str(), headers);
    }

private slots:
    void init() { m_backend = std::make_unique<testsupport::BackendFixture>(); }
    void cleanup() { m_backend.reset(); }

    void listensOnLoopbackWithBaseUrl()
    {
        QVERIFY(server().isRunning());
        QVERIFY(server().port() > 0);
        QCOMPARE(m_backend->baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server().port())));
        QCOMPARE(m_backend->url(QStringLiteral("/ip")).path(), QStringLiteral("/ip"));
    }

    void secondServerGetsAnotherPortAndBusyPortFails()
    {
        devbackend::Server other;
        other.start(0);
        QVERIFY(other.port() != server().port());
        devbackend::Server clash;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, clash.start(server().port()));
        QVERIFY(!clash.isRunning());
        other.stop();
        other.stop(); // twice is fine
        QCOMPARE(other.port(), 0);
    }

    void stopIsQuickWhileAClientKeepsItsConnection()
    {
        // A QNetworkAccessManager keeps connections open after a reply; stopping must not
        // wait for them (the app's tests keep one manager across several fixtures).
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(m_backend->url(QStringLiteral("/ip")))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->readAll(), QByteArray("127.0.0.1"));
        const auto start = Clock::now();
        server().stop();
        QVERIFY2(msSince(start) < 1000, qPrintable(QString::number(msSince(start))));
        QVERIFY(!server().isRunning());
    }

    // --- Scenario API ---------------------------------------------------------------------

    void queuedAnswerIsUsedOnceThenTheRoute()
    {
        server().queue("GET", "/ip", CannedResponse::text(503, "busy"));
        auto first = client().Get("/ip");
        QVERIFY(first);
        QCOMPARE(first->status, 503);
        QCOMPARE(first->body, std::string("busy"));
        auto second = client().Get("/ip");
        QVERIFY(second);
        QCOMPARE(second->status, 200);
        QCOMPARE(second->body, std::string("127.0.0.1"));
    }

    void queuedAnswersComeInOrderAndBeforeThePin()
    {
        server().pin("POST", "/api/logout", CannedResponse::json(200, R"({"status":true})"));
        server().queue("post", "/api/logout", CannedResponse::json(500, R"({"n":1})"));
        server().queue("POST", "/api/logout", CannedResponse::json(502, R"({"n":2})"));
        auto c = client();
        QCOMPARE(c.Post("/api/logout")->status, 500);
        QCOMPARE(c.Post("/api/logout")->status, 502);
        QCOMPARE(c.Post("/api/logout")->status, 200);
        QCOMPARE(c.Post("/api/logout")->status, 200);
    }

    void pinnedAnswerStaysUntilCleared_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("devices, no route yet") << "GET"
                                               << "/api/devices";
        QTest::newRow("logout, no route yet") << "POST"
                                              << "/api/logout";
        QTest::newRow("user, no route yet") << "GET"
                                            << "/api/user";
        QTest::newRow("device removal") << "DELETE"
                                        << "/api/devices/abc/remove";
        QTest::newRow("existing route") << "GET"
                                        << "/ip";
    }
    void pinnedAnswerStaysUntilCleared()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        const std::string m = method.toStdString();
        const std::string p = path.toStdString();
        auto send = [&] {
            auto c = client();
            httplib::Result r = m == "GET" ? c.Get(p.c_str()) : m == "POST" ? c.Post(p.c_str()) : c.Delete(p.c_str());
            return r ? r->status : -1;
        };
        server().pin(m, p, CannedResponse::json(418, R"({"status":false,"message":"pinned"})"));
        QCOMPARE(send(), 418);
        QCOMPARE(send(), 418);
        QCOMPARE(send(), 418);
        server().clearScenario();
        QVERIFY(send() != 418);
        server().pin(m, p, CannedResponse::json(418, "{}"));
        server().unpin(m, p);
        QVERIFY(send() != 418);
    }

    void scenarioMatchesThePathWithoutQuery()
    {
        server().pin("GET", "/api/servers?whatever=1",
                     CannedResponse::json(426, R"({"error":"version_not_supported"})"));
        auto r = getList("/api/servers", auth());
        QVERIFY(r);
        QCOMPARE(r->status, 426);
        // Another method of the same path is not affected.
        QCOMPARE(client().Post("/api/servers")->status, 405);
    }

    void scenarioHeadersAndStatusAreSent()
    {
        CannedResponse answer = CannedResponse::json(429, R"({"status":false,"message":"Too Many Requests"})");
        answer.headers["Retry-After"] = "42";
        answer.headers["Content-Type"] = "application/problem+json";
        server().queue("POST", "/api/vpn/wireguard/config", answer);
        auto r = client().Post("/api/vpn/wireguard/config", "{}", "application/json");
        QVERIFY(r);
        QCOMPARE(r->status, 429);
        QCOMPARE(r->get_header_value("retry-after"), std::string("42"));
        QCOMPARE(r->get_header_value("Content-Type"), std::string("application/problem+json"));
        QCOMPARE(r->body, answer.body);
    }

    void delayHoldsBackTheWholeAnswer()
    {
        CannedResponse answer = CannedResponse::text(200, "late");
        answer.delay = 400ms;
        server().queue("GET", "/ip", answer);
        const auto start = Clock::now();
        long long headersAt = -1;
        std::string body;
        auto r = client().Get(
            "/ip",
            [&](const httplib::Response &) {
                headersAt = msSince(start);
                return true;
            },
            [&](const char *data, std::size_t length) {
                body.append(data, length);
                return true;
            });
        QVERIFY(r);
        QVERIFY2(headersAt >= 400, qPrintable(QString::number(headersAt)));
        QCOMPARE(body, std::string("late"));
        QVERIFY(msSince(start) < 3000);
    }

    void bodyStallComesAfterTheHeaders()
    {
        CannedResponse answer = CannedResponse::json(200, std::string(2000, 'x'));
        answer.bodyStall = 600ms;
        server().queue("GET", "/api/user", answer);
        const auto start = Clock::now();
        long long headersAt = -1;
        long long firstBytesAt = -1;
        std::string body;
        auto r = client().Get(
            "/api/user",
            [&](const httplib::Response &response) {
                headersAt = msSince(start);
                return response.get_header_value("Content-Length") == "2000";
            },
            [&](const char *data, std::size_t length) {
                if (firstBytesAt < 0) {
                    firstBytesAt = msSince(start);
                }
                body.append(data, length);
                return true;
            });
        const long long total = msSince(start);
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        QVERIFY2(headersAt >= 0 && headersAt < 400, qPrintable(QString::number(headersAt)));
        QVERIFY2(firstBytesAt >= 0 && firstBytesAt < 400, qPrintable(QString::number(firstBytesAt)));
        QVERIFY2(total >= 600, qPrintable(QString::number(total)));
        QCOMPARE(body, answer.body);
    }

    void stopEndsAWaitingDelay()
    {
        CannedResponse answer = CannedResponse::text(200, "never mind");
        answer.delay = 20s;
        server().queue("GET", "/slow", answer);
        std::atomic<bool> answered = false;
        std::thread caller([port = server().port(), &answered] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            (void)c.Get("/slow");
            answered = true;
        });
        QTRY_COMPARE(server().requests("GET", "/slow").size(), std::size_t(1));
        const auto start = Clock::now();
        server().stop();
        caller.join();
        QVERIFY2(msSince(start) < 3000, qPrintable(QString::number(msSince(start))));
        QVERIFY(answered);
    }

    void droppedConnectionGetsNoAnswer()
    {
        CannedResponse answer = CannedResponse::json(200, R"({"status":true})");
        answer.dropConnection = true;
        server().queue("GET", "/api/user", answer);
        bool headers = false;
        std::string body;
        auto r = client().Get(
            "/api/user",
            [&](const httplib::Response &) {
                headers = true;
                return true;
            },
            [&](const char *data, std::size_t length) {
                body.append(data, length);
                return true;
            });
        QVERIFY(!r);
        QVERIFY(!headers);
        QVERIFY(body.empty());
        QCOMPARE(server().requests("GET", "/api/user").size(), std::size_t(1));
    }

    void cutBodyEndsTheConnectionHalfway()
    {
        CannedResponse answer = CannedResponse::json(200, std::string(2000, 'x'));
        answer.cutBodyAt = 700;
        server().queue("GET", "/api/user", answer);
        std::string promised;
        std::string body;
        auto r = client().Get(
            "/api/user",
            [&](const httplib::Response &response) {
                promised = response.get_header_value("Content-Length");
                return true;
            },
            [&](const char *data, std::size_t length) {
                body.append(data, length);
                return true;
            });
        QVERIFY(!r);
        QCOMPARE(promised, std::string("2000"));
        QCOMPARE(body, std::string(700, 'x'));
    }

    // Every request under chaos gets what the request log says it got, and a seed gives every
    // kind within a few dozen requests.
    void chaosAnswersAsTheLogSays()
    {
        auto healthy = getList("/api/servers", auth());
        QVERIFY(healthy);
        const std::string normalBody = healthy->body;
        server().setChaos(devbackend::ChaosSettings{.seed = 7, .lateBy = 150ms, .retryAfterSeconds = 3});
        QSet<QString> kinds;
        for (int i = 0; i < 60; ++i) {
            const auto start = Clock::now();
            std::string body;
            httplib::Headers headers = auth();
            auto r = client().Get(("/api/servers" + kListQuery).c_str(), headers,
                                  [&](const char *data, std::size_t length) {
                                      body.append(data, length);
                                      return true;
                                  });
            const QString kind = QString::fromStdString(server().requests().back().chaos);
            kinds.insert(kind);
            const QByteArray context = QStringLiteral("request %1: %2").arg(i).arg(kind).toUtf8();
            if (kind == u"normal" || kind == u"late") {
                QVERIFY2(r && r->status == 200 && body == normalBody, context.constData());
                QVERIFY2(kind == u"normal" || msSince(start) >= 150, context.constData());
            } else if (kind == u"dropped") {
                QVERIFY2(!r && body.empty(), context.constData());
            } else if (kind == u"truncated") {
                QVERIFY2(!r && body == normalBody.substr(0, normalBody.size() / 2), context.constData());
            } else if (kind == u"malformed") {
                QVERIFY2(r && r->status == 200 && body == normalBody.substr(0, normalBody.size() / 2),
                         context.constData());
                QJsonParseError parseError{};
                (void)QJsonDocument::fromJson(QByteArray::fromStdString(body), &parseError);
                QVERIFY2(parseError.error != QJsonParseError::NoError, context.constData());
            } else if (kind == u"server-error" || kind == u"unavailable") {
                QVERIFY2(r && r->status == (kind == u"server-error" ? 500 : 503), context.constData());
                QVERIFY2(!jsonObjectOf(body).value(u"message").toString().isEmpty(), context.constData());
            } else if (kind == u"bad-gateway") {
                QVERIFY2(r && r->status == 502 && body.find("<html>") == 0, context.constData());
            } else {
                QCOMPARE(kind, QStringLiteral("rate-limited"));
                QVERIFY2(r && r->status == 429 && r->get_header_value("Retry-After") == "3", context.constData());
            }
        }
        QCOMPARE(kinds.size(), 9);
        server().setChaos(std::nullopt);
        auto after = getList("/api/servers", auth());
        QVERIFY(after && after->body == normalBody);
        QVERIFY(server().requests().back().chaos.empty());
    }

    void chaosFollowsItsSeed()
    {
        const auto kindsFor = [this](std::uint64_t seed) {
            server().setChaos(devbackend::ChaosSettings{.seed = seed, .lateBy = 1ms});
            server().clearRequests();
            for (int i = 0; i < 30; ++i) {
                (void)client().Get("/ip");
            }
            std::vector<std::string> kinds;
            for (const devbackend::RecordedRequest &request : server().requests()) {
                kinds.push_back(request.chaos);
            }
            return kinds;
        };
        const std::vector<std::string> first = kindsFor(42);
        QCOMPARE(first.size(), std::size_t(30));
        QCOMPARE(kindsFor(42), first);
        QVERIFY(kindsFor(43) != first);
        QVERIFY(std::count(first.begin(), first.end(), "normal") < 30);
    }

    void rawBodyBytesArePreserved()
    {
        const std::string bytes("{\"message\":\"\xff\xfe\x00 caf\xc3\xa9 \xc3\x28 \x80\"}", 27);
        CannedResponse answer = CannedResponse::json(426, bytes);
        server().queue("GET", "/api/servers", answer);
        auto c = client();
        c.set_decompress(false); // see the bytes exactly as they went over the wire
        auto r = c.Get(("/api/servers" + kListQuery).c_str(), {{"Accept-Encoding", "gzip, deflate"}});
        QVERIFY(r);
        QCOMPARE(r->status, 426);
        QCOMPARE(r->body.size(), bytes.size());
        QVERIFY(r->body == bytes);
        QCOMPARE(r->get_header_value("Content-Length"), std::to_string(bytes.size()));
        QVERIFY(!r->has_header("Content-Encoding"));
    }

    void emptyScenarioBodyHasZeroLength()
    {
        server().queue("POST", "/api/logout", CannedResponse{.status = 204});
        auto r = client().Post("/api/logout");
        QVERIFY(r);
        QCOMPARE(r->status, 204);
        QVERIFY(r->body.empty());
    }

    // --- Request log ----------------------------------------------------------------------

    void requestLogCapturesWhatWasSent()
    {
        const std::string body = R"({"email":"ann@example.com","password":"secret"})";
        auto r =
            client().Post("/api/login?source=app",
                          {{"X-App-Version", "1.2.7"}, {"X-App-Platform", "windows"}, {"Accept", "application/json"}},
                          body, "application/json");
        QVERIFY(r);
        QCOMPARE(r->status, 401); // unknown credentials: still logged
        (void)client().Get("/ip");

        const auto all = server().requests();
        QCOMPARE(all.size(), std::size_t(2));
        const devbackend::RecordedRequest &login = all[0];
        QCOMPARE(login.method, std::string("POST"));
        QCOMPARE(login.path, std::string("/api/login"));
        QCOMPARE(login.query, std::string("source=app"));
        QCOMPARE(login.queryValue("source").value_or(""), std::string("app"));
        QCOMPARE(login.header("x-app-version").value_or(""), std::string("1.2.7"));
        QCOMPARE(login.header("X-APP-PLATFORM").value_or(""), std::string("windows"));
        QCOMPARE(login.header("Content-Type").value_or(""), std::string("application/json"));
        QVERIFY(!login.hasHeader("Authorization"));
        QVERIFY(!login.hasHeader("REMOTE_ADDR"));
        QCOMPARE(login.body, body);
        QCOMPARE(login.remoteAddress, std::string("127.0.0.1"));

        QCOMPARE(server().requests("get", "/ip").size(), std::size_t(1));
        QCOMPARE(server().requests("POST", "/ip").size(), std::size_t(0));
        server().clearRequests();
        QVERIFY(server().requests().empty());
    }

    void postWithoutContentLengthIsServed()
    {
        // The client's version check sends a POST without a body; some clients then send no
        // Content-Length at all. Written by hand, since every library adds one.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(server().port()));
        QVERIFY(socket.waitForConnected(3000));
        socket.write("POST /api/app/version-check HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "X-App-Version: 1.2.7\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000)) {
            answer += socket.readAll();
        }
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(answer.contains("\"up_to_date\""));
        const auto logged = server().requests("POST", "/api/app/version-check");
        QCOMPARE(logged.size(), std::size_t(1));
        QVERIFY(logged[0].body.empty());
    }

    // --- Version check ----------------------------------------------------------------------

    void versionCheck_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("clientVersion"); // "-" sends no header
        QTest::addColumn<QString>("expectedStatus");
        QTest::addColumn<bool>("expectedForce");
        QTest::newRow("current") << "1.2.7" << false << "1.2.7"
                                 << "up_to_date" << false;
        QTest::newRow("newer patch") << "1.2.10" << false << "1.2.7"
                                     << "update_available" << false;
        QTest::newRow("older latest") << "1.2.6" << false << "1.2.7"
                                      << "up_to_date" << false;
        QTest::newRow("trailing zero") << "1.2.7.0" << false << "1.2.7"
                                       << "up_to_date" << false;
        QTest::newRow("forced") << "1.3.0" << true << "1.2.7"
                                << "update_required" << true;
        QTest::newRow("no version header") << "1.2.7" << false << "-"
                                           << "unknown" << true;
    }
    void versionCheck()
    {
        QFETCH(QString, latest);
        QFETCH(bool, force);
        QFETCH(QString, clientVersion);
        QFETCH(QString, expectedStatus);
        QFETCH(bool, expectedForce);
        server().setLatestVersion(latest.toStdString());
        server().setForceUpdate(force);
        httplib::Headers headers{{"Accept", "application/json"}, {"X-App-Platform", "windows"}};
        if (clientVersion != u"-") {
            headers.emplace("X-App-Version", clientVersion.toStdString());
        }
        auto r = client().Post("/api/app/version-check", headers, "", "application/json");
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        QCOMPARE(r->get_header_value("Content-Type"), std::string("application/json"));
        const QJsonObject answer = jsonObjectOf(r->body);
        QCOMPARE(answer.value(u"status"), QJsonValue(true));
        const QJsonObject vc = answer.value(u"data").toObject().value(u"version_check").toObject();
        QCOMPARE(vc.value(u"status").toString(), expectedStatus);
        QCOMPARE(vc.value(u"force_update"), QJsonValue(expectedForce));
        QCOMPARE(vc.value(u"latest_version").toString(), latest);
        QCOMPARE(vc.value(u"download_url").toString(), m_backend->url(QStringLiteral("/download/windows")).toString());
        QVERIFY(vc.value(u"message").isNull());
        QVERIFY(!r->has_header("Authorization"));
    }

    void versionCheckAnswersConfiguredUrlAndMessage()
    {
        server().setLatestVersion("2.0.0");
        server().setDownloadUrl("https://example.com/zembrel-2.0.0.exe");
        server().setVersionMessage("Faster connects.");
        auto r = client().Post("/api/app/version-check", {{"X-App-Version", "1.2.7"}}, "", "application/json");
        QVERIFY(r);
        const QJsonObject vc = jsonObjectOf(r->body).value(u"data").toObject().value(u"version_check").toObject();
        QCOMPARE(vc.value(u"status").toString(), QStringLiteral("update_available"));
        QCOMPARE(vc.value(u"download_url").toString(), QStringLiteral("https://example.com/zembrel-2.0.0.exe"));
        QCOMPARE(vc.value(u"message").toString(), QStringLiteral("Faster connects."));
    }

    void downloadPageIsServed()
    {
        auto r = client().Get("/download/windows");
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        QVERIFY(r->body.find("1.2.7") != std::string::npos);
    }

    // The stand-in authorization page sends codes to loopback addresses only.
    void authorizationRedirectsOnlyToLoopback_data()
    {
        QTest::addColumn<QString>("redirectUri");
        QTest::addColumn<int>("status");
        QTest::newRow("localhost") << "http://localhost:8000" << 302;
        QTest::newRow("IPv6 loopback with a path") << "http://[::1]:8000/cb" << 302;
        QTest::newRow("user info naming another host") << "http://localhost:8000@evil.example/" << 400;
        QTest::newRow("another host") << "http://evil.example:8000/" << 400;
        QTest::newRow("loopback name as a subdomain") << "http://localhost.evil.example:8000/" << 400;
        QTest::newRow("no port") << "http://127.0.0.1/" << 400;
        QTest::newRow("port out of range") << "http://127.0.0.1:70000/" << 400;
    }

    void authorizationRedirectsOnlyToLoopback()
    {
        QFETCH(QString, redirectUri);
        QFETCH(int, status);
        httplib::Params query{{"client_id", "c"},
                              {"response_type", "code"},
                              {"code_challenge_method", "S256"},
                              {"code_challenge", std::string(43, 'a')},
                              {"state", "s"},
                              {"redirect_uri", redirectUri.toStdString()}};
        auto r = client().Get("/o/oauth2/v2/auth", query, httplib::Headers{});
        QVERIFY(r);
        QCOMPARE(r->status, status);
    }

    // --- Public-IP echo ---------------------------------------------------------------------

    void ipEchoAnswersTheCallersAddress()
    {
        auto r = client().Get("/ip", {{"User-Agent", "Mozilla/5.0"}});
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        QCOMPARE(r->body, std::string("127.0.0.1"));
        QVERIFY(r->get_header_value("Content-Type").starts_with("text/plain"));
    }

    void fixtureWorksWithQNetworkAccessManager()
    {
        QNetworkAccessManager nam;
        QNetworkRequest request(m_backend->url(QStringLiteral("/api/servers?platform=windows&type=new")));
        request.setRawHeader("Authorization", "Bearer " + testsupport::BackendFixture::accessToken().toUtf8());
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        QVERIFY(answer.value(u"servers").toArray().size() > 20);

        std::unique_ptr<QNetworkReply> ip(nam.get(QNetworkRequest(m_backend->url(QStringLiteral("/ip")))));
        QSignalSpy ipFinished(ip.get(), &QNetworkReply::finished);
        QVERIFY(ipFinished.wait(5000));
        QCOMPARE(ip->readAll(), QByteArray("127.0.0.1"));
    }

    // --- List endpoints -----------------------------------------------------------------------

    void listEndpointsCheckTokenAndQuery_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("authorization"); // "" sends none
        QTest::addColumn<int>("expectedStatus");
        for (const char *path : {"/api/servers", "/api/dedicated/servers"}) {
            const QString p = QString::fromLatin1(path);
            const QString good = QString::fromStdString(kListQuery);
            QTest::addRow("%s ok", path) << p << good << "Bearer test-access-token" << 200;
            QTest::addRow("%s lower-case scheme", path) << p << good << "bearer test-access-token" << 200;
            QTest::addRow("%s no token", path) << p << good << "" << 401;
            QTest::addRow("%s empty token", path) << p << good << "Bearer " << 401;
            QTest::addRow("%s wrong token", path) << p << good << "Bearer nope" << 401;
            QTest::addRow("%s basic scheme", path) << p << good << "Basic dGVzdA==" << 401;
            QTest::addRow("%s no query", path) << p << ""
                                               << "Bearer test-access-token" << 400;
            QTest::addRow("%s other platform", path) << p << "?platform=android&type=new"
                                                     << "Bearer test-access-token" << 400;
            QTest::addRow("%s other type", path) << p << "?platform=windows&type=old"
                                                 << "Bearer test-access-token" << 400;
            QTest::addRow("%s token checked first", path) << p << ""
                                                          << "" << 401;
        }
    }
    void listEndpointsCheckTokenAndQuery()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, authorization);
        QFETCH(int, expectedStatus);
        httplib::Headers headers{{"Accept", "application/json"}};
        if (!authorization.isEmpty()) {
            headers.emplace("Authorization", authorization.toStdString());
        }
        auto r = client().Get((path + query).toStdString().c_str(), headers);
        QVERIFY(r);
        QCOMPARE(r->status, expectedStatus);
        const QJsonObject answer = jsonObjectOf(r->body);
        if (expectedStatus == 401) {
            QCOMPARE(r->body, std::string(R"({"status":false,"message":"Unauthenticated."})"));
        } else if (expectedStatus == 400) {
            QCOMPARE(answer.value(u"status"), QJsonValue(false));
            QVERIFY(!answer.value(u"message").toString().isEmpty());
        } else {
            QCOMPARE(answer.value(u"status"), QJsonValue(true));
        }
    }

    void addedTokensAreAccepted()
    {
        QCOMPARE(getList("/api/servers", auth("another"))->status, 401);
        server().addAccessToken("another");
        QCOMPARE(getList("/api/servers", auth("another"))->status, 200);
        server().clearAccessTokens();
        QCOMPARE(getList("/api/servers", auth())->status, 401);
    }

    void catalogueCanBeReplacedVerbatim()
    {
        const std::string custom = R"({"status":1,"servers":[{"id":"not-a-number"}]})";
        server().setCatalogueBody(CatalogueKind::Shared, custom);
        QCOMPARE(getList("/api/servers", auth())->body, custom);
        // The dedicated list is untouched.
        QVERIFY(jsonObjectOf(getList("/api/dedicated/servers", auth())->body).contains(u"dedicated_servers"));

        const QString file = QDir::temp().filePath(QStringLiteral("tst_devbackend_%1.json").arg(server().port()));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("{\"dedicated_servers\":[]}\xff");
        }
        server().loadCatalogueFile(CatalogueKind::Dedicated, file.toStdString());
        QFile::remove(file);
        QCOMPARE(getList("/api/dedicated/servers", auth())->body, std::string("{\"dedicated_servers\":[]}\xff"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 server().loadCatalogueFile(CatalogueKind::Shared, "/nonexistent/file.json"));

        server().resetCatalogue(CatalogueKind::Shared);
        server().resetCatalogue(CatalogueKind::Dedicated);
        QVERIFY(jsonObjectOf(getList("/api/servers", auth())->body).value(u"servers").toArray().size() > 20);
        QVERIFY(jsonObjectOf(getList("/api/dedicated/servers", auth())->body).value(u"dedicated_servers").isArray());
    }

    // --- Demo catalogue ---------------------------------------------------------------------

    void demoSharedCatalogueHasTheExpectedShape()
    {
        auto r = getList("/api/servers", auth());
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        QCOMPARE(r->get_header_value("Content-Type"), std::string("application/json"));
        const QJsonObject answer = jsonObjectOf(r->body);
        QCOMPARE(answer.value(u"status"), QJsonValue(true));
        const QJsonArray servers = answer.value(u"servers").toArray();
        QVERIFY2(servers.size() >= 24, qPrintable(QString::number(servers.size())));

        QSet<int> locationIds, nodeIds, machineIds;
        int usableLocations = 0, inactiveLocations = 0, offlineMachines = 0, inactiveRoles = 0;
        int legacyNodes = 0, expandable = 0;
        QSet<QString> types, roles;
        const QString flagPrefix = m_backend->url(QStringLiteral("/flags/")).toString();
        for (const QJsonValue &serverValue : servers) {
            const QJsonObject location = serverValue.toObject();
            QVERIFY(location.value(u"id").isDouble());
            const int id = location.value(u"id").toInt();
            QVERIFY2(!locationIds.contains(id), "location ids are unique");
            locationIds.insert(id);
            const QString name = location.value(u"name").toString();
            QVERIFY(!name.isEmpty());
            QVERIFY2(location.value(u"image").toString().startsWith(flagPrefix), qPrintable(name));
            QVERIFY(location.value(u"status").isBool());
            inactiveLocations += location.value(u"status").toBool() ? 0 : 1;
            types.insert(location.value(u"type").toString());
            const QJsonObject platforms = location.value(u"platforms").toObject();
            for (const char *platform : {"android", "ios", "macos", "windows"}) {
                QVERIFY(platforms.value(QLatin1String(platform)).isBool());
            }
            QVERIFY2(QDateTime::fromString(location.value(u"created_at").toString(), Qt::ISODateWithMs).isValid(),
                     qPrintable(location.value(u"created_at").toString()));

            const QJsonArray nodes = location.value(u"sub_servers").toArray();
            QVERIFY2(nodes.size() >= 1 && nodes.size() <= 5, qPrintable(name));
            expandable += nodes.size() >= 4 ? 1 : 0;
            bool locationUsable = false;
            for (const QJsonValue &nodeValue : nodes) {
                const QJsonObject node = nodeValue.toObject();
                QVERIFY(node.value(u"id").isDouble());
                QVERIFY2(!nodeIds.contains(node.value(u"id").toInt()), "node ids are unique");
                nodeIds.insert(node.value(u"id").toInt());
                QCOMPARE(node.value(u"server_id").toInt(), id);
                QVERIFY(!node.value(u"name").toString().isEmpty());
                if (!node.contains(u"vps_group")) {
                    QVERIFY(!node.value(u"ip_address").toString().isEmpty());
                    ++legacyNodes;
                    locationUsable = true;
                    continue;
                }
                const QJsonObject group = node.value(u"vps_group").toObject();
                QVERIFY(group.value(u"id").isDouble());
                QVERIFY(group.value(u"name").isString());
                const QJsonArray machines = group.value(u"vps_servers").toArray();
                QVERIFY(!machines.isEmpty());
                for (const QJsonValue &machineValue : machines) {
                    const QJsonObject machine = machineValue.toObject();
                    QVERIFY(machine.value(u"id").toInt() > 0);
                    QVERIFY2(!machineIds.contains(machine.value(u"id").toInt()), "machine ids are unique");
                    machineIds.insert(machine.value(u"id").toInt());
                    QVERIFY(!machine.value(u"domain").toString().isEmpty());
                    QVERIFY(!machine.value(u"ip").toString().isEmpty());
                    QVERIFY(machine.value(u"health_score").isDouble());
                    const QString role = machine.value(u"role").toString();
                    roles.insert(role);
                    inactiveRoles += role == u"inactive" ? 1 : 0;
                    if (isTruthyStatus(machine.value(u"status"))) {
                        locationUsable = true;
                    } else {
                        ++offlineMachines;
                    }
                }
            }
            usableLocations += locationUsable ? 1 : 0;
        }
        QVERIFY(usableLocations >= 24);
        QVERIFY(usableLocations < servers.size()); // one location has no usable machine
        QVERIFY(inactiveLocations >= 1);
        QVERIFY(offlineMachines >= 3);
        QVERIFY(inactiveRoles >= 1);
        QCOMPARE(legacyNodes, 1);
        QVERIFY(expandable >= 2);
        QVERIFY(types.contains(QStringLiteral("premium")) && types.contains(QStringLiteral("free")));
        QVERIFY(roles.contains(QStringLiteral("primary")) && roles.contains(QStringLiteral("secondary")));
    }

    void demoDedicatedCatalogueHasTheExpectedShape()
    {
        auto r = getList("/api/dedicated/servers", auth());
        QVERIFY(r);
        QCOMPARE(r->status, 200);
        const QJsonObject answer = jsonObjectOf(r->body);
        QCOMPARE(answer.value(u"status"), QJsonValue(true));
        QVERIFY(!answer.contains(u"servers"));
        const QJsonArray servers = answer.value(u"dedicated_servers").toArray();
        QVERIFY(servers.size() >= 3);
        int online = 0;
        for (const QJsonValue &value : servers) {
            const QJsonObject location = value.toObject();
            QVERIFY(location.value(u"id").isDouble());
            QCOMPARE(location.value(u"type").toString(), QStringLiteral("dedicated"));
            QVERIFY(location.value(u"user_id").isDouble());
            const QJsonArray nodes = location.value(u"sub_servers").toArray();
            QCOMPARE(nodes.size(), 1);
            const QJsonObject node = nodes.first().toObject();
            QCOMPARE(node.value(u"dedicated_server_id").toInt(), location.value(u"id").toInt());
            QVERIFY(!node.contains(u"vps_group"));
            const QJsonObject vps = node.value(u"vps_server").toObject();
            QCOMPARE(node.value(u"vps_server_id").toInt(), vps.value(u"id").toInt());
            QVERIFY(!vps.value(u"ip_address").toString().isEmpty());
            online += isTruthyStatus(vps.value(u"status")) ? 1 : 0;
        }
        QVERIFY(online >= 2);
        QVERIFY(online < servers.size()); // one dedicated machine is offline
    }

    void flagPicturesAreServed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expectedStatus");
        QTest::newRow("germany") << "/flags/de.svg" << 200;
        QTest::newRow("unknown country") << "/flags/zz.svg" << 200;
        QTest::newRow("upper case") << "/flags/US.svg" << 200;
        QTest::newRow("not a code") << "/flags/abc.svg" << 404;
        QTest::newRow("not svg") << "/flags/de.png" << 404;
    }
    void flagPicturesAreServed()
    {
        QFETCH(QString, path);
        QFETCH(int, expectedStatus);
        auto r = client().Get(path.toStdString().c_str());
        QVERIFY(r);
        QCOMPARE(r->status, expectedStatus);
        if (expectedStatus == 200) {
            QCOMPARE(r->get_header_value("Content-Type"), std::string("image/svg+xml"));
            QVERIFY(r->body.starts_with("<svg "));
            QVERIFY(r->body.find("</svg>") != std::string::npos);
        }
    }

    void everyDemoFlagIsServed()
    {
        const QJsonArray servers = jsonObjectOf(getList("/api/servers", auth())->body).value(u"servers").toArray();
        for (const QJsonValue &value : servers) {
            const QUrl image(value.toObject().value(u"image").toString());
            auto r = client().Get(image.path().toStdString().c_str());
            QVERIFY(r);
            QCOMPARE(r->status, 200);
            // A drawn flag, not the grey fallback card.
            QVERIFY2(r->body.find("#9AA5B1") == std::string::npos, qPrintable(image.path()));
        }
    }

    void unknownRoutesAnswer404Json()
    {
        auto r = client().Get("/api/nothing-here");
        QVERIFY(r);
        QCOMPARE(r->status, 404);
        QCOMPARE(jsonObjectOf(r->body).value(u"status"), QJsonValue(false));
        auto wrongMethod = client().Delete("/ip");
        QVERIFY(wrongMethod);
        QCOMPARE(wrongMethod->status, 405);
        QCOMPARE(wrongMethod->get_header_value("Allow"), std::string("GET"));
    }
};

QTEST_GUILESS_MAIN(TstDevbackend)
#include "tst_devbackend.moc"
