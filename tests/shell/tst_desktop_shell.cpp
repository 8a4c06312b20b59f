/*
 * Checks when the desktop shell hides its window to the tray, brings it back, minimises it or
 * quits, and that quitting stops the tunnel first. Most tests run the shell in this process
 * through DesktopFixture: they set a connection state on its vpn, close the window or use the
 * tray, then compare the window, the X server's view of it, the tray icon and the recorded tunnel
 * events. The last three start a harness program instead and read its output, because they watch a
 * whole process end. The tests share one cache folder and one fake system tray, which has to be
 * running before a fixture expects a tray; a test that removes it puts it back.
 */
#include "desktop_fixture.h"
#include "x11_desktop.h"

#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/channels/window_manager_channel.h"
#include "runner/runner_host.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using desktoptest::DesktopFixture;
using testsupport::await;

namespace {

// The window state by which an X11 window asks to be left out of the taskbar.
const QString kSkipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
// The path of the harness program, supplied by the build as a string literal.
const QString kHarness = QStringLiteral(ZEMBREL_DESKTOP_HARNESS);

// What the window facility itself says through its channel.
bool channelSays(DesktopFixture &fixture, QLatin1StringView operation)
{
    // Waits for the channel's reply, so the answer is the facility's own record. The tests set it
    // beside what Qt and the X server report.
    engine::Channel *channel = fixture.plugins.channel(QLatin1String(engine::channels::kWindowManager));
    return await(channel->invoke(operation)).toBool();
}

// Asks the X server and not Qt, so it shows whether the request really reached the window.
bool isOutOfTaskbar(DesktopFixture &fixture)
{
    return desktoptest::x11WindowFacts(fixture.window.winId()).netWmStates.contains(kSkipTaskbar);
}

// False both when there is no icon yet and when there is one that is hidden.
bool trayIconShown(const DesktopFixture &fixture) { return fixture.trayIcon() && fixture.trayIcon()->isVisible(); }

// The harness process under the test's X server, with its output collected line by line.
class HarnessProcess final {
public:
    // Returns without waiting for the program to come up; the tests wait for its "ready" line. Its
    // error output goes straight to the test's own, so only standard output is collected.
    explicit HarnessProcess(const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(kHarness, arguments);
    }
    // A failed check leaves the test early with the harness still running. It is killed here, with
    // up to two seconds for it to go, so that no process outlives its test.
    ~HarnessProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    HarnessProcess(const HarnessProcess &) = delete;
    HarnessProcess &operator=(const HarnessProcess &) = delete;

    // The newline ends the command. The bytes leave when the event loop runs, which the polling
    // checks after it provide.
    void send(const QByteArray &command) { m_process.write(command + '\n'); }

    // Adds what has arrived since the last call and splits the whole output again, so a line that
    // came in two pieces is whole the next time: "rea" and then "dy" give "ready".
    [[nodiscard]] QStringList lines()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Matches a whole line, not a part of one.
    [[nodiscard]] bool hasSaid(const QString &line) { return lines().contains(line); }
    // Also true of a process that failed to start, so the tests wait for "ready" before they rely
    // on it.
    [[nodiscard]] bool hasEnded() const { return m_process.state() == QProcess::NotRunning; }
    // Means something only once hasEnded() is true.
    [[nodiscard]] int exitCode() const { return m_process.exitCode(); }
    [[nodiscard]] QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QProcess m_process;
    QString m_output;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot ending in _data supplies the
// rows for the one it is named after.
class DesktopShellTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        m_tray = std::make_unique<desktoptest::FakeSystemTray>();
        QVERIFY2(m_tray->isRunning(), "the test's X server did not give the tray selection");
        // Qt learns of the new tray through X events, so this has to be polled.
        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    }

