/*
 * Runs HTTP clients against a local backend with pinned answers and checks what callers, gates and
 * the server each see. A gated client wraps the Qt one: the response goes back to the caller
 * unchanged, while a 401 or 426 from the backend may also start a gate handler. Handlers can run
 * after the fetch has returned, so the tests poll for their effects. Most tests use gates of their
 * own; the last one uses the process-wide gate and client scope. Time limits, charsets, request
 * contents and connection reuse are checked as well.
 */
#include "app/backend/backend_api.h"
#include "app/backend/gates.h"
#include "app/backend/http_client.h"
#include "app/backend/http_messages.h"
#include "app/backend/qt_http_client.h"
#include "app/core/log_sink.h"
#include "engine/async.h"
#include "support/backend_fixture.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace backend;
using namespace std::chrono_literals;
using devbackend::CannedResponse;
using testsupport::await;

namespace {

struct VersionCall {
    QString message;
    // Empty when the refusal named no download address, because the recorder flattens the
    // optional.
    QString downloadUrl;
};

struct UnauthorizedCall {
    QString token;
    QString message;
};

// Gates of a test's own, with handlers that record what reached them.
struct RecordingGates {
    AppVersionGate version;
    UnauthorizedGate unauthorized;
    // The handlers share ownership of these lists, so a handler that runs late still has somewhere
    // to write. Being members with initializers, they exist before the constructor body hands them
    // out.
    std::shared_ptr<QList<VersionCall>> versionCalls = std::make_shared<QList<VersionCall>>();
    std::shared_ptr<QList<UnauthorizedCall>> unauthorizedCalls = std::make_shared<QList<UnauthorizedCall>>();

    RecordingGates()
    {
        version.setHandler([calls = versionCalls](UnsupportedVersionError details) -> QCoro::Task<> {
            calls->append({details.message(), details.downloadUrl().value_or(QString())});
            co_return;
        });
        unauthorized.setHandler([calls = unauthorizedCalls](QString token, QString message) -> QCoro::Task<> {
            calls->append({token, message});
            co_return;
        });
    }

    // Each call builds a new client on the same two gates, so calls made through several clients
    // add up in the same lists and share one in-progress state.
    std::unique_ptr<HttpClient> client(const core::AppConfig &config)
    {
        return std::make_unique<GatedHttpClient>(std::make_unique<QtHttpClient>(), config, version, unauthorized);
    }
};

// Settings whose backend is the fixture.
core::AppConfig backendSettings(const QUrl &baseUrl, const QUrl &publicIpEchoUrl = {})
{
    core::AppConfig config = core::AppConfig::productionDefaults();
    config.backendBaseUrl = baseUrl;
    config.publicIpEchoUrl = publicIpEchoUrl;
    config.alternateApiHost = QStringLiteral("api2.zembrel.test");
    config.productWebDomain = QStringLiteral("zembrel.test");
    return config;
}

std::string bytes(const QByteArray &data) { return data.toStdString(); }

// A loopback listener that takes no connection until told to: its queue holds one connection
// nobody accepts, so the kernel drops every further connection request and the client keeps
// retrying it. Once answering, it accepts everything and answers each request with "10.0.0.9".
class StalledListener final {
public:
    StalledListener()
    {
        m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed port lets the kernel pick a free one at bind; getsockname then writes the
        // chosen port back into this structure, which is where the URL gets it.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_descriptor < 0 || ::bind(m_descriptor, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_descriptor, 0) != 0
            || ::getsockname(m_descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            qFatal("cannot listen on loopback");
        }
        m_port = ntohs(address.sin_port);
        // This connection takes the one place in the queue. The kernel completes the handshake
        // without an accept, so waiting for the connected state works here, and it must succeed
        // before a client uses the URL, or that client would get the place itself.
        m_filler.connectToHost(QHostAddress::LocalHost, m_port);
        if (!m_filler.waitForConnected(2000)) {
            qFatal("cannot fill the listener's queue");
        }
    }

    [[nodiscard]] QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/ip").arg(m_port)); }

