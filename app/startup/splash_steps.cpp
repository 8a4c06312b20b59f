/*
 * Binds each step of the splash flow to the graph's services. The version check and the clean-up
 * hand their tasks back to the caller to await, while the server, user, profile, VPN and ticket
 * loads are started detached under a label and return at once. The helper coroutines keep what
 * they need in their own parameters, because they can still be running after the splash screen has
 * closed.
 */
#include "app/startup/splash_steps.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/session_generation.h"
#include "app/core/state_graph.h"
#include "app/profile/profile_controller.h"
#include "app/profile/user_data.h"
#include "app/servers/home_controller.h"
#include "app/settings/support_tickets.h"
#include "app/startup/app_version_check.h"
#include "app/startup/app_version_service.h"
#include "app/storage/preferences_store.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/vpn_repository.h"

#include <QDateTime>
#include <QJsonDocument>

namespace startup {

namespace {

// The guarded pointer turns null if the controller is destroyed during the load, and the graph is
// asked as well whether it still holds that same controller before the state is read.
QCoro::Task<> loadCatalogue(QPointer<servers::HomeController> home, core::StateGraph *graph)
{
    co_await home->fetchServers();
    // A sign-out during the load discards this catalogue; its state is no one's to report.
    if (home && graph->holds(home.data())) {
        logSink(QStringLiteral("Catalogue after start-up load: ") + home->state().toString());
    }
}

// A service that is already gone makes this a finished task with nothing done, so the caller can
// await it either way.
QCoro::Task<> cleanupThrough(QPointer<AppVersionService> service)
{
    if (service) {
        co_await service->cleanupVpnBeforeUpdate();
    }
}

// The splash user fetch: nothing waits for it and it leaves the profile state alone. A sign-out
// before the answer arrives leaves nothing of it behind.
QCoro::Task<> fetchUserOnSplash(core::AppConfig config, storage::SecureStorageService secureStorage,
                                QString accessToken, core::SessionTicket session)
{
    // One handler covers the request, opening the preferences and storing the user, so a failure
    // in one of them skips the rest and ends in the log.
    try {
        const QJsonObject user = co_await profile::fetchUser(config, accessToken);
        // The answer is passed through redaction before it reaches the log; keep that order, since
        // it is the user's account data.
        logSink(QStringLiteral("GET USER API Response on Splash: ")
                + core::redactSecrets(QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))));
        // The fetch time is read after this wait, just before storing, so it marks when the user
        // was stored and not when the request began.
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        co_await profile::storeFetchedUser(user, preferences, QDateTime::currentMSecsSinceEpoch(), session,
                                           secureStorage);
    } catch (...) {
        logSink(QStringLiteral("GET USER API Error on Splash: ") + core::loggableErrorText(std::current_exception()));
    }
}

QCoro::Task<> firstVpnState(QPointer<vpn::VpnController> controller)
{
    if (controller) {
        co_await controller->firstState();
    }
}

} // namespace

SplashSteps defaultSplashSteps(core::StateGraph &graph)
{
    // The steps capture this pointer by value and look their services up when called. The graph
    // must therefore outlive every copy of the steps, including the one the splash sequence keeps.
    core::StateGraph *graphPointer = &graph;
    return SplashSteps{
        .checkForceUpdate = [graphPointer] { return checkForceUpdate(graphPointer->config()); },
        .cleanupVpnBeforeUpdate = [graphPointer] { return cleanupThrough(&graphPointer->read<AppVersionService>()); },
        .startServerFetch =
            [graphPointer] {
                core::startDetached(loadCatalogue(&servers::homeProvider(*graphPointer), graphPointer),
                                    QStringLiteral("Server fetch on splash"));
            },
        .obtainVpnRepository = [graphPointer] { static_cast<void>(vpn::vpnRepositoryProvider(*graphPointer)); },
        .startUserFetch =
            [graphPointer](QString accessToken) {
                // Taken before the request starts, so the ticket belongs to the session whose
                // token is being used and not to one that begins while the answer is on its way.
                const core::SessionTicket session(graphPointer->read<core::SessionGeneration>());
                core::startDetached(fetchUserOnSplash(graphPointer->config(),
                                                      storage::SecureStorageService(*graphPointer),
                                                      std::move(accessToken), session),
                                    QStringLiteral("Splash user fetch"));
            },
        .startSignedInLoads =
            [graphPointer] {
                // The three loads are started one after another without awaiting, so a slow or
                // failing profile does not hold back the VPN state or the tickets.
                core::startDetached(profile::profileProvider(*graphPointer).whenBuilt(),
                                    QStringLiteral("Profile on splash"));
                core::startDetached(firstVpnState(&vpn::vpnProvider(*graphPointer)),
                                    QStringLiteral("VPN state on splash"));
                core::startDetached(graphPointer->read<settings::SupportTickets>().fetchTickets(),
                                    QStringLiteral("Ticket fetch on splash"));
            },
    };
}

} // namespace startup
