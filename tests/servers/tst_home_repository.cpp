/*
 * Fetches the shared and dedicated server lists over HTTP from a local backend and checks the
 * request sent, the list or error that comes back and the lines logged. Before each test init()
 * starts a new backend, points the configuration at it and redirects the log into m_log;
 * makeRepository() reads that configuration, so it depends on init() having run. run() drives a
 * fetch to its end and turns two expected exception types into an Outcome that can be compared.
 * The worker-thread test skips HTTP and hands a ready response straight to the background parser.
 */
#include "app/backend/backend_errors.h"
#include "app/backend/http_client.h"
#include "app/core/log_sink.h"
#include "app/servers/background_parse.h"
#include "app/servers/catalogue_parser.h"
#include "app/servers/home_repository.h"
#include "support/backend_fixture.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using devbackend::CannedResponse;
using servers::HomeRepository;
using servers::ServerListResponse;
using testsupport::await;

namespace {

enum class ListKind { Shared, Dedicated };

// The same path is used to pin an answer and to count requests, so it has to match what the
// repository asks for.
const char *pathOf(ListKind kind) { return kind == ListKind::Shared ? "/api/servers" : "/api/dedicated/servers"; }

QCoro::Task<ServerListResponse> fetch(HomeRepository &repository, ListKind kind)
{
    return kind == ListKind::Shared ? repository.fetchSharedList() : repository.fetchDedicatedList();
}

// What a fetch ended with: the list, or the failure's type and text.
struct Outcome {
    std::optional<ServerListResponse> list;
    QString failureType;
    QString failureText;
};

Outcome run(QCoro::Task<ServerListResponse> task)
{
    // The await belongs inside the try, because that is where the exception of a failed fetch
    // surfaces. Other exception types are not caught and leave run().
    try {
        return Outcome{await(std::move(task)), {}, {}};
    } catch (const backend::UnsupportedVersionError &refusal) {
        return Outcome{std::nullopt, QStringLiteral("UnsupportedVersionError"), refusal.message()};
    } catch (const backend::ApiMessageError &error) {
        return Outcome{std::nullopt, QStringLiteral("ApiMessageError"), error.message()};
    }
}

} // namespace

