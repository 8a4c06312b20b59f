/*
 * Loads the application's root QML in a UiHarness and checks that what is drawn follows the C++
 * services behind it. A test builds its own harness, takes the Navigator or NoticeService from
 * that harness's graph, drives it, then finds QML items by objectName and compares them. Changes
 * reach the items through the event loop, so checks that depend on a change poll with the QTRY
 * macros, and plain checks follow once a polled one has passed. The class has no members, so
 * nothing carries over from one test to the next.
 */
#include "app/ui/app_theme.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/platform_brightness.h"
#include "app/ui/routes.h"
#include "support/accessible_driver.h"
#include "support/ui_harness.h"

#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using uitest::UiHarness;

namespace {
// Null both while the stack does not exist and while it has no current item, so it can be polled
// before the stack is built.
QQuickItem *currentScreen(UiHarness &ui)
{
    QQuickItem *stack = ui.find(QStringLiteral("screenStack"));
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}
// Needs an existing stack: the tests call it after a non-null currentScreen() or a true "ready"
// property.
int stackDepth(UiHarness &ui) { return ui.find(QStringLiteral("screenStack"))->property("depth").toInt(); }
} // namespace

class AppRootTest final : public QObject {
    Q_OBJECT
private slots:
    void theScreenStackMirrorsTheNavigator()
    {
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        auto &navigator = ui.graph.read<ui::Navigator>();
        const QString splash = QLatin1String(ui::routes::kSplash);

        navigator.replaceAll(splash);
        QTRY_VERIFY(currentScreen(ui) != nullptr);
        // Kept to be compared by address: the same route is used throughout, so an object name
        // could not tell one instance from another.
        QQuickItem *first = currentScreen(ui);
        QCOMPARE(first->objectName(), QStringLiteral("splashScreen"));
        [[maybe_unused]] auto pushed = navigator.push(splash);
        QTRY_COMPARE(stackDepth(ui), 2);
        QVERIFY(currentScreen(ui) != first);
        navigator.pop();
        QTRY_COMPARE(stackDepth(ui), 1);
        // Popping must uncover the very item that was there before, not a newly built splash.
        QTRY_COMPARE(currentScreen(ui), first);
        navigator.replace(splash);
        // Replacing a route with itself still builds a new screen. The depth stays 1 because the
        // old entry leaves as the new one comes.
        QTRY_VERIFY(currentScreen(ui) != first);
        QCOMPARE(stackDepth(ui), 1);
        navigator.replaceAll(splash);
        QTRY_COMPARE(stackDepth(ui), 1);
    }

    // The splash is drawn before the screen stack exists. The stack, once read, takes that same
    // splash over (its start-up sequence runs once) with whatever was navigated meanwhile on
    // top, and the splash ends when another screen replaces it.
    void theStackTakesOverTheSplashDrawnBeforeIt_data()
    {
        QTest::addColumn<bool>("pushedMeanwhile");
        QTest::newRow("splash alone") << false;
        QTest::newRow("a screen pushed on it meanwhile") << true;
    }

    void theStackTakesOverTheSplashDrawnBeforeIt()
    {
        QFETCH(bool, pushedMeanwhile);
        UiHarness ui;
        // create() is used here where the other tests call load(), because the checks below need
        // the moment before the stack exists.
        QQuickItem *root = ui.create(QStringLiteral("AppRoot.qml"));
        QVERIFY(root);
        auto &navigator = ui.graph.read<ui::Navigator>();
        navigator.replaceAll(QLatin1String(ui::routes::kSplash));
        // A QPointer turns null when its object is deleted, which is how the end of this test sees
        // the splash go.
        const QPointer<QQuickItem> splash = ui.find(QStringLiteral("splashScreen"));
        QVERIFY2(splash, "the splash is drawn at once");
        QVERIFY(!ui.find(QStringLiteral("screenStack")));
        if (pushedMeanwhile) {
            // Pushed while there is no stack yet, so this entry has to be kept until the stack is
            // built: the expected depth is then 2, not 1.
            [[maybe_unused]] auto pushed = navigator.push(QLatin1String(ui::routes::kSignIn));
        }

        QTRY_VERIFY(root->property("ready").toBool());
        QQuickItem *stack = ui.find(QStringLiteral("screenStack"));
        QCOMPARE(stackDepth(ui), pushedMeanwhile ? 2 : 1);
        // A stack is busy while a transition runs, so taking the splash over must not animate.
        QCOMPARE(stack->property("busy").toBool(), false);
        QCOMPARE(currentScreen(ui)->objectName(), QLatin1String(pushedMeanwhile ? "signInScreen" : "splashScreen"));
        QQuickItem *bottom = nullptr;
        // Index 0 is the bottom entry. Comparing it with the pointer taken earlier proves that the
        // splash was moved in, not created a second time.
        QVERIFY(QMetaObject::invokeMethod(stack, "get", Q_RETURN_ARG(QQuickItem *, bottom), Q_ARG(int, 0)));
        QCOMPARE(bottom, splash.data());

        navigator.replaceAll(QLatin1String(ui::routes::kSignIn));
        // Leaving the stack is not enough: the splash object itself must be deleted.
        QTRY_VERIFY(!splash);
        QTRY_COMPARE(currentScreen(ui)->objectName(), QStringLiteral("signInScreen"));
        QCOMPARE(stackDepth(ui), 1);
    }

