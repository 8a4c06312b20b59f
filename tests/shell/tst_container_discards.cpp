// Screens stay bound while the state graph discards the containers behind them: sign-out drops
// every signed-in container and the next sign-in builds them again, and a catalogue reload drops
// the catalogue's containers in the middle of a load. A screen never touches a discarded
// container (the sanitizer build turns that into a failure) and shows the fresh one's state.
#include "app/account/devices_card_view_model.h"
#include "app/account/profile_view_model.h"
#include "app/account/session_service.h"
#include "app/locations/location_list_model.h"
#include "app/locations/locations_panel_view_model.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/settings/feedback_view_model.h"
#include "app/vpn/home_view_model.h"
#include "support/backend_fixture.h"
#include "support/catalogue_json.h"
#include "support/screen_fixture.h"
#include "support/test_support.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using devbackend::CannedResponse;
using screentest::AppWindow;

namespace {

constexpr int kRounds = 3;
const QString kDemoEmail = QStringLiteral("demo@zembrelvpn.test");

// Reads every property of every view-model under `root`, as the screen's bindings do when they
// re-evaluate: a view-model that still reaches a discarded container fails here.
void readEveryViewModelProperty(QObject *root)
{
    const QList<QObject *> objects = root->findChildren<QObject *>();
    for (QObject *object : objects) {
        const QMetaObject *meta = object->metaObject();
        if (!QByteArray(meta->className()).endsWith("ViewModel")) {
            continue;
        }
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            static_cast<void>(meta->property(i).read(object));
        }
    }
}

template<typename ViewModel>
ViewModel *viewModelIn(QObject *screen)
{
    return screen->findChild<ViewModel *>();
}

bool showsALocation(const vpn::HomeViewModel &home)
{
    const vpn::HomeViewModel::Pill pill = home.pillKind();
    return pill == vpn::HomeViewModel::Pill::Fastest || pill == vpn::HomeViewModel::Pill::Location;
}

} // namespace

class ContainerDiscardsTest final : public QObject {
    Q_OBJECT