class HomeRepositoryTest final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row as well, so rows share neither
    // recorded requests nor log lines.
    void init()
    {
        // The backend comes first because its base URL goes into the settings on the next line.
        m_backend = std::make_unique<testsupport::BackendFixture>();
        m_config = testsupport::useTestSettings({.backendBaseUrl = m_backend->baseUrl()});
        m_log.clear();
        setLogSink([this](const QString &line) { m_log.append(line); });
    }

    void cleanup()
    {
        // The sink set in init() captures this. Replacing it keeps later log lines from reaching
        // m_log once the test, or the test object itself, is gone.
        setLogSink(discardingLogSink());
        m_backend.reset();
    }

    void sendsTheListRequest_data()
    {
        QTest::addColumn<ListKind>("kind");
        QTest::newRow("shared") << ListKind::Shared;
        QTest::newRow("dedicated") << ListKind::Dedicated;
    }

    void sendsTheListRequest()
    {
        QFETCH(ListKind, kind);
        HomeRepository repository = makeRepository(testsupport::BackendFixture::accessToken());
        const Outcome outcome = run(fetch(repository, kind));
        QVERIFY2(outcome.list, qPrintable(outcome.failureText));

        const auto requests = m_backend->server().requests("GET", pathOf(kind));
        QCOMPARE(requests.size(), 1u);
        const devbackend::RecordedRequest &request = requests.front();
        // The query is compared as one raw string, so the order of the parameters counts too.
        QCOMPARE(request.query, std::string("platform=windows&type=new"));
        QCOMPARE(request.header("Authorization"), std::optional<std::string>("Bearer test-access-token"));
        QCOMPARE(request.header("X-App-Platform"), std::optional<std::string>("windows"));
        QCOMPARE(request.header("X-App-Version"), std::optional<std::string>("1.2.7"));
        QCOMPARE(request.header("Accept"), std::optional<std::string>("application/json"));
        QVERIFY(request.body.empty());
    }

    void failures_data()
    {
        QTest::addColumn<ListKind>("kind");
        // Has to hold a value in each row, because failures() dereferences it without a check.
        QTest::addColumn<std::optional<CannedResponse>>("answer");
        QTest::addColumn<QString>("failureType");
        QTest::addColumn<QString>("failureText");
        // Expected by the shared-list rows that are not a version refusal: the caller sees the
        // same text whatever the status or body was.
        const QString networkError = QStringLiteral("Failed to load Server list: Network error");

        QTest::newRow("500 with a JSON error body: not the body")
            << ListKind::Shared
            << std::optional(CannedResponse::json(500, R"({"status": false, "message": "Server Error"})"))
            << QStringLiteral("ApiMessageError") << networkError;
        QTest::newRow("200 with a JSON array")
            << ListKind::Shared << std::optional(CannedResponse::json(200, R"([{"id": 1}])"))
            << QStringLiteral("ApiMessageError") << networkError;
        QTest::newRow("200 that is not JSON")
            << ListKind::Shared << std::optional(CannedResponse::text(200, "<html>maintenance</html>"))
            << QStringLiteral("ApiMessageError") << networkError;
        QTest::newRow("200 with a list the parser refuses")
            << ListKind::Shared << std::optional(CannedResponse::json(200, R"({"servers": [{"name": "no id"}]})"))
            << QStringLiteral("ApiMessageError") << networkError;
        QTest::newRow("401 for the token")
            << ListKind::Shared << std::optional(CannedResponse::json(401, R"({"message": "Unauthenticated."})"))
            << QStringLiteral("ApiMessageError") << networkError;
        QTest::newRow("dedicated kind word") << ListKind::Dedicated << std::optional(CannedResponse::json(503, "{}"))
                                             << QStringLiteral("ApiMessageError")
                                             << QStringLiteral("Failed to load Dedicated server list: Network error");
        QTest::newRow("426 is a refused version, not a list failure")
            << ListKind::Shared
            << std::optional(CannedResponse::json(426, R"({"message": "Version 1.2.7 is retired"})"))
            << QStringLiteral("UnsupportedVersionError") << QStringLiteral("Version 1.2.7 is retired");
        // The body carries an error code but no message, so the expected text is a fixed sentence.
        // Using the dedicated fetch here shows that both lists recognise a refusal.
        QTest::newRow("403 naming version_not_supported")
            << ListKind::Dedicated << std::optional(CannedResponse::json(403, R"({"error": "version_not_supported"})"))
            << QStringLiteral("UnsupportedVersionError")
            << QStringLiteral("This app version is no longer supported. Please update the app.");
    }

    void failures()
    {
        QFETCH(ListKind, kind);
        QFETCH(std::optional<CannedResponse>, answer);
        QFETCH(QString, failureType);
        QFETCH(QString, failureText);
        m_backend->server().pin("GET", pathOf(kind), *answer);
        HomeRepository repository = makeRepository(testsupport::BackendFixture::accessToken());
        const Outcome outcome = run(fetch(repository, kind));
        QVERIFY(!outcome.list);
        QCOMPARE(outcome.failureType, failureType);
        QCOMPARE(outcome.failureText, failureText);
        QCOMPARE(m_backend->server().requests("GET", pathOf(kind)).size(), 1u);
        // Compares two conditions: the line "API error: N" must be logged exactly when the status
        // is not 200. For the 503 row both sides are true; for the 200 answer with an array both
        // are false, although the fetch fails there too. The match is on a whole log line, not on
        // part of one.
        QVERIFY2(m_log.contains(QStringLiteral("API error: %1").arg(answer->status)) == (answer->status != 200),
                 qPrintable(m_log.join(QLatin1Char('\n'))));
    }

    void withoutTokenNothingIsSent()
    {
        HomeRepository repository = makeRepository(std::nullopt);
        const Outcome outcome = run(repository.fetchSharedList());
        QCOMPARE(outcome.failureType, QStringLiteral("ApiMessageError"));
        QCOMPARE(outcome.failureText,
                 QStringLiteral("Failed to load Server list: Exception: No authentication token found"));
        // Asks for requests without a filter, so a request to some other path would fail the test
        // too.
        QVERIFY(m_backend->server().requests().empty());
        QVERIFY(m_log.contains(QStringLiteral("Repository error: Exception: No authentication token found")));
    }

    void timeLimitCoversTheWholeAnswer()
    {
        // The body is a valid empty list, so the time limit is what makes this fetch fail: the
        // body is held back for 2 s and the limit is 300 ms. The default limit of 5 s would
        // outlast the stall.
        CannedResponse slow = CannedResponse::json(200, R"({"status": true, "servers": []})");
        slow.bodyStall = 2s;
        m_backend->server().pin("GET", "/api/servers", slow);
        HomeRepository repository = makeRepository(testsupport::BackendFixture::accessToken(), 300ms);
        const Outcome outcome = run(repository.fetchSharedList());
        QCOMPARE(outcome.failureText, QStringLiteral("Failed to load Server list: Network error"));
    }

    // A 200 answer is read as a list even when its text mentions a refused version.
    void successIsNotTestedForARefusal()
    {
        m_backend->server().pin(
            "GET", "/api/servers",
            CannedResponse::json(200, R"({"status": true, "servers": [], "note": "version_not_supported"})"));
        HomeRepository repository = makeRepository(testsupport::BackendFixture::accessToken());
        const Outcome outcome = run(repository.fetchSharedList());
        QVERIFY2(outcome.list, qPrintable(outcome.failureText));
        QVERIFY(outcome.list->servers.isEmpty());
        QVERIFY(m_log.contains(QStringLiteral("Server list fetched successfully (0 locations)")));
    }

    // The list is read on a worker thread: the window's event loop keeps running meanwhile, and
    // the result, handed back on the GUI thread, is exactly what reading in place gives.
    void parsesOffTheGuiThread_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        // Makes 3000 * 3 * 3 = 27000 machines and well over 1,000,000 bytes, the size above which
        // parsesOffTheGuiThread() also demands timer ticks.
        QTest::newRow("large list") << largeList(3000) << QStringLiteral("application/json");
        QTest::newRow("refused list") << QByteArray(R"({"servers": [{"name": "no id"}]})")
                                      << QStringLiteral("application/json");
        // In ISO 8859-1 the single byte F6 is an o with umlaut. Followed by a plain letter it is
        // not valid UTF-8, so the name comes out right only if the charset of the content type is
        // applied. A raw string literal, as in the row above, would keep the escape as text.
        QTest::newRow("latin-1 charset") << QByteArray(
            "{\"servers\": [{\"id\": 1, \"name\": \"K\xf6ln\", \"created_at\": \"2024-01-01\", "
            "\"sub_servers\": [{\"id\": 2}]}]}")
                                         << QStringLiteral("application/json; charset=iso-8859-1");
    }

    void parsesOffTheGuiThread()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        const backend::HttpResponse response{.statusCode = 200,
                                             .reasonPhrase = "OK",
                                             .headers = {{QStringLiteral("content-type"), contentType}},
                                             .body = body};
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
        // A zero interval fires whenever the event loop has no other events waiting, so ticks
        // shows whether the loop kept turning during the parse.
        ticker.start(0);
        const servers::ParsedServerList parsed = await(resultThread(response));
        ticker.stop();

        QCOMPARE(m_resultThread, QThread::currentThread());
        // The expected value: the same body, decoded by its charset, turned into UTF-8 and parsed
        // on this thread.
        const servers::ParsedServerList inPlace = servers::parseServerListBody(response.bodyText().text.toUtf8());
        QCOMPARE(parsed.isAccepted(), inPlace.isAccepted());
        if (parsed.isAccepted()) {
            QCOMPARE(parsed.response(), inPlace.response());
        } else {
            QCOMPARE(parsed.rejection(), inPlace.rejection());
        }
        // A small body may be finished before the timer fires once, so just the large list is held
        // to this.
        if (body.size() > 1'000'000) {
            QVERIFY2(ticks > 0, "the event loop stood still while the list was read");
        }
    }

    // The local backend's demo catalogue is what the demo shows: both lists must come out
    // healthy, with what the parser drops on purpose dropped.
    void demoCatalogueLoads()
    {
        HomeRepository repository = makeRepository(testsupport::BackendFixture::accessToken());
        const Outcome shared = run(repository.fetchSharedList());
        const Outcome dedicated = run(repository.fetchDedicatedList());
        QVERIFY2(shared.list, qPrintable(shared.failureText));
        QVERIFY2(dedicated.list, qPrintable(dedicated.failureText));
        QVERIFY(shared.list->servers.size() >= 30);
        QVERIFY(!dedicated.list->servers.isEmpty());
        QVERIFY(m_log.contains(
            QStringLiteral("Server list fetched successfully (%1 locations)").arg(shared.list->servers.size())));
        QVERIFY(m_log.contains(QStringLiteral("Dedicated server list fetched successfully (%1 locations)")
                                   .arg(dedicated.list->servers.size())));
    }

