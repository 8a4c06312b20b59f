// AuthState records are spelled with only the fields each case is about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "app/account/sign_in_view_model.h"
#include "app/core/state_graph.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/routes.h"
#include "engine/async.h"

#include <QTest>

using account::AuthFlow;
using account::AuthState;
using account::SignInViewModel;

namespace {

// The authentication state and what the screen asked of the other subsystems.
struct Account {
    // make() hands out a reference to this holder, so a set() in a test reaches the view model
    // directly and plays the backend's answer.
    core::StateHolder<AuthState> state;
    QStringList calls;
    // Read when the reload starts, not when make() runs. After its sleep the fake touches no
    // capture, so the view model that owns the lambda may be gone by then.
    std::chrono::milliseconds reloadTime{0};

    // Each lambda captures this, so the Account must stay at its address and outlive the view
    // model built from the result.
    SignInViewModel::Dependencies make()
    {
        return SignInViewModel::Dependencies{
            .authState = [this]() -> const core::StateHolder<AuthState> & { return state; },
            .login = [this](QString email, QString password) -> QCoro::Task<> {
                calls.append("login " + email + " / " + password);
                // The fake login enters the loading state at once and never leaves it. Busy
                // therefore holds until the test sets the next state.
                state.set(AuthState{.isLoading = true, .authFlow = AuthFlow::Login});
                co_return;
            },
            .signInWithGoogle = [this]() -> QCoro::Task<> {
                calls.append("google");
                state.set(AuthState{.isLoading = true, .authFlow = AuthFlow::Login});
                co_return;
            },
            .reloadServers = [this]() -> QCoro::Task<> {
                calls.append("servers reloaded");
                co_await engine::sleep(reloadTime);
            },
            .refreshProfile = [this] { calls.append("profile refresh"); },
        };
    }
};

// Tests declare the view model after the Screen, so it is destroyed first, while the graph and the
// account it refers to still exist.
struct Screen {
    core::StateGraph graph;
    Account account;

    // Starts the stack at depth 1 with the sign-in route, which is the baseline the depth and
    // route checks compare with.
    Screen() { navigator().replaceAll(QLatin1String(ui::routes::kSignIn)); }
    ui::Navigator &navigator() { return graph.read<ui::Navigator>(); }
    ui::NoticeService &notices() { return graph.read<ui::NoticeService>(); }
    std::unique_ptr<SignInViewModel> open() { return std::make_unique<SignInViewModel>(graph, account.make()); }
};

} // namespace

class SignInTest final : public QObject {
    Q_OBJECT
private slots:
    // The second login and the Google call arrive while the first login is loading, so only one
    // entry may be recorded. The password is trimmed like the email: " secret\t" is sent as
    // "secret".
    void loginSendsTrimmedFieldsOnce()
    {
        Screen screen;
        auto viewModel = screen.open();
        viewModel->setEmail(QStringLiteral("  ada@example.com "));
        viewModel->setPassword(QStringLiteral(" secret\t"));
        viewModel->login();
        QVERIFY(viewModel->busy());
        viewModel->login();
        viewModel->continueWithGoogle();
        QCOMPARE(screen.account.calls, QStringList{"login ada@example.com / secret"});
    }

    void anErrorClearsBusyAndShowsTheCleanedText()
    {
        Screen screen;
        auto viewModel = screen.open();
        viewModel->login();
        // This state is no longer loading and carries an error of the Login flow. The notice drops
        // the brackets and the comma but keeps the words and their spacing.
        screen.account.state.set(
            AuthState{.authFlow = AuthFlow::Login, .error = QStringLiteral("[Invalid credentials, try again]")});
        QVERIFY(!viewModel->busy());
        QCOMPARE(screen.notices().noticeTitle(), QStringLiteral("Error"));
        QCOMPARE(screen.notices().noticeIcon(), QStringLiteral("error_outline"));
        QCOMPARE(screen.notices().noticeMessage(), QStringLiteral("Invalid credentials try again"));
        QCOMPARE(screen.notices().noticeAccent(), QColor(0xF4, 0x43, 0x36));
    }

    // The Signup flow differs from the one this screen listens to, so its error must raise no
    // notice here.
    void errorsOfOtherFlowsAreNotShownHere()
    {
        Screen screen;
        auto viewModel = screen.open();
        screen.account.state.set(AuthState{.authFlow = AuthFlow::Signup, .error = QStringLiteral("Email taken")});
        QVERIFY(!screen.notices().noticeVisible());
    }

    void aCancelledGoogleSignInClearsBusyQuietly()
    {
        Screen screen;
        auto viewModel = screen.open();
        viewModel->continueWithGoogle();
        QVERIFY(viewModel->busy());
        // Not loading, not authenticated and without an error: this is how a cancelled sign-in
        // looks to the view model, and it must not be mistaken for a failure.
        screen.account.state.set(AuthState{.authFlow = AuthFlow::Login});
        QVERIFY(!viewModel->busy());
        QVERIFY(!screen.notices().noticeVisible());
        QCOMPARE(screen.account.calls, QStringList{"google"});
    }

