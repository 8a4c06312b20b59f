/*
 * Binds each start-up step to the subsystem that carries it out; the lambdas only forward, so
 * nothing runs until the start-up sequence calls them.
 */
#include "app/shell/startup_steps.h"

#include "app/account/session_service.h"
#include "app/backend/gates.h"
#include "app/backend/http_client.h"
#include "app/shell/desktop_startup.h"
#include "app/startup/app_version_service.h"
#include "app/storage/secure_storage_service.h"

namespace shell {

StartupSteps defaultStartupSteps()
{
    return StartupSteps{
        .enterHttpClientScope = [](const core::AppConfig &config) { backend::enterGatedHttpClientScope(config); },
        .migrateSecureStorage =
            [](core::StateGraph &graph) { return storage::SecureStorageService(graph).migrateSecureStorage(); },
        .registerGateHandlers =
            [](core::StateGraph &graph) {
                // These three registrations form one step, so a caller that replaces
                // registerGateHandlers replaces all of them.
                backend::registerGateHandlers(graph);
                account::SessionService::installGateTargets();
                startup::AppVersionService::installGateTarget();
            },
        .startDesktopShell = [](Application &application) { startDesktopShell(application); },
    };
}

} // namespace shell