    void theNoticeCardShowsAndClosesTheCurrentNotice()
    {
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        auto &notices = ui.graph.read<ui::NoticeService>();
        // The card is built for the first notice.
        QVERIFY(!ui.find(QStringLiteral("noticeCard")));

        // The text goes in with an "Exception: " prefix. The card drops the prefix from the
        // message and gets its title, "Server Unavailable", from the kind of failure.
        notices.showErrorNotice(
            QStringLiteral("Exception: This server is not available. Please choose another server."));
        QTRY_VERIFY(ui.find(QStringLiteral("noticeCard")));
        QQuickItem *card = ui.find(QStringLiteral("noticeCard"));
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(UiHarness::accessibleRole(card), QAccessible::AlertMessage);
        QCOMPARE(UiHarness::accessibleName(card), QStringLiteral("Server Unavailable"));
        QCOMPARE(ui.find(QStringLiteral("noticeMessage"))->property("text").toString(),
                 QStringLiteral("This server is not available. Please choose another server."));

        // Spoken without moving the focus; the same notice again is spoken again.
        QQuickItem *announcer = ui.find(QStringLiteral("noticeAnnouncer"));
        QVERIFY(announcer);
        QCOMPARE(UiHarness::accessibleRole(announcer), QAccessible::AlertMessage);
        QCOMPARE(UiHarness::accessibleName(announcer),
                 QStringLiteral("Server Unavailable: This server is not available. Please choose another server."));
        // The string form of the signal is needed because messageChanged belongs to the QML item
        // and is not declared by QQuickItem.
        QSignalSpy spoken(announcer, SIGNAL(messageChanged()));
        notices.showErrorNotice(
            QStringLiteral("Exception: This server is not available. Please choose another server."));
        QTRY_COMPARE(spoken.count(), 2); // cleared, then the message: a change a screen reader hears
        QCOMPARE(UiHarness::accessibleName(announcer),
                 QStringLiteral("Server Unavailable: This server is not available. Please choose another server."));

        QQuickItem *close = ui.find(QStringLiteral("noticeClose"));
        QCOMPARE(UiHarness::accessibleName(close), QStringLiteral("Close notice"));
        QCOMPARE(UiHarness::accessibleRole(close), QAccessible::Button);
        ui.click(close);
        QTRY_VERIFY(!card->isVisible());
        QVERIFY(!notices.noticeVisible());

        // Kept once built: the next notice shows in the same card, and is spoken.
        notices.showErrorNotice(QStringLiteral("Exception: Please check your internet connection"));
        QTRY_VERIFY(card->isVisible());
        // The same address means the card was reused and not rebuilt.
        QCOMPARE(ui.find(QStringLiteral("noticeCard")), card);
        // The expected text is put together from what the card shows, title, colon and message, so
        // this check does not fix the wording of the second notice.
        QTRY_COMPARE(UiHarness::accessibleName(announcer),
                     UiHarness::accessibleName(card) + QStringLiteral(": ")
                         + ui.find(QStringLiteral("noticeMessage"))->property("text").toString());

        // A screen reader's press closes it as the click did.
        const testsupport::AccessibleDriver reader(&ui.window);
        QVERIFY(reader.press(QAccessible::Button, QStringLiteral("Close notice")));
        QTRY_VERIFY(!card->isVisible());
        QVERIFY(!notices.noticeVisible());
    }

    void theMessageBarShowsShortTexts()
    {
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        ui.graph.read<ui::NoticeService>().showMessage(QStringLiteral("Please select a server first"));
        // Unlike the notice card, the bar is there as soon as the root is loaded, so only its
        // visibility is waited for.
        QQuickItem *bar = ui.find(QStringLiteral("messageBar"));
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(UiHarness::accessibleName(bar), QStringLiteral("Please select a server first"));
        QCOMPARE(UiHarness::accessibleName(ui.find(QStringLiteral("messageAnnouncer"))),
                 QStringLiteral("Please select a server first"));
    }

    // Failures are red, what went through is green, anything else neutral.
    void theMessageBarSaysHowItWent_data()
    {
        // 0 stands for a failure and 1 for a success; the test picks the service call from it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        // The harness shows the light theme.
        ui::AppThemeMode lightMode(ui::ThemeMode::Light);
        ui::PlatformBrightness brightness;
        // Needed only while the rows are built: each row keeps its own QColor.
        const ui::AppTheme light(lightMode, brightness);
        QTest::newRow("failure") << 0 << light.error();
        QTest::newRow("success") << 1 << QColor(0x2E, 0x7D, 0x32);
    }

    void theMessageBarSaysHowItWent()
    {
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        UiHarness ui;
        QVERIFY(ui.load(QStringLiteral("AppRoot.qml")));
        auto &notices = ui.graph.read<ui::NoticeService>();
        if (kind == 0) {
            // The second argument marks the message as a failure, which gives the bar the theme's
            // error colour.
            notices.showMessage(QStringLiteral("Please fill in all fields"), true);
        } else {
            notices.showSuccessMessage(QStringLiteral("Sent"), std::chrono::seconds(4));
        }
        QQuickItem *bar = ui.find(QStringLiteral("messageBar"));
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->property("color").value<QColor>(), colour);
    }
};

// Supplies main(). The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(AppRootTest)
#include "tst_app_root.moc"
