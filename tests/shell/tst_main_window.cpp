/*
 * Drives MainWindowViewModel with a VPN state and a logout held by the test. Session hands both
 * over as the view model's dependencies, so a change to its state runs the view model's error
 * listener, and the outcome is read from the NoticeService of the same StateGraph. The graph also
 * keeps the selected page, which lets a second view model pick up where a destroyed one stopped.
 * Each test declares graph, session and view model in that order, because the view model uses the
 * other two and has to be destroyed first.
 */
#include "app/core/state_graph.h"
#include "app/shell/main_window_view_model.h"
#include "app/shell/selected_page.h"
#include "app/ui/notice_service.h"
#include "engine/async.h"

#include <QSignalSpy>
#include <QTest>

using shell::MainWindowViewModel;

namespace {

// A VPN state reduced to its error message and one other field that changes on its own.
struct VpnSnapshot {
    std::optional<QString> error;
    int stage = 0;
    friend bool operator==(const VpnSnapshot &, const VpnSnapshot &) = default;
};

// The VPN state and the logout as the window sees them.
struct Session {
    core::StateHolder<VpnSnapshot> vpn;
    int logouts = 0;

    void setError(std::optional<QString> error)
    {
        vpn.update([&error](VpnSnapshot &state) { state.error = error; });
    }

    // Both lambdas hold `this`, so the Session must stay at its address and outlive every view
    // model made from it.
    MainWindowViewModel::Dependencies make()
    {
        return MainWindowViewModel::Dependencies{
            .listenToVpnErrors =
                [this](QObject *context, MainWindowViewModel::ErrorListener listener) {
                    // Passes on the error before and after each change. When only `stage` moves
                    // the two are equal, and it is up to the receiver to tell a new error from an
                    // unchanged one.
                    vpn.listen(context, [listener](const VpnSnapshot &previous, const VpnSnapshot &next) {
                        listener(previous.error, next.error);
                    });
                },
            .logout = [this]() -> QCoro::Task<> {
                ++logouts;
                // The call is counted before this wait, which keeps the logout unfinished long
                // enough for a second request to arrive during the first.
                co_await engine::sleep(std::chrono::milliseconds(50));
            },
        };
    }
};

} // namespace

class MainWindowTest final : public QObject {
    Q_OBJECT
private slots:
    void eachNewVpnErrorIsShownOnce()
    {
        core::StateGraph graph;
        Session session;
        MainWindowViewModel viewModel(graph, session.make());
        auto &notices = graph.read<ui::NoticeService>();
        QSignalSpy shown(&notices, &ui::NoticeService::noticeShown);

        // The title is chosen from the text, and the leading "Exception: " is dropped from the
        // message.
        session.setError(QStringLiteral("Exception: Connection timed out. Please try again."));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Connection Problem"));
        QCOMPARE(notices.noticeMessage(), QStringLiteral("Connection timed out. Please try again."));

        session.setError(std::nullopt);
        session.setError(QStringLiteral("")); // empty: nothing
        QCOMPARE(shown.count(), 1);
        session.setError(QStringLiteral("This server is not available. Please choose another server."));
        QCOMPARE(shown.count(), 2);
        QCOMPARE(notices.noticeTitle(), QStringLiteral("Server Unavailable"));
    }

    void theSameMessageTwiceInARowShowsOneNotice()
    {
        core::StateGraph graph;
        Session session;
        MainWindowViewModel viewModel(graph, session.make());
        QSignalSpy shown(&graph.read<ui::NoticeService>(), &ui::NoticeService::noticeShown);
        session.setError(QStringLiteral("Server unreachable"));
        // The next state keeps the message while another field changes.
        session.vpn.update([](VpnSnapshot &state) { ++state.stage; });
        QCOMPARE(shown.count(), 1);
        // The count goes from 1 to 2 only because the text differs; the `stage` change before it
        // added nothing.
        session.setError(QStringLiteral("Could not reach the server"));
        QCOMPARE(shown.count(), 2);
    }

    void pagesAreSelectedAppWide()
    {
        core::StateGraph graph;
        Session session;
        {
            MainWindowViewModel viewModel(graph, session.make());
            QCOMPARE(viewModel.selectedPage(), MainWindowViewModel::Home);
            QSignalSpy changed(&viewModel, &MainWindowViewModel::selectedPageChanged);
            viewModel.selectPage(MainWindowViewModel::Settings);
            // The unknown value is ignored: the page stays Settings and the signal count stays at
            // 1 for the two calls.
            viewModel.selectPage(static_cast<MainWindowViewModel::Page>(7)); // no such page
            QCOMPARE(viewModel.selectedPage(), MainWindowViewModel::Settings);
            QCOMPARE(changed.count(), 1);
        }
        // A rebuilt window opens on the page the user left.
        MainWindowViewModel rebuilt(graph, session.make());
        // The first view model died with the inner block, so Settings can only have come from the
        // graph.
        QCOMPARE(rebuilt.selectedPage(), MainWindowViewModel::Settings);
        QCOMPARE(graph.read<shell::SelectedPage>().value(), shell::MainPage::Settings);
    }

    void logoutRunsOnceAtATime()
    {
        core::StateGraph graph;
        Session session;
        MainWindowViewModel viewModel(graph, session.make());
        viewModel.logout();
        // The logout has already started when the call returns, with no event loop turn needed in
        // between.
        QVERIFY(viewModel.loggingOut());
        viewModel.logout();
        QTRY_VERIFY(!viewModel.loggingOut());
        // The second request came while the first was still waiting and was dropped, not queued.
        QCOMPARE(session.logouts, 1);
    }

    void theFooterNamesTheVersion()
    {
        core::StateGraph graph;
        Session session;
        const MainWindowViewModel viewModel(graph, session.make());
        QCOMPARE(viewModel.footerText(), QStringLiteral("Zembrel VPN v1.2.7"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
