// AuthState records are spelled with only the fields each case is about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "app/account/password_strength.h"
#include "app/account/reset_password_view_model.h"
#include "app/account/sign_up_view_model.h"
#include "app/core/state_graph.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/routes.h"

#include <QTest>

using account::AuthFlow;
using account::AuthState;
using account::PasswordStrength;
using account::ResetPasswordViewModel;
using account::SignUpViewModel;

namespace {

// The authentication state and what the screens asked of the account subsystem.
struct Account {
    core::StateHolder<AuthState> state;
    QStringList calls;

    // Mirrors a reset that clears the outcome but leaves the flow, token and loading flag alone.
    // The call is recorded first, so tests can count resets as well as see their effect on the
    // state.
    void resetMessages()
    {
        calls.append("reset messages");
        state.update([](AuthState &s) {
            s.isAuthenticated = false;
            s.error.reset();
            s.message.reset();
        });
    }

    // These fakes only record and leave the state untouched, so each test sets the state it needs
    // by itself. Opening the main window is recorded too instead of navigating, which lets one
    // list check the order of the whole completion.
    SignUpViewModel::Dependencies signUp()
    {
        return SignUpViewModel::Dependencies{
            .authState = [this]() -> const core::StateHolder<AuthState> & { return state; },
            .signup = [this](QString email, QString name, QString password) -> QCoro::Task<> {
                calls.append("signup " + email + " / " + name + " / " + password);
                co_return;
            },
            .signInWithGoogle = [this]() -> QCoro::Task<> {
                calls.append("google");
                co_return;
            },
            .resetMessages = [this] { resetMessages(); },
            .completion =
                {
                    .reloadServers = [this]() -> QCoro::Task<> {
                        calls.append("servers reloaded");
                        co_return;
                    },
                    .refreshProfile = [this] { calls.append("profile refresh"); },
                    .openMainWindow = [this] { calls.append("main window"); },
                },
        };
    }

    // The reset screen sends one kind of request. Its answer, like the others, comes from the
    // state that a test sets.
    ResetPasswordViewModel::Dependencies reset()
    {
        return ResetPasswordViewModel::Dependencies{
            .authState = [this]() -> const core::StateHolder<AuthState> & { return state; },
            .forgotPassword = [this](QString email) -> QCoro::Task<> {
                calls.append("forgot " + email);
                co_return;
            },
        };
    }
};

struct Screens {
    core::StateGraph graph;
    Account account;

    // Puts the tested screen on top of sign-in, giving depth 2. Closing it must then lead to
    // sign-in at depth 1, while replacing it keeps the depth at 2.
    explicit Screens(const char *route)
    {
        navigator().replaceAll(QLatin1String(ui::routes::kSignIn));
        [[maybe_unused]] auto closed = navigator().push(QLatin1String(route));
    }
    ui::Navigator &navigator() { return graph.read<ui::Navigator>(); }
    ui::NoticeService &notices() { return graph.read<ui::NoticeService>(); }
};

} // namespace

// QTest stores column values in QVariant, so AuthState must be a known metatype before addColumn
// and QFETCH can use it. The macro specialises a template and has to stand at global scope.
Q_DECLARE_METATYPE(AuthState)

