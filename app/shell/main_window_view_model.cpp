/*
 * Links the main window to the state graph. The selected page lives in SelectedPage, which the
 * methods here read and write, and the constructor's listener turns its changes into a signal. VPN
 * errors become notices, and logout runs as a detached task guarded by a flag. Error listening and
 * logout arrive through Dependencies, so a caller can supply its own.
 */
#include "app/shell/main_window_view_model.h"

#include "app/account/session_service.h"
#include "app/core/app_config.h"
#include "app/core/detached_task.h"
#include "app/core/followed_container.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/shell/selected_page.h"
#include "app/ui/notice_service.h"
#include "app/ui/qml_graph.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_state.h"

namespace shell {

namespace {

QCoro::Task<> logoutThrough(QPointer<account::SessionService> session)
{
    if (session) {
        co_await session->logout();
    }
}

} // namespace

MainWindowViewModel::MainWindowViewModel(QObject *parent)
    : MainWindowViewModel(ui::QmlGraph::graph(), graphDependencies(ui::QmlGraph::graph()), parent)
{
}

MainWindowViewModel::MainWindowViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_graph(graph), m_dependencies(std::move(dependencies))
{
    graph.read<SelectedPage>().state().listen(this, [this](MainPage, MainPage) { emit selectedPageChanged(); });
    m_dependencies.listenToVpnErrors(this, [this](const std::optional<QString> &previous,
                                                  const std::optional<QString> &next) { onVpnError(previous, next); });
}

MainWindowViewModel::Dependencies MainWindowViewModel::graphDependencies(core::StateGraph &graph)
{
    // Both lambdas keep this pointer, so the graph must outlive the returned Dependencies.
    core::StateGraph *graphPointer = &graph;
    return Dependencies{
        .listenToVpnErrors =
            [graphPointer](QObject *context, ErrorListener listener) {
                core::followState<vpn::VpnController>(
                    *graphPointer, context,
                    [listener](const std::optional<vpn::VpnState> &previous, const std::optional<vpn::VpnState> &next) {
                        listener(previous ? previous->errorMessage : std::nullopt,
                                 next ? next->errorMessage : std::nullopt);
                    });
            },
        .logout = [graphPointer] { return logoutThrough(&graphPointer->read<account::SessionService>()); },
    };
}

MainWindowViewModel::Page MainWindowViewModel::selectedPage() const
{
    // The casts here and in selectPage go by number, so Page and MainPage must keep equal values
    // for the same page.
    return static_cast<Page>(m_graph.read<SelectedPage>().value());
}

void MainWindowViewModel::selectPage(Page page)
{
    switch (page) {
    case Home:
    case MyAccount:
    case Settings:
        m_graph.read<SelectedPage>().select(static_cast<MainPage>(page));
        return;
    }
}

QString MainWindowViewModel::footerText() const
{
    return QStringLiteral("Zembrel VPN v") + m_graph.config().appVersion;
}

void MainWindowViewModel::onVpnError(const std::optional<QString> &previous, const std::optional<QString> &next)
{
    // State changes that carry the same error text along show it once; after a state without an
    // error, the same text is shown again.
    if (next && !next->isEmpty() && next != previous) {
        m_graph.read<ui::NoticeService>().showErrorNotice(*next);
    }
}

void MainWindowViewModel::logout()
{
    if (m_loggingOut) {
        return;
    }
    // Set before the task starts: a QCoro task runs at once until it first suspends, so a logout
    // that finishes immediately would otherwise have its reset overwritten.
    m_loggingOut = true;
    emit loggingOutChanged();
    core::startDetached(runLogout(QPointer<MainWindowViewModel>(this)), QStringLiteral("Logout"));
}

QCoro::Task<> MainWindowViewModel::runLogout(QPointer<MainWindowViewModel> self)
{
    // Copied into the coroutine, because the view model may be destroyed while the logout is
    // pending. `self` must still be set on entry.
    const auto logout = self->m_dependencies.logout;
    try {
        co_await logout();
    } catch (...) {
        // Catching here lets the flag be reset after a failure too, so logout can be tried again.
        logSink(QStringLiteral("Logout failed: ") + core::loggableErrorText(std::current_exception()));
    }
    if (self) {
        self->m_loggingOut = false;
        emit self->loggingOutChanged();
    }
}

} // namespace shell
