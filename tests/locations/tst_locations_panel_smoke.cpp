#include "app/locations/locations_panel_services.h"
#include "app/servers/network_image_provider.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/ui/qml_graph.h"
#include "engine/plugin_registry.h"
#include "support/catalogue_json.h"
#include "support/fake_services.h"
#include "support/panel_fixture.h"
#include "support/quick_helpers.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using devbackend::CatalogueKind;
using testcatalogue::LocationSpec;
using testsupport::accessibleName;
using testsupport::accessibleRole;
using testsupport::await;
using testsupport::click;
using testsupport::findItem;

class LocationsPanelSmokeTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dataDir;
    std::unique_ptr<testsupport::PanelFixture> m_fixture;
    std::unique_ptr<ui::QmlGraph> m_qmlGraph;
    std::shared_ptr<testsupport::RecordedConnection> m_connection;
    QStringList m_launches;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_panel;

    // Looks the item up afresh on each call, so a QTRY_ macro around it can wait for an item that
    // does not exist yet.
    QQuickItem *item(const QString &name) { return findItem(m_panel.get(), name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dataDir.isValid());
        // No screen reader is attached during a test run, so accessibility is switched on by hand
        // before any panel exists; the name, role and state checks depend on it.
        QAccessible::setActive(true);
    }

    void init()
    {
        m_fixture = std::make_unique<testsupport::PanelFixture>(m_dataDir.path());
        // Awaited here so that the store has finished opening before the graphs and the panel are
        // built.
        await(storage::PreferencesStore::open());
        // The ids come back in object names: location 1 gives locationRowButton_1 and
        // favouriteButton_1. Each location has a single server with its own address, so the
        // address in a recorded connect call shows which row was used. Only Austria has a flag
        // URL.
        const QList<LocationSpec> shared{
            {1,
             QStringLiteral("Austria"),
             {{11, QStringLiteral("Vienna"), QStringLiteral("127.0.0.11")}},
             m_fixture->backend->url(QStringLiteral("/flags/at.svg")).toString()},
            {2, QStringLiteral("Belgium"), {{21, QStringLiteral("Brussels"), QStringLiteral("127.0.0.21")}}},
        };
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Shared, testcatalogue::catalogueJson(shared));
        // The dedicated catalogue is served empty, which is the state the Dedicated IP tab is
        // tested in.
        m_fixture->backend->server().setCatalogueBody(CatalogueKind::Dedicated, testcatalogue::catalogueJson({}, true));

        m_connection = std::make_shared<testsupport::RecordedConnection>();
        // The replacement has to be in place before the QML graph and the panel are created from
        // this graph. Its functions answer at once: ping reports 30 ms for every address, and
        // launchUrl notes the URL and reports success without opening a browser.
        m_fixture->graph->overrideWith<locations::LocationsPanelEnvironment>([this](core::StateGraph &) {
            return std::make_unique<locations::LocationsPanelEnvironment>(locations::LocationsPanelServices{
                .connection = m_connection->control(m_connection),
                .ping = [](QString) -> QCoro::Task<std::optional<std::chrono::nanoseconds>> { co_return 30ms; },
                .showErrorNotice = [](const QString &) {},
                .launchUrl = [this](QUrl url, bool) -> QCoro::Task<bool> {
                    m_launches.append(url.toString());
                    co_return true;
                },
                .contactPageUrl = QUrl(QStringLiteral("https://zembrel.test/contact")),
                .timings = {},
            });
        });
        m_qmlGraph = std::make_unique<ui::QmlGraph>(*m_fixture->graph);

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        servers::installNetworkImages(*m_engine, {.cacheDirectory = m_dataDir.path() + QStringLiteral("/images")});
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(500, 700);
        QQmlComponent component(m_engine.get());
        component.setData("import Zembrel.App\nLocationsPanel { width: 500; height: 700 }", QUrl());
        // The cast yields null both when creation fails and when the root is not an item, so the
        // next check covers both and prints the QML errors.
        m_panel.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_panel, qPrintable(component.errorString()));
        // This sets only the visual parent, which makes the panel appear in the window. Ownership
        // stays with m_panel.
        m_panel->setParentItem(m_window->contentItem());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // The order is the reverse of init: the panel goes before the window that shows it and the
        // engine that created it, and the fixture goes last because the QML graph was built on its
        // state graph.
        m_panel.reset();
        m_window.reset();
        m_engine.reset();
        m_qmlGraph.reset();
        m_fixture.reset();
    }

    void controlsAreNamedForScreenReaders_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        // Roles travel as plain ints, so the column needs no metatype for the enum and a mismatch
        // prints as two numbers.
        QTest::addColumn<int>("role");
        QTest::newRow("refresh") << "refreshLocationsButton"
                                 << "Refresh locations" << int(QAccessible::Button);
        QTest::newRow("sort") << "sortByNameChip"
                              << "Sort A-Z" << int(QAccessible::CheckBox);
        QTest::newRow("first tab") << "locationTab_0"
                                   << "All Locations" << int(QAccessible::PageTab);
        QTest::newRow("dedicated tab") << "locationTab_2"
                                       << "Dedicated IP" << int(QAccessible::PageTab);
        QTest::newRow("fastest") << "fastestLocationCard"
                                 << "Fastest Location" << int(QAccessible::Button);
        QTest::newRow("search") << "locationSearchField"
                                << "Search locations" << int(QAccessible::EditableText);
        QTest::newRow("a location") << "locationRowButton_1"
                                    << "Austria" << int(QAccessible::Button);
        QTest::newRow("its heart") << "favouriteButton_1"
                                   << "Favorite Austria" << int(QAccessible::CheckBox);
    }

    void controlsAreNamedForScreenReaders()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        QFETCH(int, role);
        // The row for location 1 appears only once the catalogue has arrived. After that the other
        // controls are looked up once, without waiting.
        QTRY_VERIFY(item(QStringLiteral("locationRowButton_1")));
        QQuickItem *control = item(objectName);
        QVERIFY(control);
        QCOMPARE(accessibleName(control), name);
        QCOMPARE(int(accessibleRole(control)), role);
    }

    void pickingALocationConnectsToIt()
    {
        QTRY_VERIFY(item(QStringLiteral("locationRowButton_2")));
        QTRY_VERIFY(item(QStringLiteral("locationRowButton_2"))->isVisible());
        click(item(QStringLiteral("locationRowButton_2")));
        // The whole list is compared, so a second connect call or another server would fail. Row 2
        // is Belgium, whose one server is Brussels at 127.0.0.21.
        QTRY_COMPARE(m_connection->calls, QStringList{QStringLiteral("connect 127.0.0.21 210")});
        QTRY_VERIFY(testsupport::accessibleState(item(QStringLiteral("locationRowButton_2"))).selected);

        // What a screen reader does: the heart's press action.
        QVERIFY(testsupport::pressThroughAccessibility(item(QStringLiteral("favouriteButton_2"))));
        QTRY_VERIFY(testsupport::accessibleState(item(QStringLiteral("favouriteButton_2"))).checked);
    }

    void dedicatedTabExplainsAndLinksToContact()
    {
        QTRY_VERIFY(item(QStringLiteral("locationRowButton_1")));
        click(item(QStringLiteral("locationTab_2")));
        QQuickItem *contact = item(QStringLiteral("contactUsButton"));
        QVERIFY(contact);
        // The button must be found right after the tab is clicked, but it may take a moment to
        // become visible, and a click needs it visible.
        QTRY_VERIFY(contact->isVisible());
        QCOMPARE(accessibleName(contact), QStringLiteral("Contact Us"));
        click(contact);
        QTRY_COMPARE(m_launches, QStringList{QStringLiteral("https://zembrel.test/contact")});
    }

    void flagsLoadThroughTheImageProvider()
    {
        QTRY_VERIFY(item(QStringLiteral("locationRowButton_1")));
        // Austria is the only location with a flag URL, so one request is expected. It shows that
        // the image source in the QML reached the network through the provider installed in init.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->backend->server().requests("GET", "/flags/at.svg").size(), std::size_t(1),
                                  5000);
    }
};

QTEST_MAIN(LocationsPanelSmokeTest)
#include "tst_locations_panel_smoke.moc"