private:
    QCoro::Task<servers::ParsedServerList> resultThread(backend::HttpResponse response)
    {
        // The test object could be destroyed while the coroutine is suspended. The pointer then
        // turns null and the write to m_resultThread is skipped.
        const QPointer<HomeRepositoryTest> self(this);
        QCoro::Task<servers::ParsedServerList> parsing = servers::parseServerListInBackground(std::move(response));
        servers::ParsedServerList parsed = co_await std::move(parsing);
        if (self) {
            m_resultThread = QThread::currentThread();
        }
        co_return parsed;
    }

    // A shared list of `locations` locations with three nodes of three machines each.
    static QByteArray largeList(int locations)
    {
        QJsonArray list;
        for (int a = 1; a <= locations; ++a) {
            QJsonArray nodes;
            for (int d = 0; d < 3; ++d) {
                QJsonArray machines;
                for (int m = 0; m < 3; ++m) {
                    // Ids are unique and consecutive across the list: a = 1 gives 9 to 17 and a =
                    // 2 gives 18 to 26. For a = 1, d = 2, m = 1 the result is (3 + 2) * 3 + 1 =
                    // 16.
                    const int id = (a * 3 + d) * 3 + m;
                    // The values vary with the id: 14 is divisible by 7 and so offline, and scores
                    // run from 0 to 99.
                    machines.append(
                        QJsonObject{{QStringLiteral("id"), id},
                                    {QStringLiteral("domain"), QStringLiteral("vps-%1.example.net").arg(id)},
                                    {QStringLiteral("role"), m == 0 ? "primary" : "secondary"},
                                    {QStringLiteral("status"), id % 7 == 0 ? "offline" : "active"},
                                    {QStringLiteral("health_score"), id % 100}});
                }
                nodes.append(
                    QJsonObject{{QStringLiteral("id"), a * 3 + d},
                                {QStringLiteral("name"), QStringLiteral("City %1 Node %2").arg(a).arg(d)},
                                {QStringLiteral("vps_group"), QJsonObject{{QStringLiteral("id"), a * 3 + d},
                                                                          {QStringLiteral("name"), "g"},
                                                                          {QStringLiteral("vps_servers"), machines}}}});
            }
            list.append(QJsonObject{{QStringLiteral("id"), a},
                                    {QStringLiteral("name"), QStringLiteral("Location %1").arg(a)},
                                    {QStringLiteral("created_at"), "2024-05-01 08:30:00"},
                                    {QStringLiteral("sub_servers"), nodes}});
        }
        return QJsonDocument(QJsonObject{{QStringLiteral("servers"), list}}).toJson(QJsonDocument::Compact);
    }

    HomeRepository makeRepository(std::optional<QString> token, std::chrono::milliseconds limit = 5s)
    {
        // The token callback is a coroutine lambda that reads token from its closure, so the
        // closure kept in the settings has to outlive the call. It awaits nothing and returns its
        // value straight away.
        return HomeRepository(
            backend::createHttpClient(),
            HomeRepository::Settings{
                .readAccessToken = [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                .listTimeLimit = limit,
                .config = m_config,
            });
    }

    std::unique_ptr<testsupport::BackendFixture> m_backend;
    core::AppConfig m_config;
    QStringList m_log;
    QThread *m_resultThread = nullptr;
};

// A core application is enough, since the tests need an event loop but no window. The .moc include
// is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(HomeRepositoryTest)
#include "tst_home_repository.moc"