    void startAnswering()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Peeking leaves the bytes in the socket, so a request that arrives in pieces
                    // is examined from its start again on the next signal. The blank line ends the
                    // headers and has to lie within the first 4096 bytes for an answer to be sent.
                    if (socket->peek(4096).contains("\r\n\r\n")) {
                        socket->readAll();
                        // The length of 9 is the eight characters of the address plus the newline.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\n10.0.0.9\n");
                        // Qt sends what is still buffered before it closes, so the answer is not
                        // cut off.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // From here on the server object owns the descriptor and closes it, so it must not be
        // closed a second time elsewhere in the class.
        if (!m_server.setSocketDescriptor(m_descriptor)) {
            qFatal("cannot take the listener over");
        }
    }

private:
    int m_descriptor = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
    QTcpServer m_server;
};

} // namespace

class TestGatedHttpClient final : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. A test that collects log lines has to put this silent sink back
    // at its end.
    void initTestCase() { setLogSink(discardingLogSink()); }

    void gatesSeeOnlyWhatConcernsThem_data()
    {
        QTest::addColumn<bool>("backendHost");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("authorization"); // "" sends none
        QTest::addColumn<int>("versionCalls");
        QTest::addColumn<int>("unauthorizedCalls");
        const QString bearer = QStringLiteral("Bearer tok-1");
        // A 401 counts only when it comes from the backend, the request carried a non-empty token
        // and the path is neither login nor logout. Each of the next five rows breaks one of these
        // conditions and expects no call.
        QTest::newRow("401 devices with token") << true << "/api/devices" << 401 << bearer << 0 << 1;
        QTest::newRow("401 logout with token") << true << "/api/logout" << 401 << bearer << 0 << 0;
        QTest::newRow("401 login with token") << true << "/api/login" << 401 << bearer << 0 << 0;
        QTest::newRow("401 devices without token") << true << "/api/devices" << 401 << "" << 0 << 0;
        QTest::newRow("401 devices with empty bearer") << true << "/api/devices" << 401 << "Bearer " << 0 << 0;
        QTest::newRow("401 outside the backend") << false << "/ip" << 401 << bearer << 0 << 0;
        QTest::newRow("426 servers") << true << "/api/servers" << 426 << bearer << 1 << 0;
        // The version check may itself answer 426 without starting the forced update; the same
        // status on the servers path above does start it.
        QTest::newRow("426 version check") << true << "/api/app/version-check" << 426 << "" << 0 << 0;
        QTest::newRow("426 outside the backend") << false << "/ip" << 426 << "" << 0 << 0;
        // The body carries the same error code as in the 426 rows, so this row shows that the text
        // alone does not open the version gate.
        QTest::newRow("403 refusal text") << true << "/api/servers" << 403 << bearer << 0 << 0;
    }

    void gatesSeeOnlyWhatConcernsThem()
    {
        QFETCH(bool, backendHost);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, authorization);
        QFETCH(int, versionCalls);
        QFETCH(int, unauthorizedCalls);
        testsupport::BackendFixture fixture;
        // The request goes to the fixture in every row. For the rows outside the backend, the
        // settings name another host as the backend, which makes the fixture a foreign server to
        // the client.
        const core::AppConfig config =
            backendSettings(backendHost ? fixture.baseUrl() : QUrl(QStringLiteral("https://api.zembrel.test")));
        const std::string body = R"({"message":"Access revoked","error":"version_not_supported"})";
        fixture.server().pin("GET", path.toStdString(), CannedResponse::json(status, body));

        RecordingGates gates;
        HttpHeaders headers = commonHeaders(config);
        if (!authorization.isEmpty()) {
            headers.insert(QStringLiteral("Authorization"), authorization);
        }
        const HttpResponse response = await(gates.client(config)->fetch(getRequest(fixture.url(path), headers)));

        // The caller always gets the answer as sent.
        QCOMPARE(response.statusCode, status);
        QCOMPARE(bytes(response.body), body);
        // With an expected count of 0 this passes at once, before a wrong call could have arrived.
        // The fixed wait and the second comparison below are what give those rows their meaning.
        QTRY_COMPARE(gates.versionCalls->size(), versionCalls);
        QTRY_COMPARE(gates.unauthorizedCalls->size(), unauthorizedCalls);
        QTest::qWait(50); // nothing arrives late
        QCOMPARE(gates.versionCalls->size(), versionCalls);
        QCOMPARE(gates.unauthorizedCalls->size(), unauthorizedCalls);
        if (unauthorizedCalls == 1) {
            QCOMPARE(gates.unauthorizedCalls->first().token, QStringLiteral("tok-1"));
            QCOMPARE(gates.unauthorizedCalls->first().message, QStringLiteral("Access revoked"));
        }
        if (versionCalls == 1) {
            QCOMPARE(gates.versionCalls->first().message, QStringLiteral("Access revoked"));
        }
    }

    // The local backend stands in for both the backend and the echo, so only the echo's own
    // address tells them apart.
    void theEchoIsNeverTheBackend_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachesAGate");
        QTest::newRow("401 from the echo") << "/ip" << 401 << false;
        QTest::newRow("426 from the echo") << "/ip" << 426 << false;
        QTest::newRow("401 from the backend on the same host") << "/api/devices" << 401 << true;
        QTest::newRow("426 from the backend on the same host") << "/api/devices" << 426 << true;
    }

    void theEchoIsNeverTheBackend()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, reachesAGate);
        testsupport::BackendFixture fixture;
        const core::AppConfig config = backendSettings(fixture.baseUrl(), fixture.url(QStringLiteral("/ip")));
        const std::string body = R"({"message":"Unauthenticated.","error":"version_not_supported"})";
        fixture.server().pin("GET", path.toStdString(), CannedResponse::json(status, body));

        RecordingGates gates;
        // The token is put into the request for the echo rows too. If the server does not see it
        // there, it was dropped on the way out, which the header check at the end relies on.
        const HttpResponse response = await(
            gates.client(config)->fetch(getRequest(fixture.url(path), authHeaders(config, QStringLiteral("tok-1")))));

        QCOMPARE(response.statusCode, status);
        QCOMPARE(bytes(response.body), body);
        const qsizetype expectedCalls = reachesAGate ? 1 : 0;
        // The sum covers both gates because a 401 lands in one and a 426 in the other; a row
        // expecting 1 therefore also fails if both were called.
        QTRY_COMPARE(gates.versionCalls->size() + gates.unauthorizedCalls->size(), expectedCalls);
        QTest::qWait(50); // nothing arrives late
        QCOMPARE(gates.versionCalls->size() + gates.unauthorizedCalls->size(), expectedCalls);

        // The token went to the backend and never to the echo.
        const std::vector<devbackend::RecordedRequest> sent = fixture.server().requests("GET", path.toStdString());
        QCOMPARE(sent.size(), std::size_t(1));
        const bool carriedToken =
            std::any_of(sent.front().headers.cbegin(), sent.front().headers.cend(), [](const auto &header) {
                return QString::fromStdString(header.first).compare(u"Authorization", Qt::CaseInsensitive) == 0;
            });
        QCOMPARE(carriedToken, reachesAGate);
    }

    void refusedVersionOpensTheUpdateOnce()
    {
        testsupport::BackendFixture fixture;
        const core::AppConfig config = backendSettings(fixture.baseUrl());
        fixture.server().pin(
            "GET", "/api/servers",
            CannedResponse::json(426, R"({"data":{"version_check":{"download_url":"dl.example/app"}}})"));
        RecordingGates gates;
        const std::unique_ptr<HttpClient> client = gates.client(config);
        const HttpRequest request =
            endpointRequest(config, endpoints::kServers, authHeaders(config, QStringLiteral("tok")));
        // Two refusals in flight at once, then one more later.
        QCoro::Task<HttpResponse> first = client->fetch(request);
        QCoro::Task<HttpResponse> second = client->fetch(request);
        QCOMPARE(await(std::move(first)).statusCode, 426);
        QCOMPARE(await(std::move(second)).statusCode, 426);
        QTRY_COMPARE(gates.versionCalls->size(), 1);
        QCOMPARE(await(client->fetch(request)).statusCode, 426);
        QTest::qWait(50);
        QCOMPARE(gates.versionCalls->size(), 1);
        // The pinned body has no message, so the default text is used. The address is found nested
        // under data and version_check, and is passed on as sent, without a scheme being added.
        QCOMPARE(gates.versionCalls->first().message, UnsupportedVersionError::defaultMessage());
        QCOMPARE(gates.versionCalls->first().downloadUrl, QStringLiteral("dl.example/app"));
        // The handler has long returned by now, yet the gate still counts as in progress; that is
        // what kept the later third refusal from opening the update again.
        QVERIFY(gates.version.isInProgress());
    }

    void aFailedUpdateHandlerLetsTheNextRefusalTryAgain()
    {
        testsupport::BackendFixture fixture;
        const core::AppConfig config = backendSettings(fixture.baseUrl());
        fixture.server().pin("GET", "/api/user", CannedResponse::json(426, "{}"));
        auto lines = std::make_shared<QStringList>();
        setLogSink([lines](const QString &line) { lines->append(line); });
        auto runs = std::make_shared<int>(0);
        // Both gates are declared before the client, so they are destroyed after it.
        AppVersionGate version;
        UnauthorizedGate unauthorized;
        version.setHandler([runs](UnsupportedVersionError) -> QCoro::Task<> {
            ++*runs;
            // Suspending first makes the handler fail later, from the event loop, so the exception
            // cannot simply surface in the call that started it. The captured counter is used only
            // before this point.
            co_await engine::sleep(1ms);
            throw std::runtime_error("no update screen for Bearer tok-secret");
        });
        GatedHttpClient client(std::make_unique<QtHttpClient>(), config, version, unauthorized);

        await(client.fetch(getRequest(fixture.url(QStringLiteral("/api/user")), commonHeaders(config))));
        // The second request has to wait for this. A refusal that arrives while the first run is
        // still in progress would be ignored, and the counter would stay at 1.
        QTRY_VERIFY(!version.isInProgress());
        await(client.fetch(getRequest(fixture.url(QStringLiteral("/api/user")), commonHeaders(config))));
        QTRY_COMPARE(*runs, 2);
        // The handler's exception text ends in a bearer token, and the log must show the
        // placeholder in its place.
        QTRY_VERIFY(
            lines->contains(QStringLiteral("AppVersionGate: handler failed: no update screen for Bearer [redacted]")));
        QVERIFY(lines->contains(QStringLiteral("AppVersionGate: forcing update — ")
                                + UnsupportedVersionError::defaultMessage()));
        setLogSink(discardingLogSink());
    }

    void anUndecodableRefusalStillReachesTheGate()
    {
        testsupport::BackendFixture fixture;
        const core::AppConfig config = backendSettings(fixture.baseUrl());
        // Read leniently these bytes would be JSON with a message; the gate must get "" instead.
        const std::string body = std::string("{\"message\":\"Update") + '\xff' + "\"}";
        fixture.server().pin("GET", "/api/servers", CannedResponse{.status = 426, .headers = {}, .body = body});
        RecordingGates gates;
        // Unlike fetch, send hands the body over as a stream. The gate needs the body too, so the
        // checks below make sure that the caller can still read every byte and gets the right
        // length.
        const StreamedHttpResponse streamed = await(
            gates.client(config)->send(getRequest(fixture.url(QStringLiteral("/api/servers")), commonHeaders(config))));
        QCOMPARE(streamed.contentLength, std::optional<qint64>(static_cast<qint64>(body.size())));
        QCOMPARE(bytes(await(streamed.body->readAll())), body);
        QTRY_COMPARE(gates.versionCalls->size(), 1);
        QCOMPARE(gates.versionCalls->first().message, UnsupportedVersionError::defaultMessage());
    }

    void theTimeLimitCoversTheWholeCall_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("stallMs");
        // The two delays hit different phases: delayMs holds back the whole answer, stallMs only
        // the body. A limit that stopped counting once the headers were in would pass the first
        // row and fail the others.
        QTest::newRow("slow answer") << 200 << 3000 << 0;
        QTest::newRow("slow body") << 200 << 0 << 3000;
        QTest::newRow("slow body of a refusal") << 426 << 0 << 3000;
    }

    void theTimeLimitCoversTheWholeCall()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(int, stallMs);
        testsupport::BackendFixture fixture;
        const core::AppConfig config = backendSettings(fixture.baseUrl());
        fixture.server().pin("GET", "/api/tickets",
                             CannedResponse{.status = status,
                                            .headers = {{"Content-Type", "application/json"}},
                                            .body = std::string(4000, ' ') + "{}",
                                            .delay = std::chrono::milliseconds(delayMs),
                                            .bodyStall = std::chrono::milliseconds(stallMs)});
        RecordingGates gates;
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(engine::TimeoutError,
                                 await(gates.client(config)->fetch(getRequest(
                                     fixture.url(QStringLiteral("/api/tickets")), commonHeaders(config), 300ms))));
        // The bound lies between the 300 ms limit and the 3000 ms the server takes, so a call that
        // merely waited for the server and then reported a timeout would fail here.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        // For the 426 row this means that a refusal whose body did not arrive in time is reported
        // to the caller as a timeout and does not reach the gate.
        QCOMPARE(gates.versionCalls->size(), 0);
    }

    void withinTheLimitTheAnswerArrives()
    {
        testsupport::BackendFixture fixture;
        fixture.server().pin(
            "GET", "/api/tickets",
            CannedResponse{.status = 200, .headers = {}, .body = "{\"data\":[]}", .delay = 0ms, .bodyStall = 100ms});
        // The counterpart to the timeouts above: a stall of 100 ms under a limit of 2 s must not
        // be mistaken for a failure. The temporary client lives until the end of the full
        // expression, and so until await has returned.
        const HttpResponse response = await(QtHttpClient().fetch(getRequest(
            fixture.url(QStringLiteral("/api/tickets")), commonHeaders(core::AppConfig::productionDefaults()), 2s)));
        QCOMPARE(bytes(response.body), std::string("{\"data\":[]}"));
    }

    void bodiesAreReadInTheirCharset_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // "<error>": decoding fails
        // The same letter is two bytes in UTF-8 (c3 bc) and one in Latin-1 (fc), so a body read in
        // the wrong charset gives a different text or an error.
        QTest::newRow("JSON without charset is UTF-8")
            << "application/json" << QByteArray("{\"c\":\"\xc3\xbc\"}") << QStringLiteral("{\"c\":\"ü\"}");
        QTest::newRow("named Latin-1") << "application/json; charset=ISO-8859-1" << QByteArray("{\"c\":\"\xfc\"}")
                                       << QStringLiteral("{\"c\":\"ü\"}");
        // The explicit length is needed because the data contains zero bytes; without it the array
        // would end after the first letter. The four bytes are two little-endian units, which
        // decode to two letters.
        QTest::newRow("quoted UTF-16LE") << "text/plain; charset=\"utf-16le\"" << QByteArray("h\0i\0", 4)
                                         << QStringLiteral("hi");
        QTest::newRow("text without charset is Latin-1") << "text/plain" << QByteArray("\xfc") << QStringLiteral("ü");
        QTest::newRow("invalid UTF-8") << "application/json" << QByteArray("\xff") << QStringLiteral("<error>");
        QTest::newRow("unknown charset") << "text/plain; charset=x-klingon" << QByteArray("a")
                                         << QStringLiteral("<error>");
    }

    void bodiesAreReadInTheirCharset()
    {
        QFETCH(QString, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        testsupport::BackendFixture fixture;
        fixture.server().pin("GET", "/api/user",
                             CannedResponse{.status = 200,
                                            .headers = {{"Content-Type", contentType.toStdString()}},
                                            .body = bytes(body)});
        const HttpResponse response = await(QtHttpClient().fetch(getRequest(
            fixture.url(QStringLiteral("/api/user")), commonHeaders(core::AppConfig::productionDefaults()))));
        const BodyText decoded = response.bodyText();
        // A failed decode is mapped to the marker, so one comparison covers both the rows with a
        // text and the rows that must fail.
        QCOMPARE(decoded.ok() ? decoded.text : QStringLiteral("<error>"), text);
    }

    void requestsCarryTheirMethodHeadersAndBody()
    {
        testsupport::BackendFixture fixture;
        const core::AppConfig config = backendSettings(fixture.baseUrl());
        fixture.server().pin("POST", "/api/feedback/store", CannedResponse::json(200, "{}"));
        fixture.server().pin("POST", "/api/logout", CannedResponse::json(200, "{}"));
        // The umlauts check the encoding of the body, and the null checks that an empty field is
        // sent as null instead of being left out, since the parsed object must equal this one.
        const QJsonObject feedback{{QStringLiteral("message"), QStringLiteral("Grüße")},
                                   {QStringLiteral("rating"), 5},
                                   {QStringLiteral("device"), QJsonValue::Null}};
        await(http::fetch(
            endpointRequest(config, endpoints::kFeedback, authHeaders(config, QStringLiteral("tok")), feedback)));
        await(http::fetch(endpointRequest(config, endpoints::kLogout, authHeaders(config, QStringLiteral("tok")))));
        // No answer is pinned for this request and its response is not looked at; only what the
        // server recorded matters. An unescaped question mark in the id would cut the path short
        // and turn the rest into a query.
        await(http::fetch(endpointRequest(config, endpoints::kRemoveDevice, authHeaders(config, QStringLiteral("tok")),
                                          {}, QStringLiteral("x?y=1"))));

        // Each call was awaited before the next one began, so the recorded order is the order of
        // the calls above.
        const auto requests = fixture.server().requests();
        QCOMPARE(requests.size(), std::size_t(3));
        QCOMPARE(requests[0].method, std::string("POST"));
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object(), feedback);
        QCOMPARE(requests[0].header("Authorization").value_or(""), std::string("Bearer tok"));
        QCOMPARE(requests[0].header("X-App-Version").value_or(""), std::string("1.2.7"));
        QCOMPARE(requests[0].header("X-App-Platform").value_or(""), std::string("windows"));
        QCOMPARE(requests[1].body, std::string());
        QCOMPARE(requests[2].method, std::string("DELETE"));
        // The device id stays inside its path segment.
        QCOMPARE(requests[2].path, std::string("/api/devices/x?y=1/remove"));
        QCOMPARE(requests[2].query, std::string());
    }

    // Qt keeps opening the connection of a request that gave up, and queues the next request to
    // the same host behind it; after a change of tunnel that connection leads nowhere. A request
    // on a connection of its own is answered at once.
    void aRequestOnItsOwnConnectionWaitsForNoAbandonedOne()
    {
        StalledListener listener;
        // Both requests must go through this one client, because a fresh one would have no
        // abandoned connection to queue behind and the test would pass without proving anything.
        QtHttpClient client;
        QVERIFY_THROWS_EXCEPTION(engine::TimeoutError, await(client.fetch(getRequest(listener.url(), {}, 200ms))));
        listener.startAnswering();
        // Well before the abandoned connection's next try, a second after its first.
        HttpRequest request = getRequest(listener.url(), {}, 500ms);
        request.ownConnection = true;
        const HttpResponse response = await(client.fetch(request));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(bytes(response.body), std::string("10.0.0.9\n"));
    }

    void noAnswerIsATransportFailure()
    {
        QUrl url;
        {
            // The inner scope destroys the fixture and keeps only its address, so the request
            // below goes to a port where the fixture no longer listens. The expected error is the
            // transport one, not the timeout.
            testsupport::BackendFixture fixture;
            url = fixture.url(QStringLiteral("/api/user"));
        }
        QVERIFY_THROWS_EXCEPTION(
            HttpTransportError,
            await(QtHttpClient().fetch(getRequest(url, commonHeaders(core::AppConfig::productionDefaults()), 2s))));
    }

    void everyClientOfTheProcessIsGated()
    {
        testsupport::BackendFixture fixture;
        const core::AppConfig config = backendSettings(fixture.baseUrl());
        fixture.server().pin("GET", "/api/devices", CannedResponse::json(401, R"({"message":"Unauthenticated."})"));
        auto tokens = std::make_shared<QStringList>();
        UnauthorizedGate::instance().setHandler([tokens](QString token, QString message) -> QCoro::Task<> {
            tokens->append(token + QLatin1Char('|') + message);
            co_return;
        });
        // The scope has to be entered before a client is created; the cast below then shows that
        // the factory returns the gated kind.
        enterGatedHttpClientScope(config);
        QVERIFY(dynamic_cast<GatedHttpClient *>(createHttpClient().get()) != nullptr);

        const HttpResponse response =
            await(http::get(fixture.url(QStringLiteral("/api/devices")), authHeaders(config, QStringLiteral("tok-9"))));
        QCOMPARE(response.statusCode, 401);
        // The generic text from the server is replaced by a readable sentence before it reaches
        // the handler, whereas a specific one such as "Access revoked" is passed on as it is.
        QTRY_COMPARE(*tokens, QStringList{QStringLiteral("tok-9|Your session has expired. Please log in again.")});
        // This gate lives as long as the process, so the handler is taken off again.
        UnauthorizedGate::instance().setHandler({});
    }
};

// Sets up a core application without a GUI; its event loop drives the sockets and timers used
// above. The moc include that follows is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestGatedHttpClient)
#include "tst_gated_http_client.moc"