    // One screen file created beside the root application and kept bound for the whole test,
    // whatever the navigator shows.
    [[nodiscard]] std::unique_ptr<QQuickItem> bind(AppWindow &app, const QString &file)
    {
        QQmlComponent component(&app.ui.engine, QUrl(QStringLiteral("qrc:/qt/qml/Zembrel/App/") + file));
        std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem *>(component.create()));
        if (!screen) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        screen->setParentItem(app.ui.window.contentItem());
        screen->setSize(app.ui.window.size());
        return screen;
    }

    static void signOut(AppWindow &app)
    {
        testsupport::await(app.ui.graph.read<account::SessionService>().logout(std::nullopt));
        // The discarded containers are deleted once control is back in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_profile.isValid());
        m_config = screentest::useLocalSettings(m_profile.path(), m_backend);
    }

    void cleanup() { m_backend.server().clearScenario(); }

    void signOutAndSignInAgainWhileAScreenIsBound_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *file :
             {"MainWindow.qml", "HomeScreen.qml", "LocationsPanel.qml", "ProfileScreen.qml", "SettingsScreen.qml",
              "FeedbackScreen.qml", "UpdateScreen.qml", "SignInScreen.qml", "SignUpScreen.qml",
              "ResetPasswordScreen.qml", "ConsentScreen.qml", "SplashScreen.qml"}) {
            QTest::newRow(file) << QString::fromLatin1(file);
        }
    }

    void signOutAndSignInAgainWhileAScreenIsBound()
    {
        QFETCH(QString, file);
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        QVERIFY(app.signInDemoUser());
        const std::unique_ptr<QQuickItem> screen = bind(app, file);
        QVERIFY(screen);

        for (int round = 1; round <= kRounds; ++round) {
            if (auto *profile = viewModelIn<account::ProfileViewModel>(screen.get())) {
                profile->screenShown();
                QTRY_COMPARE(profile->email(), kDemoEmail);
            }
            auto *feedback = viewModelIn<settings::FeedbackViewModel>(screen.get());
            if (feedback) {
                feedback->setSubject(QStringLiteral("Round %1").arg(round));
            }

            signOut(app);
            readEveryViewModelProperty(screen.get());
            if (auto *profile = viewModelIn<account::ProfileViewModel>(screen.get())) {
                QTRY_VERIFY2(profile->email() != kDemoEmail, "the signed-out user is still shown");
            }
            if (feedback) {
                // The fresh form, not the one typed into before the sign-out.
                QTRY_COMPARE(feedback->subject(), QString());
            }

            QVERIFY2(app.signInDemoUser(), qPrintable(QStringLiteral("sign-in of round %1").arg(round)));
            readEveryViewModelProperty(screen.get());
            if (auto *home = viewModelIn<vpn::HomeViewModel>(screen.get())) {
                QTRY_VERIFY2(showsALocation(*home), "the home screen never showed the new catalogue");
            }
            if (auto *panel = viewModelIn<locations::LocationsPanelViewModel>(screen.get())) {
                QTRY_VERIFY2(panel->locations()->rowCount() > 0, "the panel never showed the new catalogue");
            }
            if (auto *devices = viewModelIn<account::DevicesCardViewModel>(screen.get())) {
                devices->refresh();
                QTRY_VERIFY2(!devices->rows().isEmpty(), "the devices card never showed the new list");
            }
            readEveryViewModelProperty(screen.get());
        }
    }

    // A catalogue reload discards the catalogue's containers whatever they are doing; the bound
    // home page then shows the fresh container's catalogue, never the one the old load brought.
    void catalogueDiscardDuringALoadWhileTheHomePageIsBound()
    {
        AppWindow app(m_profile.path(), m_config);
        QVERIFY(app.loaded);
        QVERIFY(app.signInDemoUser());
        const std::unique_ptr<QQuickItem> screen = bind(app, QStringLiteral("HomePage.qml"));
        QVERIFY(screen);
        auto *home = viewModelIn<vpn::HomeViewModel>(screen.get());
        auto *panel = viewModelIn<locations::LocationsPanelViewModel>(screen.get());
        QVERIFY(home && panel);
        QTRY_VERIFY(panel->locations()->rowCount() > 0);

        for (int round = 1; round <= kRounds; ++round) {
            const QString name = QStringLiteral("Round %1").arg(round);
            CannedResponse slow = CannedResponse::json(
                200, testcatalogue::catalogueJson({{round, name, {{round * 10, name, QStringLiteral("127.0.0.10")}}}}));
            slow.delay = 300ms;
            m_backend.server().pin("GET", "/api/servers", slow);
            m_backend.server().pin("GET", "/api/dedicated/servers",
                                   CannedResponse::json(200, testcatalogue::catalogueJson({}, true)));
            m_backend.server().clearRequests();

            servers::homeProvider(app.ui.graph).requestServerRefresh();
            QTRY_VERIFY(!m_backend.server().requests("GET", "/api/servers").empty());
            app.ui.graph.discard<servers::HomeController, servers::HomeRepository>();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            readEveryViewModelProperty(screen.get());

            const auto firstRow = [panel] {
                return panel->locations()->data(panel->locations()->index(0), locations::LocationListModel::NameRole);
            };
            QTRY_COMPARE_WITH_TIMEOUT(firstRow(), QVariant(name), 5000);
            QCOMPARE(panel->locations()->rowCount(), 1);
            // The abandoned load's request and the fresh container's own, nothing more.
            QCOMPARE(m_backend.server().requests("GET", "/api/servers").size(), 2u);
            QTRY_VERIFY(showsALocation(*home));
            readEveryViewModelProperty(screen.get());
        }
    }

private:
    QTemporaryDir m_profile;
    core::AppConfig m_config;
    testsupport::BackendFixture m_backend;
};

QTEST_MAIN(ContainerDiscardsTest)
#include "tst_container_discards.moc"
