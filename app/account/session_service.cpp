/*
 * Carries out the sign-out and decides whether a rejected token should trigger one. Public calls
 * hand over to static coroutines that hold a QPointer, because the service may be destroyed while
 * a step is awaited. runLogout first makes running session work stale, then stops the VPN, clears
 * the authentication, the profile and the location selection, discards the user's containers and
 * finally shows the sign-in screen. m_loggingOut spans this whole sequence and turns away a second
 * run. Failures of the awaited cleanup steps are logged so that the later ones still happen.
 */
#include "app/account/session_service.h"

#include "app/account/account_devices.h"
#include "app/account/auth_controller.h"
#include "app/backend/gates.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/session_generation.h"
#include "app/core/state_graph.h"
#include "app/profile/profile_controller.h"
#include "app/profile/profile_ready.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/settings/feedback_form.h"
#include "app/settings/support_tickets.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"
#include "app/ui/navigator.h"
#include "app/ui/notice_service.h"
#include "app/ui/routes.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_repository.h"
#include "app/vpn/vpn_shutdown.h"
#include "engine/async.h"

#include <QTimer>

namespace account {

namespace {

const QString kSessionEndedMessage = QStringLiteral("Your session has ended. Please log in again.");

QCoro::Task<> clearProfileOf(core::StateGraph *graph)
{
    // The controller is asked to clear itself only if the graph already holds one. The ready flag
    // is lowered in both cases, but after the clearing, so an exception from the clearing leaves
    // it untouched.
    if (graph->contains<profile::ProfileController>()) {
        QCoro::Task<> clearing = profile::profileProvider(*graph).clearProfileData();
        co_await std::move(clearing);
    }
    graph->read<profile::ProfileReady>().set(false);
}

// Awaits one sign-out step and turns a std::exception into a log line, so the caller moves on to
// the next step. Other exception types pass through to the caller. The same goes for a factory
// that throws before it has returned a task, since that happens while the arguments are evaluated.
QCoro::Task<> logged(QCoro::Task<> step, QString failureLine)
{
    try {
        co_await std::move(step);
    } catch (const std::exception &error) {
        logSink(failureLine + core::loggableErrorText(error));
    }
}

QCoro::Task<> removeSelectionKeys()
{
    try {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        for (const QString &key : selectionPreferenceKeys()) {
            co_await preferences->remove(key);
        }
    } catch (const std::exception &error) {
        logSink(QStringLiteral("SessionService: removing the location selection failed: ")
                + core::loggableErrorText(error));
    }
}

} // namespace

const QStringList &selectionPreferenceKeys()
{
    using namespace storage::keys;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList keys{QLatin1String(kLastServerIndex), QLatin1String(kLastSubServerIndex),
                                  QLatin1String(kIsFastestSelected), QLatin1String(kIsDedicatedSelected)};
    return keys;
}

SessionService::SessionService(core::StateGraph &graph) : SessionService(graphDependencies(graph)) {}

SessionService::SessionService(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

SessionService::Dependencies SessionService::graphDependencies(core::StateGraph &graph)
{
    core::StateGraph *const app = &graph;
    return Dependencies{
        .endSessionWork = [app] { app->read<core::SessionGeneration>().advance(); },
        .disconnectVpn = [app] { return vpn::disconnectVpn(*app); },
        .clearAuthSession = [app] { return authProvider(*app).clearSession(); },
        .clearProfile = [app] { return clearProfileOf(app); },
        .discardUserContainers =
            [app] {
                app->discard<servers::HomeController, servers::HomeRepository, vpn::VpnRepository, vpn::VpnController,
                             AccountDevices, settings::SupportTickets, settings::FeedbackForm>();
            },
        .readAccessToken = [secure = storage::SecureStorageService(graph)] { return secure.getAccessToken(); },
        .showSignIn = [app] { app->read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kSignIn)); },
        .showErrorNotice = [app](QString message) { app->read<ui::NoticeService>().showErrorNotice(message); },
        .vpnDisconnectLimit = std::chrono::seconds(5),
    };
}

