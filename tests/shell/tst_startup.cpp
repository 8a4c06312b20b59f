/*
 * Runs the desktop program's start-up inside the test, with a real window and QML engine, and
 * checks the order of its steps, the window it opens and how a failure ends it. Host owns what the
 * runner would provide and hands out pointers to it, so it has to be declared before the
 * Application that uses it. recordingSteps replaces the outside steps with ones that write their
 * names to a list. The tests share one temporary profile, filled by initTestCase before any of
 * them runs.
 */
#include "app/core/state_graph.h"
#include "app/shell/application.h"
#include "app/shell/ui_setup.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/ui/theme_mode.h"
#include "engine/plugin_registry.h"
#include "plugins/window_manager/window_manager_plugin.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QResource>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testsupport::await;

namespace {
// The main window and engine as the runner provides them, with the real window plug-in.
struct Host {
    // Members are destroyed in reverse order, so the registry, which is given the window's
    // address, goes before the window does. Keep the window above it.
    QQuickWindow window;
    QQmlEngine qmlEngine;
    engine::PluginRegistry plugins{&window};
    QObject lifetime;

    // The plug-in is registered under the name that the recorded migration step looks for, so
    // registration has to be done before start() runs.
    Host()
    {
        auto registrar = plugins.registrarFor(QStringLiteral("window_manager"));
        plugins::registerWindowManagerPlugin(registrar);
        shell::prepareUi(qmlEngine);
    }

    // The context points at this object's own members and owns none of them, so it is valid only
    // as long as the Host is.
    engine::HostContext context(QStringList arguments = {})
    {
        return engine::HostContext{.arguments = std::move(arguments),
                                   .dataDir = {},
                                   .assetsDir = {},
                                   .window = &window,
                                   .qmlEngine = &qmlEngine,
                                   .plugins = &plugins,
                                   .moduleLifetime = &lifetime,
                                   .controlAddress = {},
                                   .controlSocket = -1};
    }
};

// Screens live in the item tree of the screen stack, not among the root's QObject children.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // The search is depth first and checks the item itself before its children, so the first match
    // in tree order is returned. The item passed in must not be null.
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Sends the engine to `target` for every URL that ends with `suffix`.
class UrlRedirect final : public QQmlAbstractUrlInterceptor {
public:
    UrlRedirect(QString suffix, QUrl target) : m_suffix(std::move(suffix)), m_target(std::move(target)) {}
    // Only the path is compared, so the scheme does not matter. With the suffix "/ScreenHost.qml",
    // the slash keeps a file such as OtherScreenHost.qml from matching. The target may end with
    // the suffix as well, since it then maps to itself.
    QUrl intercept(const QUrl &url, DataType) override { return url.path().endsWith(m_suffix) ? m_target : url; }

private:
    QString m_suffix;
    QUrl m_target;
};

// The list is shared and each step holds its own reference, so it stays alive as long as the steps
// do, even if the caller keeps no pointer, as some tests below do.
shell::StartupSteps recordingSteps(std::shared_ptr<QStringList> order, bool migrationFails = false)
{
    return shell::StartupSteps{
        .enterHttpClientScope =
            [order](const core::AppConfig &) { order->append(QStringLiteral("http client scope")); },
        .migrateSecureStorage = [order, migrationFails](core::StateGraph &graph) -> QCoro::Task<> {
            // The migration reaches the encrypted store through the plug-ins of the graph it is given.
            order->append(graph.plugins().registeredPlugins().contains(QStringLiteral("window_manager"))
                              ? QStringLiteral("secure storage migration")
                              : QStringLiteral("migration without the program's plug-ins"));
            // The step is noted before it throws, so the list shows that the migration was
            // reached. The exception is kept in the task and comes out where the task is awaited.
            if (migrationFails) {
                throw std::runtime_error("keyring locked");
            }
            // This makes the lambda a coroutine, although it awaits nothing.
            co_return;
        },
        .registerGateHandlers = [order](core::StateGraph &) { order->append(QStringLiteral("gate handlers")); },
    };
}
} // namespace

class StartupTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        m_config = testsupport::useTestSettings({.dataDir = m_profile.path()});
        // The preferences are written as a file before any test starts the program, so start-up
        // has to read them from disk. The theme set here is the one
        // startUpRunsInOrderAndOpensTheFixedWindow expects.
        QFile preferences(m_profile.filePath(QStringLiteral("preferences.json")));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write(R"({"format":1,"values":{"theme_mode":{"type":"text","value":"dark"}}})");
    }

    // The fonts are bundled as the plain fonts their packages' WOFF files wrap, unpacked at build
    // time: every family the screens name must load from them.
    void theBundledFontsLoad()
    {
        // The host is not used again in this test. It is built for its constructor, which calls
        // prepareUi, and after that the families have to be in the font database.
        Host host;
        const QStringList families = QFontDatabase::families();
        for (const QString &family : {QStringLiteral("Nunito"), QStringLiteral("Material Icons Round"),
                                      QStringLiteral("Material Icons Outlined")}) {
            QVERIFY2(families.contains(family), qPrintable(family));
        }
        QFont bold(QStringLiteral("Nunito"));
        bold.setWeight(QFont::ExtraBold);
        // QFontInfo describes the font actually chosen, while QFont only repeats the request. A
        // missing extra bold face would show up here as another family or weight.
        QCOMPARE(QFontInfo(bold).family(), QStringLiteral("Nunito"));
        QCOMPARE(QFontInfo(bold).weight(), int(QFont::ExtraBold));
        // Stored as they are, so that they are read in place rather than inflated into copies.
        const QDir fonts(QStringLiteral(":/fonts"));
        // The exact count also guards the loop below, which would pass without checking anything
        // if the folder were empty.
        QCOMPARE(fonts.entryList(QDir::Files).size(), 7);
        for (const QString &file : fonts.entryList(QDir::Files)) {
            QCOMPARE(QResource(fonts.filePath(file)).compressionAlgorithm(), QResource::NoCompression);
        }
    }

    void aFailedMigrationStopsStartUpBeforeAnyScreen()
    {
        Host host;
        auto order = std::make_shared<QStringList>();
        shell::Application application(host.context(), m_config, recordingSteps(order, true));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(application.start()));
        // The gate handlers are absent from the list, which shows that nothing after the failed
        // migration was run.
        QCOMPARE(*order,
                 QStringList({QStringLiteral("http client scope"), QStringLiteral("secure storage migration")}));
        QVERIFY(application.rootItem() == nullptr);
        QVERIFY(!host.window.isVisible());
    }

    void startUpRunsInOrderAndOpensTheFixedWindow()
    {
        Host host;
        auto order = std::make_shared<QStringList>();
        shell::Application application(host.context(), m_config, recordingSteps(order));
        await(application.start());

        QCOMPARE(*order, QStringList({QStringLiteral("http client scope"), QStringLiteral("secure storage migration"),
                                      QStringLiteral("gate handlers")}));
        QCOMPARE(application.graph().read<ui::AppThemeMode>().value(), ui::ThemeMode::Dark);

        QQuickItem *root = application.rootItem();
        QVERIFY(root);
        QCOMPARE(root->objectName(), QStringLiteral("appRoot"));
        // The splash screen can appear some time after start() has returned, so it is polled for
        // and not checked once.
        QTRY_VERIFY(findItem(root, QStringLiteral("splashScreen")) != nullptr);

        QTRY_VERIFY(host.window.isVisible());
        QCOMPARE(host.window.title(), QStringLiteral("Zembrel VPN"));
        QCOMPARE(host.window.size(), QSize(1000, 700));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(host.window.minimumSize(), QSize(1000, 700));
        QCOMPARE(host.window.maximumSize(), QSize(1000, 700));
        QVERIFY(!host.window.flags().testFlag(Qt::WindowMaximizeButtonHint));
    }

    // The screen host is read after start() has returned: a host that cannot be read still
    // ends start-up, saying why.
    void aScreenHostThatCannotBeReadEndsStartUp()
    {
        Host host;
        UrlRedirect missingHost(QStringLiteral("/ScreenHost.qml"), QUrl(QStringLiteral("qrc:/missing/ScreenHost.qml")));
        // The redirect has to be in place before start(), because the engine asks its interceptors
        // while it loads the files.
        host.qmlEngine.addUrlInterceptor(&missingHost);
        shell::Application application(host.context(), m_config, recordingSteps(std::make_shared<QStringList>()));
        // The spy is connected before start() so that the signal is counted however early it
        // comes.
        QSignalSpy failures(&application, &shell::Application::startFailed);
        // The engine's warning about the missing file is expected. QTest also fails the test if no
        // such message arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ScreenHost.qml")));
        await(application.start());
        // start() itself succeeds and the splash screen is there. The failure is reported
        // afterwards through the signal, which is why it is polled for.
        QVERIFY(findItem(application.rootItem(), QStringLiteral("splashScreen")));
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.first().first().toString(), QStringLiteral("the screens could not be loaded"));
        // The engine keeps only a pointer to the interceptor, and missingHost is destroyed before
        // host, so it has to be taken out first.
        host.qmlEngine.removeUrlInterceptor(&missingHost);
    }

    void closingTheWindowIsReportedNotCarriedOut()
    {
        Host host;
        shell::Application application(host.context(), m_config, recordingSteps(std::make_shared<QStringList>()));
        await(application.start());
        QTRY_VERIFY(host.window.isVisible());
        QSignalSpy closeRequests(&application, &shell::Application::closeRequested);

        // close() returns false when the window refuses the close event. The window stays open and
        // the request arrives as a signal instead.
        QVERIFY(!host.window.close());
        QTRY_COMPARE(closeRequests.count(), 1);
        QVERIFY(host.window.isVisible());
    }

    // The window stays hidden only if both the argument and the preference are set. With either
    // one alone it opens as usual.
    void startingInTheTrayWaitsHiddenOnlyForAnAutoConnect_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("autoConnect");
        QTest::addColumn<bool>("startsInTray");
        const QStringList atLogin{QStringLiteral("--start-in-tray")};
        QTest::newRow("at login with auto-connect") << atLogin << true << true;
        QTest::newRow("at login without auto-connect") << atLogin << false << false;
        QTest::newRow("by hand with auto-connect") << QStringList() << true << false;
    }

    void startingInTheTrayWaitsHiddenOnlyForAnAutoConnect()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, autoConnect);
        QFETCH(bool, startsInTray);
        storage::PreferencesStore *preferences = await(storage::PreferencesStore::open());
        // The preference is stored before the Application is created, so that start-up finds the
        // value of this row.
        await(preferences->setBool(QLatin1String(storage::keys::kAutoConnect), autoConnect));

        Host host;
        shell::Application application(host.context(arguments), m_config,
                                       recordingSteps(std::make_shared<QStringList>()));
        await(application.start());
        QCOMPARE(application.startsInTray(), startsInTray);
        if (startsInTray) {
            // That something does not happen cannot be polled for, so the test gives a late show()
            // 300 ms to come before it checks.
            QTest::qWait(300);
            QVERIFY(!host.window.isVisible());
            // Everything else is prepared: the first screen runs behind the hidden window.
            QCOMPARE(host.window.size(), QSize(1000, 700));
            QTRY_VERIFY(findItem(application.rootItem(), QStringLiteral("splashScreen")) != nullptr);
        } else {
            QTRY_VERIFY(host.window.isVisible());
        }
        // The profile is shared by all rows and tests, so the preference is put back for whatever
        // runs next.
        await(preferences->setBool(QLatin1String(storage::keys::kAutoConnect), false));
    }

private:
    QTemporaryDir m_profile;
    core::AppConfig m_config;
};

// Windows and fonts need a full GUI application, unlike tests that only compare values.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
