/*
 * Sends password reset requests and turns the answers into notices. submit() checks the form and
 * starts the request as a detached task; the outcome doesn't come back through that task but
 * through the shared AuthState, whose listener calls onAuthState. The loading flag is read from
 * the same state rather than stored here. Navigation and notices go through services looked up in
 * the graph.
 */
#include "app/account/reset_password_view_model.h"

#include "app/account/auth_controller.h"
#include "app/account/sign_in_view_model.h"
#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/qml_graph.h"
#include "app/ui/routes.h"

namespace account {

namespace {

// A free coroutine taking its arguments by value keeps them in its own frame, so they stay valid
// after the closure that called it is gone. When the controller no longer exists, the task
// completes without sending anything.
QCoro::Task<> forgotThrough(QPointer<AuthController> auth, QString email)
{
    if (auth) {
        co_await auth->forgotPassword(std::move(email));
    }
}

} // namespace

ResetPasswordViewModel::ResetPasswordViewModel(QObject *parent)
    : ResetPasswordViewModel(ui::QmlGraph::graph(), graphDependencies(ui::QmlGraph::graph()), parent)
{
}

ResetPasswordViewModel::ResetPasswordViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_graph(graph), m_dependencies(std::move(dependencies))
{
    // loadingChanged is emitted on each state change, even when isLoading kept its value; QML then
    // just reads the property again. It comes before the notice, so bindings on loading are
    // updated first.
    m_dependencies.authState().listen(this, [this](const AuthState &previous, const AuthState &next) {
        Q_UNUSED(previous)
        emit loadingChanged();
        onAuthState(next);
    });
}

ResetPasswordViewModel::Dependencies ResetPasswordViewModel::graphDependencies(core::StateGraph &graph)
{
    QPointer<AuthController> auth(&authProvider(graph));
    return Dependencies{
        .authState = [auth]() -> const core::StateHolder<AuthState> & { return auth->stateHolder(); },
        .forgotPassword = [auth](QString email) { return forgotThrough(auth, std::move(email)); },
    };
}

void ResetPasswordViewModel::setEmail(const QString &email)
{
    // Emitting only on a real change keeps a two-way binding with the text field from notifying
    // itself in circles.
    if (m_email != email) {
        m_email = email;
        emit emailChanged();
    }
}

void ResetPasswordViewModel::setCompact(bool compact)
{
    if (m_compact != compact) {
        m_compact = compact;
        emit compactChanged();
    }
}

bool ResetPasswordViewModel::loading() const { return m_dependencies.authState().value().isLoading; }

void ResetPasswordViewModel::submit()
{
    // One account request at a time: Enter in the field while the request runs sends nothing.
    if (loading()) {
        return;
    }
    // Trimming comes before the empty check, so a field holding three spaces counts as empty and
    // gets the notice instead of a request.
    const QString email = m_email.trimmed();
    if (email.isEmpty()) {
        m_graph.read<ui::NoticeService>().showNotice(QStringLiteral("error_outline"), QStringLiteral("Error"),
                                                     QStringLiteral("Please enter your email"),
                                                     ui::NoticeAccent::ErrorRed);
        return;
    }
    core::startDetached(m_dependencies.forgotPassword(email), QStringLiteral("Password reset request"));
}

void ResetPasswordViewModel::openSignIn()
{
    // replace swaps this screen out instead of stacking on it, and the compact flag travels along
    // so that the layout stays the same.
    m_graph.read<ui::Navigator>().replace(QLatin1String(ui::routes::kSignIn),
                                          {{QLatin1String(ui::routes::kCompactArgument), m_compact}});
}

void ResetPasswordViewModel::close() { m_graph.read<ui::Navigator>().pop(); }

void ResetPasswordViewModel::onAuthState(const AuthState &next)
{
    // The state is shared with the other account operations. Without this test, a failed login
    // would be announced here as the result of a password reset.
    if (next.authFlow != AuthFlow::ForgotPassword) {
        return;
    }
    auto &notices = m_graph.read<ui::NoticeService>();
    if (next.error) {
        notices.showNotice(QStringLiteral("error_outline"), QStringLiteral("Error"),
                           SignInViewModel::noticeText(*next.error), ui::NoticeAccent::ErrorRed);
    }
    // A new request keeps the previous answer's message while it runs: only an answer counts.
    if (next.message && !next.isLoading) {
        notices.showNotice(QStringLiteral("check_circle"), QStringLiteral("Success"), *next.message,
                           ui::NoticeAccent::SuccessTeal, ui::IconStyle::Outlined);
    }
}

} // namespace account
