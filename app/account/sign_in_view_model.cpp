/*
 * Holds the sign-in form and reacts to the shared authentication state. login() and
 * continueWithGoogle() only start a detached task; success or failure arrives later through the
 * AuthState listener in onAuthState. Several sign-in screens can listen to the same state, so
 * m_startedSignIn marks the one that began the attempt and m_enteringMain lets it enter the app
 * just once. The entry itself is left to completeSignIn, which reloads the catalogue before the
 * main window replaces the stack.
 */
#include "app/account/sign_in_view_model.h"

#include "app/account/auth_controller.h"
#include "app/account/sign_in_completion.h"
#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/qml_graph.h"
#include "app/ui/routes.h"

#include <QRegularExpression>

namespace account {

namespace {

QCoro::Task<> loginThrough(QPointer<AuthController> auth, QString email, QString password)
{
    if (auth) {
        co_await auth->login(std::move(email), std::move(password));
    }
}

// Drops the QVariant result of the pushed screen, which this screen has no use for, and leaves a
// plain Task<> to run detached.
QCoro::Task<> awaitClosing(QCoro::Task<QVariant> closed) { co_await std::move(closed); }

} // namespace

SignInViewModel::SignInViewModel(QObject *parent)
    : SignInViewModel(ui::QmlGraph::graph(), graphDependencies(ui::QmlGraph::graph()), parent)
{
}

SignInViewModel::SignInViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_graph(graph), m_dependencies(std::move(dependencies))
{
    // The screen does not reset the authentication state when it opens.
    m_dependencies.authState().listen(
        this, [this](const AuthState &previous, const AuthState &next) { onAuthState(previous, next); });
}

SignInViewModel::Dependencies SignInViewModel::graphDependencies(core::StateGraph &graph)
{
    QPointer<AuthController> auth(&authProvider(graph));
    // Only the reload and refresh steps are taken from here. The step that opens the main window
    // is built in onAuthState, from the graph the view model holds.
    const SignInCompletion completion = SignInCompletion::fromGraph(graph);
    return Dependencies{
        .authState = [auth]() -> const core::StateHolder<AuthState> & { return auth->stateHolder(); },
        .login = [auth](QString email,
                        QString password) { return loginThrough(auth, std::move(email), std::move(password)); },
        .signInWithGoogle = [auth] { return AuthController::signInWithGoogleThrough(auth); },
        .reloadServers = completion.reloadServers,
        .refreshProfile = completion.refreshProfile,
    };
}

void SignInViewModel::setEmail(const QString &email)
{
    if (m_email != email) {
        m_email = email;
        emit formChanged();
    }
}

void SignInViewModel::setPassword(const QString &password)
{
    if (m_password != password) {
        m_password = password;
        emit formChanged();
    }
}

void SignInViewModel::setRememberMe(bool rememberMe)
{
    if (m_rememberMe != rememberMe) {
        m_rememberMe = rememberMe;
        emit formChanged();
    }
}

void SignInViewModel::setCompact(bool compact)
{
    if (m_compact != compact) {
        m_compact = compact;
        emit compactChanged();
    }
}

void SignInViewModel::togglePasswordVisibility()
{
    m_hidePassword = !m_hidePassword;
    emit formChanged();
}

// Read from the shared state, so an operation started on another account screen blocks this one as
// well.
bool SignInViewModel::busy() const { return m_dependencies.authState().value().isLoading; }

void SignInViewModel::login()
{
    if (busy()) {
        return;
    }
    // Set before the task is created: QCoro runs a task at once up to its first suspension, so the
    // listener may already be called during the next statement and has to find the flag in place.
    m_startedSignIn = true;
    core::startDetached(m_dependencies.login(m_email.trimmed(), m_password.trimmed()), QStringLiteral("Sign-in"));
}

void SignInViewModel::continueWithGoogle()
{
    if (busy()) {
        return;
    }
    m_startedSignIn = true;
    core::startDetached(m_dependencies.signInWithGoogle(), QStringLiteral("Google sign-in"));
}

void SignInViewModel::openOnTop(const char *route)
{
    if (busy()) {
        return;
    }
    // Hands the current layout to the new screen, so a compact sign-in opens a compact reset or
    // sign-up screen.
    const QVariantMap layout{{QLatin1String(ui::routes::kCompactArgument), m_compact}};
    core::startDetached(awaitClosing(m_graph.read<ui::Navigator>().push(QLatin1String(route), layout)),
                        QStringLiteral("Opening a screen from sign-in"));
}

void SignInViewModel::openPasswordReset() { openOnTop(ui::routes::kResetPassword); }

void SignInViewModel::openSignUp() { openOnTop(ui::routes::kSignUp); }

QString SignInViewModel::noticeText(const QString &error)
{
    // The expression is compiled once and shared by later calls. Example: "[Invalid email, try
    // again]" becomes "Invalid email try again". The removal works on a copy because
    // QString::remove changes the string in place.
    static const QRegularExpression brackets(QStringLiteral("[\\[\\],]"));
    return QString(error).remove(brackets);
}

void SignInViewModel::onAuthState(const AuthState &previous, const AuthState &next)
{
    if (previous.isLoading != next.isLoading) {
        emit busyChanged();
    }
    // The flow test leaves errors of other operations, such as a password reset, to the screens
    // that report them.
    if (next.error && next.authFlow == AuthFlow::Login) {
        m_graph.read<ui::NoticeService>().showNotice(QStringLiteral("error_outline"), QStringLiteral("Error"),
                                                     noticeText(*next.error), ui::NoticeAccent::ErrorRed);
    }
    // The attempt ended without a session, so this screen gives up its claim. Otherwise, after a
    // failed login here, a later success on another sign-in screen would make this one open the
    // main window too. While isLoading is true the flag is kept.
    if (!next.isLoading && !next.isAuthenticated) {
        m_startedSignIn = false;
    }
    // Other sign-in screens in the stack see the same state; one main window is enough.
    if (next.isAuthenticated && next.authFlow == AuthFlow::Login && m_startedSignIn && !m_enteringMain) {
        // Further authenticated states can arrive while the catalogue is reloading; this flag
        // keeps them from starting a second completion. It isn't cleared again in this class.
        m_enteringMain = true;
        // The lambda captures the graph instead of this, so opening the main window doesn't read a
        // view model that the navigation may be removing.
        core::StateGraph *const graph = &m_graph;
        const SignInCompletion steps{
            .reloadServers = m_dependencies.reloadServers,
            .refreshProfile = m_dependencies.refreshProfile,
            .openMainWindow = [graph] { graph->read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kMain)); },
        };
        // The QPointer lets the completion notice that this screen was destroyed during the reload
        // and stop before navigating.
        core::startDetached(completeSignIn(steps, QPointer<QObject>(this)), QStringLiteral("Entering the app"));
    }
}

} // namespace account
