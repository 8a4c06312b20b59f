/*
 * Checks that startSignedInLoads fetches both server catalogues when the secure store holds a
 * non-empty access token and the owner still exists, and otherwise leaves the graph untouched. The
 * plugins and the profile directory are set up once, so the store keeps its content from test to
 * test, while init builds a new backend, graph, context and owner each time. Each test therefore
 * first puts the token into the state it needs, then starts the loads and looks at the graph, the
 * log and the requests the backend recorded.
 */
#include "app/account/device_id_service.h"
#include "app/servers/home_controller.h"
#include "app/shell/app_context.h"
#include "app/shell/log_sink.h"
#include "app/shell/state_graph.h"
#include "app/startup/signed_in_loads.h"
#include "app/storage/secure_store.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/device_info/device_info_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>

using devbackend::CatalogueKind;
using testsupport::await;

namespace {
// Has to be the key that the loads read. With another one the signed-in test would time out, while
// the tests that expect no loading would pass without proving anything.
const QString kAccessTokenKey = QStringLiteral("access_token");

std::filesystem::path fixturePath(const char *name) { return std::filesystem::path(SERVERS_FIXTURES) / name; }
} // namespace

// What start-up sets loading for a signed-in user, with the real encrypted store, the real
// catalogue code and the local backend.
class SignedInLoadsTest final : public QObject {
    Q_OBJECT

private slots:
    // Registration happens once for the whole run because m_plugins is shared by all tests; each
    // AppContext is later built on this same registry.
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        auto secureStorage = m_plugins.registrarFor(QLatin1String(engine::channels::kSecureStorage));
        plugins::registerSecureStoragePlugin(
            secureStorage, {.directory = m_profile.path(), .keySource = plugins::StoreKeySource::KeyFile});
        auto deviceInfo = m_plugins.registrarFor(QLatin1String(engine::channels::kDeviceInfo));
        plugins::registerDeviceInfoPlugin(deviceInfo);
    }

    void init()
    {
        m_backend = std::make_unique<testsupport::BackendFixture>();
        m_backend->server().loadCatalogueFile(CatalogueKind::Shared, fixturePath("tied_nodes.json"));
        m_backend->server().loadCatalogueFile(CatalogueKind::Dedicated, fixturePath("one_dedicated.json"));
        // The settings need the backend's base URL, so the backend comes first, and they are in
        // place before the graph and the context are built.
        testsupport::useTestSettings({.dataDir = m_profile.path(), .backendBaseUrl = m_backend->baseUrl()});
        m_graph = std::make_unique<shell::StateGraph>();
        m_context = std::make_unique<shell::AppContext>(*m_graph, m_plugins);
        m_owner = std::make_unique<QObject>();
    }

    // Tears down in the reverse order of init, so the context goes before the graph it was built
    // on, and the backend goes last.
    void cleanup()
    {
        m_owner.reset();
        m_context.reset();
        m_graph.reset();
        m_backend.reset();
    }

    void aSignedInUsersCatalogueLoadsAndIsLogged()
    {
        await(store().write(kAccessTokenKey, testsupport::BackendFixture::accessToken()));
        // Capturing has to begin before the loads start, or the line the test waits for could be
        // missed.
        testsupport::LogCapture log;

        startup::startSignedInLoads(*m_graph, m_owner.get());

        // Reads the captured lines afresh on every poll. The prefix includes "isLoading: false",
        // so a dump of a state that is still loading does not match.
        const auto dumped = [&log] {
            const QStringList &lines = log.lines();
            return std::any_of(lines.begin(), lines.end(), [](const QString &line) {
                return line.startsWith(QLatin1String("Catalogue after start-up load: HomeState(isLoading: false"));
            });
        };
        QTRY_VERIFY(dumped());
        const servers::HomeState &state = servers::homeProvider(*m_graph).state();
        QVERIFY(!state.error);
        QCOMPARE(state.servers.size(), 2);
        QCOMPARE(state.dedicatedServers.size(), 1);
        // Each catalogue must be fetched exactly once and with the stored token. The header is
        // compared as an optional, so a request without it fails too.
        for (const char *path : {"/api/servers", "/api/dedicated/servers"}) {
            const auto requests = m_backend->server().requests("GET", path);
            QCOMPARE(requests.size(), size_t(1));
            QCOMPARE(requests.front().header("Authorization"),
                     std::optional<std::string>("Bearer " + testsupport::BackendFixture::accessToken().toStdString()));
        }
    }

    void nothingLoadsWithoutAToken_data()
    {
        QTest::addColumn<std::optional<QString>>("storedToken");
        QTest::newRow("never signed in") << std::optional<QString>();
        QTest::newRow("empty token") << std::optional<QString>(QString());
    }

    void nothingLoadsWithoutAToken()
    {
        QFETCH(std::optional<QString>, storedToken);
        if (storedToken) {
            await(store().write(kAccessTokenKey, *storedToken));
        } else {
            // An earlier test may have left a token in the shared store, so "never signed in" has
            // to be made true by removing the key.
            await(store().remove(kAccessTokenKey));
        }

        startup::startSignedInLoads(*m_graph, m_owner.get());
        // That something does not happen cannot be polled for, so the token check is first brought
        // to its end; only then do the two checks below mean anything.
        settleTokenCheck();

        QVERIFY(!m_graph->contains<servers::HomeController>());
        QVERIFY(m_backend->server().requests("GET", "/api/servers").empty());
    }

    void aGraphWhoseOwnerIsGoneIsLeftAlone()
    {
        await(store().write(kAccessTokenKey, testsupport::BackendFixture::accessToken()));

        // QPointer becomes null when its object is destroyed, so the loads receive a null owner.
        // The stored token is a valid one, which leaves the missing owner as the only reason not
        // to load.
        QPointer<QObject> owner(m_owner.get());
        m_owner.reset(); // the application went away while the token was being read
        startup::startSignedInLoads(*m_graph, owner);
        settleTokenCheck();

        QVERIFY(!m_graph->contains<servers::HomeController>());
        QVERIFY(m_backend->server().requests("GET", "/api/servers").empty());
    }

private:
    storage::SecureStore store() { return storage::SecureStore::forProcess(); }

    // The store answers in order, so once a later token check has its answer the loads'
    // own check has had its answer too; one more turn lets them act on it.
    void settleTokenCheck()
    {
        await(account::DeviceIdService::process().hasStoredAccessToken());
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_profile;
    // Lives as long as the test object, so the plugins registered in initTestCase serve every
    // context.
    engine::PluginRegistry m_plugins;
    std::unique_ptr<testsupport::BackendFixture> m_backend;
    std::unique_ptr<shell::StateGraph> m_graph;
    std::unique_ptr<shell::AppContext> m_context;
    std::unique_ptr<QObject> m_owner;
};

QTEST_MAIN(SignedInLoadsTest)
#include "tst_signed_in_loads.moc"
