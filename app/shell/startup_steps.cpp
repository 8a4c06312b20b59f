#include "app/shell/startup_steps.h"

namespace shell {

StartupSteps defaultStartupSteps()
{
    return StartupSteps{
        .enterHttpClientScope = [] {},
        .migrateSecureStorage = []() -> QCoro::Task<> { co_return; },
        .registerGateHandlers = [](StateGraph &) {},
    };
}

} // namespace shell
