/*
 * Loads the server catalogue in a detached task at start-up, provided an access token is stored.
 */
#include "app/startup/signed_in_loads.h"

#include "app/account/device_id_service.h"
#include "app/servers/home_controller.h"
#include "app/shell/detached_task.h"
#include "app/shell/log_sink.h"

#include <QCoroTask>

namespace startup {

namespace {

QCoro::Task<> loadCatalogueWhenSignedIn(shell::StateGraph *graph, QPointer<QObject> graphOwner)
{
    const bool signedIn = co_await account::DeviceIdService::process().hasStoredAccessToken();
    // The graph is a plain pointer, so its owner is checked after the wait and before the first
    // use.
    if (!signedIn || !graphOwner) {
        co_return;
    }
    // Guarded because the controller may be destroyed while the fetch is running; its state is
    // then not logged.
    QPointer<servers::HomeController> home(&servers::homeProvider(*graph));
    co_await home->fetchServers();
    if (home) {
        logSink(QStringLiteral("Catalogue after start-up load: ") + home->state().toString());
    }
}

} // namespace

void startSignedInLoads(shell::StateGraph &graph, QPointer<QObject> graphOwner)
{
    shell::startDetached(loadCatalogueWhenSignedIn(&graph, std::move(graphOwner)),
                         QStringLiteral("Start-up catalogue load failed"));
}

} // namespace startup
