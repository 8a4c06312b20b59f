/*
 * Takes the user from a successful sign-in into the app. fromGraph binds the steps to the real
 * services, and completeSignIn runs them in order, awaiting just the catalogue reload.
 */
#include "app/account/sign_in_completion.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/profile/profile_controller.h"
#include "app/servers/home_controller.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"

namespace account {

namespace {

QCoro::Task<> reloadThrough(QPointer<servers::HomeController> home)
{
    if (home) {
        co_await home->fetchServers(true);
    }
}

} // namespace

SignInCompletion SignInCompletion::fromGraph(core::StateGraph &graph)
{
    core::StateGraph *const app = &graph;
    return SignInCompletion{
        .reloadServers = [app] { return reloadThrough(&servers::homeProvider(*app)); },
        .refreshProfile =
            [app] {
                core::startDetached(profile::profileProvider(*app).refreshUserData(true),
                                    QStringLiteral("Profile refresh after sign-in"));
            },
        .openMainWindow = [app] { app->read<ui::Navigator>().replaceAll(QLatin1String(ui::routes::kMain)); },
    };
}

QCoro::Task<> completeSignIn(SignInCompletion steps, QPointer<QObject> screen)
{
    try {
        // The call and the await are both inside the try, so a reload that fails before returning
        // its task is handled like one that fails later.
        QCoro::Task<> reloading = steps.reloadServers();
        co_await std::move(reloading);
    } catch (...) {
        // The catalogue reports its own failures on the home page; the sign-in goes on.
        logSink(QStringLiteral("Catalogue reload after sign-in failed: ")
                + core::loggableErrorText(std::current_exception()));
    }
    // The screen may have been closed during the reload. Then neither the refresh nor the
    // navigation happens, and the user stays wherever they went.
    if (!screen) {
        co_return;
    }
    steps.refreshProfile();
    steps.openMainWindow();
}

} // namespace account
