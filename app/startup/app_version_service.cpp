/*
 * Carries out a forced update when the backend refuses this version. The gate target installed
 * here leads to showForcedUpdate(), which cleans up the VPN, repeats the version check and then
 * opens the update screen with details merged from the fresh decision and the refusal. The work
 * runs in static coroutines that hold only a guarded pointer, because the service can be destroyed
 * during a wait. m_showing keeps a second run from starting, and everything outside the class is
 * reached through Dependencies.
 */
#include "app/startup/app_version_service.h"

#include "app/backend/gates.h"
#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/startup/app_version_check.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"
#include "app/vpn/vpn_shutdown.h"
#include "engine/async.h"

#include <stdexcept>

namespace startup {

namespace {

// The result can be empty: an absent key or a value with no text form gives an empty string, and
// callers test for that.
QString nonEmpty(const QVariantMap &decision, const char *key) { return decision.value(QLatin1String(key)).toString(); }

} // namespace

AppVersionService::AppVersionService(core::StateGraph &graph) : AppVersionService(graphDependencies(graph)) {}

AppVersionService::AppVersionService(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

// The functions keep a plain pointer to the graph, so the graph must outlive every copy of them.
// The configuration is copied at this moment.
AppVersionService::Dependencies AppVersionService::graphDependencies(core::StateGraph &graph)
{
    core::StateGraph *const app = &graph;
    return Dependencies{
        .vpnActive = [app] { return vpn::isVpnActive(*app); },
        .disconnectVpn = [app] { return vpn::disconnectVpn(*app); },
        .cleanupTunnel = [app] { return vpn::stopTunnel(*app); },
        .showUpdateScreen =
            [app](QVariantMap arguments) {
                ui::Navigator &navigator = app->read<ui::Navigator>();
                navigator.replaceAll(QLatin1String(ui::routes::kUpdate), arguments);
                // Navigation is verified by its result. The exception reaches runShow(), which
                // logs it and clears m_showing, so a later refusal can try again.
                if (navigator.currentRoute() != QLatin1String(ui::routes::kUpdate)) {
                    throw std::runtime_error("this build has no update screen");
                }
            },
        .timings = {},
        .config = graph.config(),
    };
}

void AppVersionService::installGateTarget()
{
    backend::setForcedUpdateTarget(
        [](core::StateGraph &graph, std::optional<backend::UnsupportedVersionError> details) {
            return graph.read<AppVersionService>().showForcedUpdate(std::move(details));
        });
}

QCoro::Task<> AppVersionService::cleanupVpnBeforeUpdate() { return runCleanup(QPointer<AppVersionService>(this)); }

QCoro::Task<> AppVersionService::runCleanup(QPointer<AppVersionService> self)
{
    // self must be valid on entry and is read only here. The copy keeps the functions and time
    // limits available for both steps even if the service goes away in between.
    const Dependencies dependencies = self->m_dependencies;
    try {
        if (dependencies.vpnActive()) {
            // The inner handler keeps a failed or late disconnect from skipping the tunnel cleanup
            // below, which also runs when no VPN is active. With the default timings the two
            // limits are 5 and 8 seconds, 13 together.
            try {
                QCoro::Task<> disconnecting =
                    engine::withTimeout(dependencies.disconnectVpn(), dependencies.timings.vpnDisconnectLimit,
                                        QStringLiteral("the VPN did not disconnect in time"));
                co_await std::move(disconnecting);
            } catch (const std::exception &error) {
                logSink(QStringLiteral("AppVersionService: provider disconnect failed: ")
                        + core::loggableErrorText(error));
            }
        }
        QCoro::Task<> cleaning =
            engine::withTimeout(dependencies.cleanupTunnel(), dependencies.timings.tunnelCleanupLimit,
                                QStringLiteral("the tunnel was not cleaned up in time"));
        co_await std::move(cleaning);
    } catch (const std::exception &error) {
        logSink(QStringLiteral("AppVersionService: VPN cleanup failed: ") + core::loggableErrorText(error));
    }
}

QVariantMap AppVersionService::updateScreenArguments(const std::optional<QVariantMap> &decision,
                                                     const std::optional<backend::UnsupportedVersionError> &details,
                                                     const QString &appVersion)
{
    const QVariantMap fresh = decision.value_or(QVariantMap());
    // The fresh decision wins and the refusal fills gaps: an empty "latestVersion" in the decision
    // with "2.1.0" in the refusal gives "2.1.0". If neither has a value, the result is empty.
    const auto pick = [&fresh](const char *key, const std::optional<QString> &fallback) {
        const QString value = nonEmpty(fresh, key);
        return !value.isEmpty() ? value : fallback.value_or(QString());
    };
    const QString latest = pick("latestVersion", details ? details->latestVersion() : std::nullopt);
    const QString download = pick("downloadUrl", details ? details->downloadUrl() : std::nullopt);
    QString message = nonEmpty(fresh, "message");
    if (message.isEmpty()) {
        message = details ? details->message() : backend::UnsupportedVersionError::defaultMessage();
    }
    // "forced" is true even if the fresh decision says otherwise or is missing, since this path
    // starts from a refusal. "downloadUrl" is added below only when known, so its absence tells
    // the screen there is no link.
    QVariantMap arguments{
        {QStringLiteral("latestVersion"), latest},
        {QStringLiteral("currentVersion"), appVersion},
        {QStringLiteral("message"), message},
        {QStringLiteral("forced"), true},
    };
    if (!download.isEmpty()) {
        arguments.insert(QStringLiteral("downloadUrl"), download);
    }
    return arguments;
}

QCoro::Task<> AppVersionService::showForcedUpdate(std::optional<backend::UnsupportedVersionError> details)
{
    return runShow(QPointer<AppVersionService>(this), std::move(details));
}

QCoro::Task<> AppVersionService::runShow(QPointer<AppVersionService> self,
                                         std::optional<backend::UnsupportedVersionError> details)
{
    // Tested and set before the first suspension, so a refusal that arrives during the cleanup
    // returns at once instead of starting a second run.
    if (self->m_showing) {
        co_return;
    }
    self->m_showing = true;
    co_await runCleanup(self);
    if (!self) {
        co_return;
    }
    try {
        // Drops the earlier answer first, so other callers of the version check cannot be given it
        // while the new request is under way.
        resetVersionCheckCache();
        std::optional<QVariantMap> decision;
        try {
            decision = co_await checkForceUpdate(self->m_dependencies.config, true);
        } catch (const std::exception &error) {
            // The decision stays empty and the screen is still shown, with the refusal's details
            // or the default message.
            logSink(QStringLiteral("AppVersionService: version check failed: ") + core::loggableErrorText(error));
        }
        if (!self) {
            co_return;
        }
        self->m_dependencies.showUpdateScreen(
            updateScreenArguments(decision, details, self->m_dependencies.config.appVersion));
        // Leaves m_showing set on success, which is what limits the screen to once per process.
        co_return;
    } catch (const std::exception &error) {
        logSink(QStringLiteral("AppVersionService: failed to show update screen: ") + core::loggableErrorText(error));
    }
    if (self) {
        // Reached only after a failure; clearing the flag lets the next refusal start over.
        self->m_showing = false;
    }
}

} // namespace startup
