/*
 * Drives the sign-up form: setters store what is typed, signUp() and continueWithGoogle() start
 * detached account requests, and their outcome comes back through the auth state listener, not
 * from the calls. The constructor attaches that listener, which hands new states to onAuthState()
 * to pick notices and navigation. Account calls go through the closures in Dependencies, taken
 * from the graph by default or passed in by the caller. Actions and incoming states follow
 * whichever layout m_compact holds at that moment.
 */
#include "app/account/sign_up_view_model.h"

#include "app/account/auth_controller.h"
#include "app/account/sign_in_view_model.h"
#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/settings/consent_terms.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/qml_graph.h"
#include "app/ui/routes.h"

namespace account {

namespace {

// Parameters are taken by value because the coroutine keeps them in its own frame; references
// could dangle once it suspends. If the controller is already gone, the task finishes without
// sending anything.
QCoro::Task<> signupThrough(QPointer<AuthController> auth, QString email, QString name, QString password)
{
    if (auth) {
        co_await auth->signup(std::move(email), std::move(name), std::move(password));
    }
}

} // namespace

SignUpViewModel::SignUpViewModel(QObject *parent)
    : SignUpViewModel(ui::QmlGraph::graph(), graphDependencies(ui::QmlGraph::graph()), parent)
{
}

SignUpViewModel::SignUpViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_graph(graph), m_dependencies(std::move(dependencies))
{
    m_dependencies.authState().listen(this, [this](const AuthState &previous, const AuthState &next) {
        // loadingChanged goes out for every new state, even when isLoading kept its value, so a
        // binding may re-read loading() and find it unchanged.
        Q_UNUSED(previous)
        emit loadingChanged();
        onAuthState(next);
    });
}

SignUpViewModel::Dependencies SignUpViewModel::graphDependencies(core::StateGraph &graph)
{
    // The closures hold a QPointer, which does not keep the controller alive but turns null when
    // it is destroyed.
    QPointer<AuthController> auth(&authProvider(graph));
    return Dependencies{
        .authState = [auth]() -> const core::StateHolder<AuthState> & { return auth->stateHolder(); },
        .signup =
            [auth](QString email, QString name, QString password) {
                // The lambda returns the task of a free coroutine instead of being one itself: a
                // coroutine lambda reads its captures through the closure object, which may be
                // gone by the time it resumes.
                return signupThrough(auth, std::move(email), std::move(name), std::move(password));
            },
        .signInWithGoogle = [auth] { return AuthController::signInWithGoogleThrough(auth); },
        .resetMessages =
            [auth] {
                if (auth) {
                    auth->resetMessages();
                }
            },
        .completion = SignInCompletion::fromGraph(graph),
    };
}

void SignUpViewModel::setUserName(const QString &userName)
{
    // An unchanged value emits nothing, which stops a two-way QML binding from looping. The same
    // guard stands in the other setters.
    if (m_userName != userName) {
        m_userName = userName;
        emit formChanged();
    }
}

void SignUpViewModel::setEmail(const QString &email)
{
    if (m_email != email) {
        m_email = email;
        emit formChanged();
    }
}

void SignUpViewModel::setPassword(const QString &password)
{
    if (m_password != password) {
        m_password = password;
        // The strength must be updated before formChanged, because the strength properties share
        // that signal and are re-read when it fires.
        m_strength = passwordStrength(password);
        emit formChanged();
    }
}

void SignUpViewModel::setConsentTicked(bool ticked)
{
    if (m_consentTicked != ticked) {
        m_consentTicked = ticked;
        emit formChanged();
    }
}

void SignUpViewModel::setCompact(bool compact)
{
    if (m_compact != compact) {
        m_compact = compact;
        emit compactChanged();
    }
}

// Reads the shared auth state, not a flag of this screen, so a request started elsewhere on the
// same controller also counts as loading.
bool SignUpViewModel::loading() const { return m_dependencies.authState().value().isLoading; }

QStringList SignUpViewModel::consentStatements() { return settings::consentTerms(QLatin1StringView(" ")); }

QString SignUpViewModel::missingConsentText() const
{
    return m_compact ? QStringLiteral("Please agree to the User Consent Policy to continue")
                     : QStringLiteral("Please accept the User Consent Policy");
}

void SignUpViewModel::screenShown() { m_dependencies.resetMessages(); }

void SignUpViewModel::togglePasswordVisibility()
{
    m_hidePassword = !m_hidePassword;
    emit formChanged();
}

void SignUpViewModel::signUp()
{
    // One account request at a time: Enter in a field while the request runs sends nothing.
    if (loading()) {
        return;
    }
    // The consent check comes after the loading check, so pressing the button during a running
    // request shows no consent notice either.
    if (!m_consentTicked) {
        m_graph.read<ui::NoticeService>().showNotice(QStringLiteral("error_outline"), QStringLiteral("Error"),
                                                     missingConsentText(), ui::NoticeAccent::ErrorRed);
        return;
    }
    // Trims copies for the request only: a name typed as " Ann " goes out as "Ann" while the form
    // field keeps its spaces. The task is detached, so success or failure is seen later in
    // onAuthState().
    core::startDetached(m_dependencies.signup(m_email.trimmed(), m_userName.trimmed(), m_password.trimmed()),
                        QStringLiteral("Sign-up"));
}

void SignUpViewModel::continueWithGoogle()
{
    // Google sign-in exists only in the compact layout; in the wide one the call does nothing.
    if (!m_compact || loading()) {
        return;
    }
    core::startDetached(m_dependencies.signInWithGoogle(), QStringLiteral("Google sign-in from sign-up"));
}

void SignUpViewModel::openSignIn()
{
    m_graph.read<ui::Navigator>().replace(QLatin1String(ui::routes::kSignIn),
                                          {{QLatin1String(ui::routes::kCompactArgument), m_compact}});
}

// Turns one auth state into at most a few reactions. Notices need the Signup flow, so states of
// other flows pass silently here; entering the main window needs the Login flow.
void SignUpViewModel::onAuthState(const AuthState &next)
{
    // resetMessages() publishes a new state while this one is handled: keep our own copy.
    const AuthState state = next;
    auto &notices = m_graph.read<ui::NoticeService>();
    const bool signup = state.authFlow == AuthFlow::Signup;
    // The two known message codes are tested before the general error, so a state carrying both a
    // code and an error shows just the specific notice.
    if (signup && state.message == QLatin1String("EMAIL_ALREADY_REGISTERED")) {
        notices.showNotice(QStringLiteral("info"), QStringLiteral("Account Exists"),
                           QStringLiteral("This email is already registered. Please use the login screen instead."),
                           ui::NoticeAccent::SuccessTeal, ui::IconStyle::Outlined);
        // Clears the code once it has been shown, so that a later state does not carry it along
        // and raise the same notice again.
        m_dependencies.resetMessages();
    } else if (signup && state.message == QLatin1String("DELETED_ACCOUNT")) {
        notices.showNotice(QStringLiteral("warning"), QStringLiteral("Account Issue"),
                           QStringLiteral("This email is associated with a deleted account. Please contact support "
                                          "for assistance."),
                           ui::NoticeAccent::WarningOrange);
        m_dependencies.resetMessages();
    } else if (signup && state.error) {
        notices.showNotice(QStringLiteral("error_outline"), QStringLiteral("Error"),
                           SignInViewModel::noticeText(*state.error), ui::NoticeAccent::ErrorRed);
    }

    // A separate test, not a further else branch, because success is judged by isAuthenticated and
    // not by the message or error handled above.
    if (signup && state.isAuthenticated) {
        notices.showNotice(QStringLiteral("check_circle"), QStringLiteral("Success"),
                           m_compact ? QStringLiteral("Account created successfully verify your email to login")
                                     : QStringLiteral("Account created successfully. Please login."),
                           ui::NoticeAccent::SuccessTeal, ui::IconStyle::Outlined);
        m_dependencies.resetMessages();
        // After a wide sign-up the user is sent to sign in. The compact layout stays on this
        // screen with the notice, which asks for email verification first.
        if (!m_compact) {
            m_graph.read<ui::Navigator>().replace(QLatin1String(ui::routes::kSignIn),
                                                  {{QLatin1String(ui::routes::kCompactArgument), false}});
            return;
        }
    }

    // A compact sign-up also ends authenticated, but with the Signup flow, so it does not enter
    // the app; a Google sign-in reports Login and does. The flag is raised before the task starts,
    // so another authenticated state cannot start a second entry.
    if (m_compact && state.isAuthenticated && state.authFlow == AuthFlow::Login && !m_enteringMain) {
        m_enteringMain = true;
        core::startDetached(completeSignIn(m_dependencies.completion, QPointer<QObject>(this)),
                            QStringLiteral("Entering the app after Google sign-in"));
    }
}

} // namespace account