    void theProductIconIsPackaged()
    {
        // The window's icon in the runner, drawn as SVG.
        const QIcon windowIcon(QLatin1String(runner::kProductIcon));
        QVERIFY(!windowIcon.isNull());
        QCOMPARE(windowIcon.pixmap(QSize(48, 48)).size(), QSize(48, 48));
        // The tray icon in the module: the Windows icon rendered from it, every usual size.
        QImageReader tray(QStringLiteral(":/assets/tray_icon.ico"));
        // Reads the format name first, then steps through the images, because one .ico file holds
        // several sizes.
        QCOMPARE(tray.format(), QByteArray("ico"));
        QList<int> sizes;
        for (int i = 0; i < tray.imageCount(); ++i) {
            QVERIFY(tray.jumpToImage(i));
            sizes.append(tray.read().width());
        }
        // The order of the images inside the file does not matter, only which sizes are there.
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, QList<int>({16, 24, 32, 48, 64, 256}));
    }

    void startSetsUpTheTrayWithoutShowingIt()
    {
        DesktopFixture fixture(options());
        fixture.start();
        QTRY_VERIFY(fixture.tray->isInitialized());

        // Closing is intercepted from the start. The close tests rely on this: window.close()
        // returns false and the shell decides what happens.
        QVERIFY(channelSays(fixture, engine::channels::window_manager::kIsPreventClose));
        QVERIFY(!trayIconShown(fixture));
        // With no connection the tooltip is the bare product name.
        QCOMPARE(fixture.trayIcon()->toolTip(), QStringLiteral("Zembrel VPN"));
        // The icon file is extracted into the per-user cache folder.
        const QString iconFile = m_cache.filePath(QStringLiteral("zembrel_tray_icon.ico"));
        QCOMPARE(fixture.tray->iconPath().value_or(QString()), iconFile);
        QVERIFY(QFileInfo(iconFile).size() > 0);
        // A file that exists but cannot be decoded as an icon would list no sizes.
        QVERIFY(!QIcon(iconFile).availableSizes().isEmpty());
    }

    // The window's first focus hides the tray before the first frame; that must not set the tray
    // up there and then, which writes its icon file.
    void hidingAnIconNeverShownSetsNothingUp()
    {
        // A folder of its own, because the shared one may already hold the icon file and this test
        // needs to see that none is written.
        QTemporaryDir cache;
        DesktopFixture::Options settings = options();
        settings.cacheDir = cache.path();
        DesktopFixture fixture(settings);

        testsupport::await(fixture.tray->setTrayVisible(false));
        QVERIFY(!fixture.tray->isInitialized());
        QVERIFY(QDir(cache.path()).isEmpty());

        // Showing is what sets the tray up. After that, hiding acts on a real icon.
        testsupport::await(fixture.tray->setTrayVisible(true));
        QVERIFY(fixture.tray->isInitialized());
        QTRY_VERIFY(trayIconShown(fixture));
        testsupport::await(fixture.tray->setTrayVisible(false));
        QTRY_VERIFY(!trayIconShown(fixture));
    }

    void closeWhileConnectedHidesToTheTray()
    {
        DesktopFixture fixture(options());
        startConnected(fixture);

        // The close itself is refused and the hiding follows later, so the checks below poll.
        QVERIFY(!fixture.window.close());

        QTRY_VERIFY(!fixture.window.isVisible());
        // Two views of the same fact: isVisible() is Qt's, mapped is the X server's.
        QTRY_VERIFY(!desktoptest::x11WindowFacts(fixture.window.winId()).mapped);
        QVERIFY(isOutOfTaskbar(fixture));
        QVERIFY(channelSays(fixture, engine::channels::window_manager::kIsSkipTaskbar));
        QVERIFY(!channelSays(fixture, engine::channels::window_manager::kIsVisible));
        QTRY_VERIFY(trayIconShown(fixture));
        QCOMPARE(fixture.trayIcon()->toolTip(), QStringLiteral("Zembrel VPN — connected"));
        QStringList menu;
        for (const QAction *entry : fixture.trayIcon()->contextMenu()->actions()) {
            // Flattens the menu to one string per entry, name=text or "-" for a separator, so a
            // single comparison covers order, names and labels.
            menu.append(entry->isSeparator() ? QStringLiteral("-")
                                             : entry->objectName() + QLatin1Char('=') + entry->text());
        }
        QCOMPARE(menu, QStringList({QStringLiteral("open=Open Zembrel VPN"), QStringLiteral("-"),
                                    QStringLiteral("quit=Quit")}));
        // Hiding must leave the tunnel alone and must not begin a quit.
        QVERIFY(fixture.vpn->events().isEmpty());
        QVERIFY(!fixture.shell->isQuitting());
    }

    void theWindowComesBackFromTheTray_data()
    {
        // Names the way back: a click on the icon, the menu's "open" entry, or the loss of the
        // connection with no action by the person.
        QTest::addColumn<QString>("how");
        QTest::newRow("tray icon clicked") << QStringLiteral("click");
        QTest::newRow("menu entry open") << QStringLiteral("open");
        QTest::newRow("connection dropped") << QStringLiteral("drop");
    }

    void theWindowComesBackFromTheTray()
    {
        QFETCH(QString, how);
        DesktopFixture fixture(options());
        startConnected(fixture);
        QVERIFY(!fixture.window.close());
        // The window has to be in the tray first, or its return would prove nothing.
        QTRY_VERIFY(trayIconShown(fixture));

        if (how == QLatin1String("click")) {
            QVERIFY(fixture.clickTrayIcon());
        } else if (how == QLatin1String("open")) {
            QVERIFY(fixture.pickTrayMenuEntry(QStringLiteral("open")));
        } else {
            fixture.vpn->setStatus(vpn::VpnStatus::disconnected);
        }

        QTRY_VERIFY(fixture.window.isVisible());
        QTRY_VERIFY(desktoptest::x11WindowFacts(fixture.window.winId()).mapped);
        QVERIFY(!isOutOfTaskbar(fixture));
        QVERIFY(!channelSays(fixture, engine::channels::window_manager::kIsSkipTaskbar));
        QTRY_VERIFY(!trayIconShown(fixture));
        // Bringing the window back never touches the tunnel.
        QVERIFY(fixture.vpn->events().isEmpty());
    }

    void aReconnectKeepsTheWindowInTheTray()
    {
        DesktopFixture fixture(options());
        startConnected(fixture);
        // A view carries a location, a bare status does not: that is the difference between
        // "connected to Paris" and plain "connected" in the tooltip.
        fixture.vpn->setView(connectionIn(vpn::VpnStatus::connected));
        QVERIFY(!fixture.window.close());
        QTRY_VERIFY(trayIconShown(fixture));
        QTRY_COMPARE(fixture.trayIcon()->toolTip(), QStringLiteral("Zembrel VPN — connected to Paris"));

        // The tunnel went silent: it is brought back while the window stays in the tray.
        fixture.vpn->setView(connectionIn(vpn::VpnStatus::connecting, true));
        QTRY_COMPARE(fixture.trayIcon()->toolTip(), QStringLiteral("Zembrel VPN — reconnecting…"));
        // That nothing happens cannot be polled for, so the test gives the shell 300 ms in which
        // it could wrongly show the window.
        QTest::qWait(300);
        QVERIFY(!fixture.window.isVisible());
        QVERIFY(trayIconShown(fixture));
        // Closing is still intercepted, and quitting would still take the tunnel down.
        QVERIFY(channelSays(fixture, engine::channels::window_manager::kIsPreventClose));

        fixture.vpn->setView(connectionIn(vpn::VpnStatus::connected));
        QTRY_COMPARE(fixture.trayIcon()->toolTip(), QStringLiteral("Zembrel VPN — connected to Paris"));
        QVERIFY(!fixture.window.isVisible());

        // A reconnect that gives up ends the connection: the window comes back.
        fixture.vpn->setView(connectionIn(vpn::VpnStatus::connecting, true));
        // Follows the reconnecting view with no event loop in between, so the shell has to cope
        // with two changes in a row.
        fixture.vpn->setView(connectionIn(vpn::VpnStatus::disconnected));
        QTRY_VERIFY(fixture.window.isVisible());
        QTRY_VERIFY(!trayIconShown(fixture));
        QVERIFY(fixture.vpn->events().isEmpty());
    }

    void aConnectionWhileHiddenByOtherMeansShowsTheIcon()
    {
        DesktopFixture fixture(options());
        fixture.start();
        QTRY_VERIFY(fixture.tray->isInitialized());
        // Hidden directly and not by a close, so the shell's own close handling takes no part.
        fixture.window.hide();

        fixture.vpn->setStatus(vpn::VpnStatus::connected);
        QTRY_VERIFY(trayIconShown(fixture));
        QCOMPARE(fixture.trayIcon()->toolTip(), QStringLiteral("Zembrel VPN — connected"));
    }

    void aStartInTheTrayLastsWhileTheExpectedConnectionComes_data()
    {
        // The states are applied in order, and windowShown is what must hold once the waits are
        // over. A connection still on its way keeps the window hidden; one that failed or never
        // began brings it up.
        QTest::addColumn<QList<vpn::VpnStatus>>("statuses");
        QTest::addColumn<bool>("windowShown");
        using enum vpn::VpnStatus;
        QTest::newRow("connects") << QList{disconnected, connecting, connected} << false;
        QTest::newRow("connect fails") << QList{disconnected, connecting, disconnected} << true;
        QTest::newRow("still connecting after the wait") << QList{disconnected, connecting} << false;
        QTest::newRow("no connect within the wait") << QList{disconnected} << true;
    }

    void aStartInTheTrayLastsWhileTheExpectedConnectionComes()
    {
        QFETCH(QList<vpn::VpnStatus>, statuses);
        QFETCH(bool, windowShown);
        DesktopFixture::Options settings = options();
        settings.timings.firstFrameWait = std::chrono::milliseconds(50);
        // Short waits keep the test quick. Even one after the other they take 50 + 300 = 350 ms,
        // so the 600 ms pause below ends after both.
        settings.timings.expectedConnectionWait = std::chrono::milliseconds(300);
        DesktopFixture fixture(settings);
        fixture.startInTray();
        QTRY_VERIFY(fixture.tray->isInitialized());
        for (const vpn::VpnStatus status : statuses) {
            // The states follow one another without a pause, so the last one is in place well
            // before the 300 ms wait runs out.
            fixture.vpn->setStatus(status);
        }

        QTest::qWait(600);
        QCOMPARE(fixture.window.isVisible(), windowShown);
        // A connection that is up is reachable from the tray.
        QCOMPARE(trayIconShown(fixture), statuses.last() == vpn::VpnStatus::connected);
        QVERIFY(!fixture.shell->isQuitting());
    }

    void aScreenThatNeedsThePersonEndsTheStartInTheTray()
    {
        DesktopFixture::Options settings = options();
        settings.timings.firstFrameWait = std::chrono::milliseconds(50);
        DesktopFixture fixture(settings);
        fixture.startInTray();
        QTRY_VERIFY(fixture.tray->isInitialized());
        QVERIFY(!fixture.window.isVisible());

        // Ends the start in the tray at once. The wait for a connection is left at its default
        // here, unlike in the test above.
        fixture.shell->connectionNoLongerExpected();
        QTRY_VERIFY(fixture.window.isVisible());
        // A connection that comes later is the ordinary kind: closing the window hides it then.
        fixture.vpn->setStatus(vpn::VpnStatus::connecting);
        // An attempt that fails after the window has come up must not hide it again.
        fixture.vpn->setStatus(vpn::VpnStatus::disconnected);
        QTest::qWait(100);
        QVERIFY(fixture.window.isVisible());
    }

    void closeWhileNotConnectedQuits_data()
    {
        // An empty optional means that no state has been reported, which is not the same as
        // disconnected.
        QTest::addColumn<std::optional<vpn::VpnStatus>>("status");
        QTest::addColumn<bool>("disconnects");
        QTest::newRow("no state yet") << std::optional<vpn::VpnStatus>() << false;
        QTest::newRow("disconnected") << std::optional(vpn::VpnStatus::disconnected) << false;
        QTest::newRow("error") << std::optional(vpn::VpnStatus::error) << false;
        // An attempt under way does not keep the app in the tray, but it has to be taken down
        // before the app ends.
        QTest::newRow("connecting") << std::optional(vpn::VpnStatus::connecting) << true;
    }

    void closeWhileNotConnectedQuits()
    {
        QFETCH(std::optional<vpn::VpnStatus>, status);
        QFETCH(bool, disconnects);
        DesktopFixture fixture(options());
        fixture.start();
        QTRY_VERIFY(fixture.tray->isInitialized());
        fixture.vpn->setStatus(status);

        // False here too: a quit also begins with a refused close, and the shell ends the window
        // itself afterwards.
        QVERIFY(!fixture.window.close());

        QTRY_VERIFY(fixture.shell->isQuitting());
        // Destroying the window is what ends the app.
        QTRY_VERIFY(!fixture.window.isVisible());
        // By now interception is off, so nothing holds the window back.
        QVERIFY(!channelSays(fixture, engine::channels::window_manager::kIsPreventClose));
        const QStringList expected =
            disconnects ? QStringList({QStringLiteral("disconnect started"), QStringLiteral("tunnel stopped")})
                        : QStringList();
        // Compares the full list, so the order counts and a disconnect that was not needed would
        // fail as well.
        QCOMPARE(fixture.vpn->events(), expected);
        QVERIFY(!trayIconShown(fixture));
    }

    void withoutATrayCloseWhileConnectedKeepsTheWindowReachable()
    {
        // Destroying the fake tray gives up the tray selection. Qt notices a little later, so the
        // fixture is built only after that has been seen.
        m_tray.reset();
        QTRY_VERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        DesktopFixture fixture(options());
        startConnected(fixture);

        QVERIFY(!fixture.window.close());

        // A window hidden with no tray icon could not be reached again. Minimised, it keeps its
        // place in the taskbar.
        QTRY_COMPARE(fixture.window.windowState(), Qt::WindowMinimized);
        QVERIFY(!fixture.shell->isQuitting());
        QVERIFY(!isOutOfTaskbar(fixture));
        QVERIFY(fixture.vpn->events().isEmpty());

        // Later tests expect a tray, so it is put back and waited for.
        m_tray = std::make_unique<desktoptest::FakeSystemTray>();
        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    }

    void withoutATrayAStartInTheTrayShowsTheWindow()
    {
        m_tray.reset();
        QTRY_VERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        DesktopFixture::Options settings = options();
        // The window comes up only after the start has found no tray to stay in; the short wait
        // for the first frame keeps that quick.
        settings.timings.firstFrameWait = std::chrono::milliseconds(50);
        DesktopFixture fixture(settings);
        fixture.startInTray();

        QTRY_VERIFY(fixture.window.isVisible());
        QVERIFY(!fixture.shell->isQuitting());

        m_tray = std::make_unique<desktoptest::FakeSystemTray>();
        QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    }

    // The process itself: these run the shell in a process of its own.
    void closeWhileDisconnectedEndsTheProcess()
    {
        // Started without --connected, so closing the window has no tunnel to stop and should
        // simply end the program.
        HarnessProcess harness(harnessArguments());
        QTRY_VERIFY(harness.hasSaid(QStringLiteral("ready")));
        harness.send("close");
        QTRY_VERIFY_WITH_TIMEOUT(harness.hasEnded(), 5000);
        QCOMPARE(harness.exitStatus(), QProcess::NormalExit);
        QCOMPARE(harness.exitCode(), 0);
        QVERIFY(!harness.lines().contains(QStringLiteral("disconnect started")));
    }

    void quitFromTheTrayStopsTheTunnelFirst()
    {
        HarnessProcess harness(harnessArguments({QStringLiteral("--connected")}));
        QTRY_VERIFY(harness.hasSaid(QStringLiteral("ready")));
        harness.send("close");
        // "hidden" shows that the close went to the tray, so the quit below starts from there.
        QTRY_VERIFY(harness.hasSaid(QStringLiteral("hidden")));
        QVERIFY(!harness.hasEnded());

        harness.send("tray quit");
        QTRY_VERIFY_WITH_TIMEOUT(harness.hasEnded(), 5000);
        QCOMPARE(harness.exitCode(), 0);
        const QStringList lines = harness.lines();
        // indexOf() gives -1 for a line that is not there. With "disconnect started" missing, the
        // first comparison could still pass, as 0 > -1, so the second check asks for that line by
        // itself.
        const qsizetype stopped = lines.indexOf(QStringLiteral("tunnel stopped"));
        QVERIFY2(stopped > lines.indexOf(QStringLiteral("disconnect started")), qPrintable(lines.join(u',')));
        QVERIFY2(lines.indexOf(QStringLiteral("disconnect started")) >= 0, qPrintable(lines.join(u',')));
        // The tunnel was down before the app ended.
        QVERIFY2(lines.indexOf(QStringLiteral("event loop ended")) > stopped, qPrintable(lines.join(u',')));
    }

    void aHangingStopDoesNotKeepTheProcessAlive()
    {
        // The harness is told to give up on the stop after this long. The test then expects the
        // end between 750 ms, the limit less 50 ms of tolerance, and 3800 ms, the limit plus 3000.
        constexpr int kLimitMs = 800;
        HarnessProcess harness(harnessArguments({QStringLiteral("--connected"), QStringLiteral("--stop-hangs"),
                                                 QStringLiteral("--quit-limit-ms=%1").arg(kLimitMs)}));
        QTRY_VERIFY(harness.hasSaid(QStringLiteral("ready")));
        harness.send("close");
        QTRY_VERIFY(harness.hasSaid(QStringLiteral("hidden")));

        QElapsedTimer quitting;
        // Started before the command is sent, so the measured time covers the whole quit.
        quitting.start();
        harness.send("tray quit");
        QTRY_VERIFY_WITH_TIMEOUT(harness.hasEnded(), kLimitMs + 3000);
        QCOMPARE(harness.exitCode(), 0);
        // It waited for the stop up to the limit, and not for ever.
        QVERIFY2(quitting.elapsed() >= kLimitMs - 50, qPrintable(QString::number(quitting.elapsed())));
        const QStringList lines = harness.lines();
        // The stop was begun but did not finish, which shows that the limit ended the process.
        QVERIFY(lines.contains(QStringLiteral("disconnect started")));
        QVERIFY(!lines.contains(QStringLiteral("tunnel stopped")));
    }