void SessionService::installGateTargets()
{
    // Both targets look the service up in the graph they are given at call time; no pointer to a
    // particular service is stored in the gates.
    backend::setSessionEndTarget([](core::StateGraph &graph, QString token, QString message) {
        return graph.read<SessionService>().handleUnauthorized(std::move(token), std::move(message));
    });
    backend::setLogoutRequestTarget([](core::StateGraph &graph) { graph.read<SessionService>().requestLogout(); });
}

QCoro::Task<> SessionService::logout(std::optional<QString> message)
{
    return runLogout(QPointer<SessionService>(this), std::move(message));
}

void SessionService::requestLogout()
{
    core::startDetached(logout(kSessionEndedMessage), QStringLiteral("SessionService: logout failed"));
}

QCoro::Task<> SessionService::runLogout(QPointer<SessionService> self, std::optional<QString> message)
{
    // No suspension has happened yet, so self can be used without a check. The flag is tested and
    // set before the first co_await; a call arriving during any later wait therefore finds it set
    // and returns.
    if (self->m_loggingOut) {
        co_return;
    }
    self->m_loggingOut = true;
    // The steps run from a copy in the coroutine frame, so the sign-out can be carried through to
    // the sign-in screen even if the service is destroyed during a wait.
    const Dependencies dependencies = self->m_dependencies;
    dependencies.endSessionWork();
    try {
        // The limit, five seconds in the graph's setup, keeps a tunnel that hangs from holding up
        // the rest of the sign-out.
        QCoro::Task<> disconnecting = engine::withTimeout(dependencies.disconnectVpn(), dependencies.vpnDisconnectLimit,
                                                          QStringLiteral("the VPN did not stop in time"));
        co_await logged(std::move(disconnecting),
                        QStringLiteral("SessionService: VPN disconnect during logout failed: "));
        co_await logged(dependencies.clearAuthSession(), QStringLiteral("SessionService: auth logout failed: "));
        co_await logged(dependencies.clearProfile(), QStringLiteral("SessionService: clearing profile state failed: "));
        co_await removeSelectionKeys();
        // This function may be left empty in Dependencies, and calling an empty std::function
        // would throw. The other functions are called unchecked, so they have to be set.
        // Discarding comes before showSignIn, so the new screen opens with the old user's
        // containers already dropped.
        if (dependencies.discardUserContainers) {
            dependencies.discardUserContainers();
        }
        dependencies.showSignIn();
        // An empty message is treated like none. The timer's lambda owns copies of the function
        // and the text, because this coroutine may have finished when it fires.
        if (message && !message->isEmpty()) {
            // Once the sign-in screen has had its first frame.
            QTimer::singleShot(0, self.data(), [show = dependencies.showErrorNotice, text = *message] { show(text); });
        }
    } catch (...) {
        // The flag has to be lowered before the exception goes on; left set, it would block each
        // later sign-out of this service.
        if (self) {
            self->m_loggingOut = false;
        }
        throw;
    }
    if (self) {
        self->m_loggingOut = false;
    }
}

QCoro::Task<> SessionService::handleUnauthorized(QString token, QString message)
{
    return runHandleUnauthorized(QPointer<SessionService>(this), std::move(token), std::move(message));
}

QCoro::Task<> SessionService::runHandleUnauthorized(QPointer<SessionService> self, QString token, QString message)
{
    if (self->m_loggingOut) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> reading = self->m_dependencies.readAccessToken();
    const std::optional<QString> current = co_await std::move(reading);
    // Example: a request sent with token A is rejected after the user has signed in again and
    // token B is stored. B differs from A, so the new session stays. With no stored token there is
    // nothing to end either.
    if (!self || !current || *current != token) {
        co_return;
    }
    // The check above guarantees a live self, which runLogout requires. runLogout tests
    // m_loggingOut again, which matters because another sign-out may have begun while the token
    // was being read.
    co_await runLogout(self, std::move(message));
}

} // namespace account
