#include "app/account/sign_in_completion.h"

#include "app/backend/secret_redaction.h"
#include "app/profile/profile_controller.h"
#include "app/servers/home_controller.h"
#include "app/shell/detached_task.h"
#include "app/shell/log_sink.h"
#include "app/shell/navigator.h"
#include "app/shell/routes.h"
#include "app/shell/state_graph.h"

namespace account {

namespace {

QCoro::Task<> reloadThrough(QPointer<servers::HomeController> home)
{
    if (home) {
        co_await home->fetchServers(true);
    }
}

} // namespace

SignInCompletion SignInCompletion::fromGraph(shell::StateGraph &graph)
{
    shell::StateGraph *const app = &graph;
    return SignInCompletion{
        .reloadServers = [app] { return reloadThrough(&servers::homeProvider(*app)); },
        .refreshProfile =
            [app] {
                shell::startDetached(profile::profileProvider(*app).refreshUserData(true),
                                     QStringLiteral("Profile refresh after sign-in"));
            },
        .openMainWindow = [app] { app->read<shell::Navigator>().replaceAll(QLatin1String(shell::routes::kMain)); },
    };
}

QCoro::Task<> completeSignIn(SignInCompletion steps, QPointer<QObject> screen)
{
    try {
        QCoro::Task<> reloading = steps.reloadServers();
        co_await std::move(reloading);
    } catch (...) {
        // The catalogue reports its own failures on the home page; the sign-in goes on.
        logSink(QStringLiteral("Catalogue reload after sign-in failed: ")
                + backend::loggableErrorText(std::current_exception()));
    }
    if (!screen) {
        co_return;
    }
    steps.refreshProfile();
    steps.openMainWindow();
}

} // namespace account