    void signedInTheCatalogueReloadsBeforeTheMainWindow()
    {
        Screen screen;
        // The delay leaves a window in which the test can see that navigation waits for the
        // reload.
        screen.account.reloadTime = std::chrono::milliseconds(100);
        auto viewModel = screen.open();
        // Pushes a second sign-in page, so the stack is two deep. The final depth of 1 then proves
        // that the main window replaced the whole stack, not just the top page.
        [[maybe_unused]] auto resetScreen =
            screen.navigator().push(QLatin1String(ui::routes::kSignIn), {{"compact", true}});
        viewModel->login();
        screen.account.state.set(AuthState{
            .isAuthenticated = true, .authFlow = AuthFlow::Login, .token = QStringLiteral("t"), .email = "a@b.c"});
        // A repeated authenticated state must not open the window twice.
        screen.account.state.set(AuthState{.isAuthenticated = true, .authFlow = AuthFlow::Login, .token = "t"});
        // No event loop has run since the states were set, so the 100 ms reload is still pending
        // and the route must be unchanged.
        QCOMPARE(screen.navigator().currentRoute(), QStringLiteral("signIn"));

        QTRY_COMPARE(screen.navigator().currentRoute(), QStringLiteral("main"));
        QCOMPARE(screen.navigator().depth(), 1); // no way back to sign-in
        // The form was left empty, which gives "login  / ". A single reload entry shows that the
        // second authenticated state started nothing.
        QCOMPARE(screen.account.calls, (QStringList{"login  / ", "servers reloaded", "profile refresh"}));
    }

    void aScreenGoneDuringTheReloadOpensNothing()
    {
        Screen screen;
        screen.account.reloadTime = std::chrono::milliseconds(100);
        auto viewModel = screen.open();
        viewModel->login();
        screen.account.state.set(AuthState{.isAuthenticated = true, .authFlow = AuthFlow::Login, .token = "t"});
        // Destroys the view model while its reload sleeps. The 250 ms wait outlasts the 100 ms
        // sleep, so a continuation that still ran would show up as a profile refresh or a new
        // route.
        viewModel.reset();
        QTest::qWait(250);
        QCOMPARE(screen.navigator().currentRoute(), QStringLiteral("signIn"));
        QCOMPARE(screen.account.calls, (QStringList{"login  / ", "servers reloaded"}));
    }

    // Busy follows the account's state, whichever screen started the sign-in, and keeps the
    // links shut; only the screen that started it takes the user into the app.
    void anotherScreensSignInShowsBusyButOpensNothingHere()
    {
        Screen screen;
        auto viewModel = screen.open();
        // The state is set directly, without a login() on this view model, so the sign-in belongs
        // to someone else.
        screen.account.state.set(AuthState{.isLoading = true, .authFlow = AuthFlow::Login});
        QVERIFY(viewModel->busy());
        viewModel->login();
        viewModel->continueWithGoogle();
        viewModel->openSignUp();
        // The depth is still 1, so openSignUp() was ignored while busy, and the empty call list at
        // the end covers both sign-in buttons.
        QCOMPARE(screen.navigator().depth(), 1);

        screen.account.state.set(AuthState{.isAuthenticated = true, .authFlow = AuthFlow::Login, .token = "t"});
        QVERIFY(!viewModel->busy());
        // The reload time is zero here, so 100 ms is ample for a wrongly started completion to
        // leave a trace.
        QTest::qWait(100);
        QCOMPARE(screen.navigator().currentRoute(), QStringLiteral("signIn"));
        QVERIFY(screen.account.calls.isEmpty());
    }

    void theEyeTogglesAndLinksKeepTheLayout_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("wide") << false;
        QTest::newRow("compact") << true;
    }

    void theEyeTogglesAndLinksKeepTheLayout()
    {
        QFETCH(bool, compact);
        Screen screen;
        auto viewModel = screen.open();
        viewModel->setCompact(compact);
        QVERIFY(viewModel->hidePassword());
        viewModel->togglePasswordVisibility();
        QVERIFY(!viewModel->hidePassword());
        viewModel->setRememberMe(true);
        QVERIFY(viewModel->rememberMe());

        // The link's outcome depends on whether the sign-up route has a screen URL: with one, the
        // page opens and receives the layout as an argument; without one, the stack must stay as
        // it was.
        const bool hasSignUp = !ui::routes::screenUrl(QLatin1String(ui::routes::kSignUp)).isEmpty();
        viewModel->openSignUp();
        if (hasSignUp) {
            QCOMPARE(screen.navigator().currentRoute(), QStringLiteral("signUp"));
            QCOMPARE(screen.navigator().stack().last().arguments.value("compact").toBool(), compact);
        } else {
            QCOMPARE(screen.navigator().depth(), 1);
        }
    }
};

QTEST_MAIN(SignInTest)
#include "tst_sign_in.moc"