class SignUpAndResetTest final : public QObject {
    Q_OBJECT
private slots:
    // The rows sit on both sides of each limit: 0 characters give no label, 1 to 5 weak, 6 to 9
    // medium and 10 or more strong.
    void strengthFollowsTheLengthInCharacters_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QColor>("colour");
        // An empty password has a transparent colour and not an invalid one, so the comparison of
        // the whole record needs exactly this value.
        const QColor none(Qt::transparent);
        QTest::newRow("empty") << ""
                               << "" << 0.0 << none;
        QTest::newRow("one") << "a"
                             << "Weak Password" << 0.3 << QColor(0xFF, 0x98, 0x00);
        QTest::newRow("five") << "abcde"
                              << "Weak Password" << 0.3 << QColor(0xFF, 0x98, 0x00);
        QTest::newRow("six") << "abcdef"
                             << "Medium Password" << 0.6 << QColor(0xFF, 0xEB, 0x3B);
        QTest::newRow("nine") << "abcdefghi"
                              << "Medium Password" << 0.6 << QColor(0xFF, 0xEB, 0x3B);
        QTest::newRow("ten") << "abcdefghij"
                             << "Strong Password" << 1.0 << QColor(0x41, 0xA4, 0x9A);
        // Five spaces rate like "abcde": the strength is taken from the text as typed, although
        // signing up trims the password. In the next row, counting UTF-16 units would give 12 and
        // the strong label instead of medium.
        QTest::newRow("blanks count") << "     "
                                      << "Weak Password" << 0.3 << QColor(0xFF, 0x98, 0x00);
        // Six characters outside the BMP are twelve UTF-16 units.
        QTest::newRow("emoji") << QString::fromUtf8("😀😀😀😀😀😀") << "Medium Password" << 0.6 << QColor(0xFF, 0xEB, 0x3B);
    }

    void strengthFollowsTheLengthInCharacters()
    {
        QFETCH(QString, password);
        QFETCH(QString, label);
        QFETCH(double, fraction);
        QFETCH(QColor, colour);
        // Compares label, fraction and colour in one go. The view model is then checked against
        // the same label, so the free function and the screen can't drift apart.
        QCOMPARE(account::passwordStrength(password), (PasswordStrength{label, fraction, colour}));

        Screens screens(ui::routes::kSignUp);
        SignUpViewModel viewModel(screens.graph, screens.account.signUp());
        viewModel.setPassword(password);
        QCOMPARE(viewModel.strengthVisible(), !password.isEmpty());
        QCOMPARE(viewModel.strengthLabel(), label);
        // Clearing the field must hide the indicator again, which a check on a fresh view model
        // alone would not show.
        viewModel.setPassword({});
        QVERIFY(!viewModel.strengthVisible());
    }

    // The two layouts word the same refusal differently, so the message is a column.
    void withoutConsentNothingIsSent_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("message");
        QTest::newRow("wide") << false << "Please accept the User Consent Policy";
        QTest::newRow("compact") << true << "Please agree to the User Consent Policy to continue";
    }

    void withoutConsentNothingIsSent()
    {
        QFETCH(bool, compact);
        QFETCH(QString, message);
        Screens screens(ui::routes::kSignUp);
        SignUpViewModel viewModel(screens.graph, screens.account.signUp());
        viewModel.setCompact(compact);
        // Consent has not been ticked yet, so the request stops at the notice and the call list
        // stays empty. The other fields are empty as well, yet the consent message is the one
        // shown.
        viewModel.signUp();
        QVERIFY(screens.account.calls.isEmpty());
        QCOMPARE(screens.notices().noticeTitle(), QStringLiteral("Error"));
        QCOMPARE(screens.notices().noticeIcon(), QStringLiteral("error_outline"));
        QCOMPARE(screens.notices().noticeMessage(), message);

        viewModel.setUserName(QStringLiteral(" Ada "));
        viewModel.setEmail(QStringLiteral(" ada@example.com\t"));
        viewModel.setPassword(QStringLiteral(" secret-1 "));
        // The same view model must work after the refusal: once consent is ticked, the second
        // attempt goes out with all three fields trimmed.
        viewModel.setConsentTicked(true);
        viewModel.signUp();
        QCOMPARE(screens.account.calls, QStringList{"signup ada@example.com / Ada / secret-1"});
    }

    void theConsentDialogListsNineStatements()
    {
        const QStringList statements = SignUpViewModel::consentStatements();
        QCOMPARE(statements.size(), 9);
        // Index 6 is the seventh statement and index 8 the ninth and last. The checks pin the
        // count, the order at these two places and the quotation marks inside the text.
        QVERIFY(statements.at(6).contains(QStringLiteral("\"as-is\"")));
        QVERIFY(statements.at(8).contains(QStringLiteral("management, User Name")));
    }

    void openingClearsEarlierResults()
    {
        Screens screens(ui::routes::kSignUp);
        // The old error is in the state before the view model exists, as when the user comes from
        // a failed login.
        screens.account.state.set(AuthState{.authFlow = AuthFlow::Login, .error = QStringLiteral("old")});
        SignUpViewModel viewModel(screens.graph, screens.account.signUp());
        viewModel.screenShown();
        // Exactly one reset is expected over construction and screenShown() together, so the
        // screen must not clear the state twice.
        QCOMPARE(screens.account.calls, QStringList{"reset messages"});
        QVERIFY(!screens.account.state.value().error);
    }

    // Column resets is the number of resetMessages calls the outcome must cause, and route is
    // where the user ends up. An empty title means that no notice is expected.
    void eachSignUpOutcomeHasItsNotice_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<AuthState>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<int>("resets");
        QTest::addColumn<QString>("route");
        const QColor teal(0x41, 0xA4, 0x9A);
        const QColor red(0xF4, 0x43, 0x36);
        // The message field carries a machine code that selects the notice. With this code the
        // title is no longer "Error" and the accent is teal instead of red.
        QTest::newRow("already registered")
            << false
            << AuthState{.authFlow = AuthFlow::Signup,
                         .error = QStringLiteral("This email is already registered."),
                         .message = QStringLiteral("EMAIL_ALREADY_REGISTERED")}
            << "Account Exists"
            << "This email is already registered. Please use the login screen instead." << teal << 1 << "signUp";
        // The error text "deleted" appears nowhere in the expected notice, so the code alone
        // decides the wording.
        QTest::newRow("deleted account")
            << true
            << AuthState{.authFlow = AuthFlow::Signup,
                         .error = QStringLiteral("deleted"),
                         .message = QStringLiteral("DELETED_ACCOUNT")}
            << "Account Issue"
            << "This email is associated with a deleted account. Please contact support for assistance."
            << QColor(0xFF, 0x98, 0x00) << 1 << "signUp";
        // An error without a known code is shown itself, minus brackets and commas: "[The name, is
        // required]" becomes "The name is required". It causes no reset, so the error stays in the
        // state.
        QTest::newRow("error without brackets and commas")
            << false << AuthState{.authFlow = AuthFlow::Signup, .error = QStringLiteral("[The name, is required]")}
            << "Error"
            << "The name is required" << red << 0 << "signUp";
        // A Login error is not this screen's business. The invalid QColor tells the test to skip
        // the accent check, as no notice is there to have one.
        QTest::newRow("error of another flow")
            << false << AuthState{.authFlow = AuthFlow::Login, .error = QStringLiteral("x")} << ""
            << "" << QColor() << 0 << "signUp";
        // In the wide layout a new account leads to the sign-in screen, although the state already
        // holds a token.
        QTest::newRow("wide success") << false
                                      << AuthState{.isAuthenticated = true,
                                                   .authFlow = AuthFlow::Signup,
                                                   .token = QStringLiteral("t")}
                                      << "Success"
                                      << "Account created successfully. Please login." << teal << 1 << "signIn";
        // The same state in the compact layout keeps the user on the sign-up screen and asks for
        // the email to be verified.
        QTest::newRow("compact success") << true
                                         << AuthState{.isAuthenticated = true,
                                                      .authFlow = AuthFlow::Signup,
                                                      .token = QStringLiteral("t")}
                                         << "Success"
                                         << "Account created successfully verify your email to login" << teal << 1
                                         << "signUp";
    }

    void eachSignUpOutcomeHasItsNotice()
    {
        QFETCH(bool, compact);
        QFETCH(AuthState, state);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QColor, accent);
        QFETCH(int, resets);
        QFETCH(QString, route);
        Screens screens(ui::routes::kSignUp);
        SignUpViewModel viewModel(screens.graph, screens.account.signUp());
        // The layout must be set before the state. The checks follow set() without running the
        // event loop, so the notice, the reset and the navigation all happen inside that call.
        viewModel.setCompact(compact);
        screens.account.state.set(state);

        QCOMPARE(screens.notices().noticeTitle(), title);
        QCOMPARE(screens.notices().noticeMessage(), message);
        if (accent.isValid()) {
            QCOMPARE(screens.notices().noticeAccent(), accent);
        }
        // The reset changes the very state the view model is reacting to. A count of 1 shows that
        // this nested change does not raise the outcome again.
        QCOMPARE(screens.account.calls.count("reset messages"), resets);
        QCOMPARE(screens.navigator().currentRoute(), route);
        if (route == QLatin1String("signIn")) {
            QCOMPARE(screens.navigator().depth(), 2); // the sign-up screen was replaced
            // A missing key yields an invalid QVariant, whose toBool() is false, so an absent
            // argument counts as the wide layout.
            QCOMPARE(screens.navigator().stack().last().arguments.value("compact").toBool(), false);
        }
        // Signing up never enters the app by itself, not even when the state is authenticated.
        QVERIFY(!screens.account.calls.contains("main window"));
    }

    // Despite the name, both layouts are covered: the wide row is the counterexample in which
    // nothing may happen.
    void aGoogleSignInFromTheCompactLayoutOpensTheApp_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("compact") << true;
        QTest::newRow("wide") << false;
    }

    void aGoogleSignInFromTheCompactLayoutOpensTheApp()
    {
        QFETCH(bool, compact);
        Screens screens(ui::routes::kSignUp);
        SignUpViewModel viewModel(screens.graph, screens.account.signUp());
        viewModel.setCompact(compact);
        // In the wide layout this call sends nothing at all: the expected list lacks even
        // "google". The authenticated states that follow must then be ignored, since this screen
        // did not start the sign-in.
        viewModel.continueWithGoogle();
        screens.account.state.set(AuthState{.isAuthenticated = true, .authFlow = AuthFlow::Login, .token = "t"});
        // A second authenticated state with another token must not run the completion again, so
        // each step is expected once.
        screens.account.state.set(AuthState{.isAuthenticated = true, .authFlow = AuthFlow::Login, .token = "u"});
        const QStringList expected =
            compact ? QStringList{"google", "servers reloaded", "profile refresh", "main window"} : QStringList{};
        QTRY_COMPARE(screens.account.calls, expected);
    }

    void theLoginLinkKeepsTheLayout_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("wide") << false;
        QTest::newRow("compact") << true;
    }

    // Covers the login links of both screens, since each has its own view model but must pass the
    // layout on in the same way.
    void theLoginLinkKeepsTheLayout()
    {
        QFETCH(bool, compact);
        Screens screens(ui::routes::kSignUp);
        SignUpViewModel viewModel(screens.graph, screens.account.signUp());
        viewModel.setCompact(compact);
        viewModel.openSignIn();
        QCOMPARE(screens.navigator().currentRoute(), QStringLiteral("signIn"));
        // Still 2, as before the click: the link replaces the sign-up screen and does not stack
        // another page on it.
        QCOMPARE(screens.navigator().depth(), 2);
        QCOMPARE(screens.navigator().stack().last().arguments.value("compact").toBool(), compact);

        // A second fixture with its own graph, so the navigation done above can't influence this
        // half.
        Screens reset(ui::routes::kResetPassword);
        ResetPasswordViewModel resetViewModel(reset.graph, reset.account.reset());
        resetViewModel.setCompact(compact);
        resetViewModel.openSignIn();
        QCOMPARE(reset.navigator().depth(), 2);
        QCOMPARE(reset.navigator().stack().last().arguments.value("compact").toBool(), compact);
    }

    // Blank covers tabs as well as spaces. The third row shows that a real address is trimmed
    // before it is sent.
    void resetSendsOnlyANonBlankEmail_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks") << "  \t " << QStringList{};
        QTest::newRow("trimmed") << " ada@example.com " << QStringList{"forgot ada@example.com"};
    }

    void resetSendsOnlyANonBlankEmail()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        Screens screens(ui::routes::kResetPassword);
        ResetPasswordViewModel viewModel(screens.graph, screens.account.reset());
        viewModel.setEmail(typed);
        viewModel.submit();
        QCOMPARE(screens.account.calls, sent);
        // Either a request or a notice, never both. Null and empty strings compare equal in Qt, so
        // QString() stands for no notice here.
        QCOMPARE(screens.notices().noticeMessage(),
                 sent.isEmpty() ? QStringLiteral("Please enter your email") : QString());
        QCOMPARE(viewModel.email(), typed); // the form stays as it was
    }

    // The rows vary the three fields that matter: which flow the state belongs to, whether it is
    // still loading, and whether it holds an error or a message.
    void resetReportsTheBackendsAnswer_data()
    {
        QTest::addColumn<AuthState>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("error") << AuthState{.authFlow = AuthFlow::ForgotPassword,
                                            .error = QStringLiteral("[No user, with that email]")}
                               << "Error"
                               << "No user with that email";
        // Without an error and no longer loading, the backend's message becomes the success notice
        // word for word.
        QTest::newRow("success") << AuthState{.authFlow = AuthFlow::ForgotPassword,
                                              .message = QStringLiteral("Reset email sent successfully")}
                                 << "Success"
                                 << "Reset email sent successfully";
        // A second request starts with the first one's message still in the state: the success
        // notice waits for the backend's answer.
        QTest::newRow("still sending") << AuthState{.isLoading = true,
                                                    .authFlow = AuthFlow::ForgotPassword,
                                                    .message = QStringLiteral("Reset email sent successfully")}
                                       << ""
                                       << "";
        // An error left by the Signup flow must not surface on the reset screen.
        QTest::newRow("another flow") << AuthState{.authFlow = AuthFlow::Signup, .error = QStringLiteral("x")} << ""
                                      << "";
    }

    void resetReportsTheBackendsAnswer()
    {
        QFETCH(AuthState, state);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Screens screens(ui::routes::kResetPassword);
        ResetPasswordViewModel viewModel(screens.graph, screens.account.reset());
        screens.account.state.set(state);
        QCOMPARE(screens.notices().noticeTitle(), title);
        QCOMPARE(screens.notices().noticeMessage(), message);
        // No outcome leaves the screen, not even success. The user goes back by the arrow or the
        // login link.
        QCOMPARE(screens.navigator().currentRoute(), QStringLiteral("resetPassword"));
    }

    // Closing pops the page and reveals the sign-in screen below it, where the login link would
    // have replaced the page and kept depth 2.
    void theBackArrowClosesTheResetScreen()
    {
        Screens screens(ui::routes::kResetPassword);
        ResetPasswordViewModel viewModel(screens.graph, screens.account.reset());
        viewModel.close();
        QCOMPARE(screens.navigator().currentRoute(), QStringLiteral("signIn"));
        QCOMPARE(screens.navigator().depth(), 1);
    }
};

QTEST_MAIN(SignUpAndResetTest)
#include "tst_sign_up_and_reset.moc"
