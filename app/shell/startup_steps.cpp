#include "app/shell/startup_steps.h"

#include "app/account/session_service.h"
#include "app/backend/gate_handlers.h"
#include "app/backend/http_client_scope.h"
#include "app/shell/desktop_startup.h"
#include "app/startup/app_version_service.h"
#include "app/storage/secure_storage_service.h"

namespace shell {

StartupSteps defaultStartupSteps()
{
    return StartupSteps{
        .enterHttpClientScope = [] { backend::enterGatedHttpClientScope(); },
        .migrateSecureStorage = [] { return storage::SecureStorageService().migrateSecureStorage(); },
        .registerGateHandlers =
            [](StateGraph &graph) {
                backend::registerGateHandlers(graph);
                account::SessionService::installGateTargets();
                startup::AppVersionService::installGateTarget();
            },
        .startDesktopShell = [](Application &application) { startDesktopShell(application); },
    };
}

} // namespace shell