private:
    // Returns a new set each time, so a test can change its timings or cache folder without
    // affecting the others.
    DesktopFixture::Options options() const
    {
        return DesktopFixture::Options{.cacheDir = m_cache.path(), .vpn = {}, .timings = {}};
    }

    // Takes the list by value and adds the shared cache folder to the caller's own arguments.
    QStringList harnessArguments(QStringList extra = {}) const
    {
        extra.append(QStringLiteral("--cache-dir=%1").arg(m_cache.path()));
        return extra;
    }

    // The location is Paris in each state, so the tooltip tests can look for it by name.
    static shell::ConnectionView connectionIn(vpn::VpnStatus status, bool reconnecting = false)
    {
        return shell::ConnectionView{.status = status,
                                     .isReconnecting = reconnecting,
                                     .isBlocking = false,
                                     .location = QStringLiteral("Paris"),
                                     .errorMessage = std::nullopt};
    }

    static void startConnected(DesktopFixture &fixture)
    {
        // Set before start(), so the shell finds a connection already up when it begins.
        fixture.vpn->setStatus(vpn::VpnStatus::connected);
        fixture.start();
        QTRY_VERIFY(fixture.tray->isInitialized());
        QTRY_VERIFY(fixture.window.isVisible());
    }

    // Removed from disk with the test object. The fixtures and the harness processes both extract
    // the tray icon into it.
    QTemporaryDir m_cache;
    // Held by pointer so that a test can take the tray away and bring it back.
    std::unique_ptr<desktoptest::FakeSystemTray> m_tray;
};

// Written out instead of using QTEST_MAIN, because the X server has to be in place before
// QApplication connects to a display.
int main(int argc, char **argv)
{
    desktoptest::reexecUnderXvfb(argc, argv);
    QApplication application(argc, argv);
    // The tests hide and close windows all the time. By default Qt would quit the application when
    // the last one closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // Declared after the application, so the fake tray it owns is destroyed while the application
    // still exists.
    DesktopShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_shell.moc"
