/*
 * Keeps the user object for display, first from the cached copy, then from a backend answer, and
 * empties it at sign-out. Construction starts the build, which publishes the cache, runs one
 * refresh and raises the ready flag; later refreshes go through the same coroutine. The coroutines
 * are static and hold a QPointer, because the controller may be destroyed while they are
 * suspended, so they test it before touching members again. A session ticket taken at the start
 * lets a refresh discard its answer once a sign-out has begun. Failures of the awaited work are
 * caught and logged.
 */
#include "app/profile/profile_controller.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/profile/profile_ready.h"
#include "app/profile/user_data.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>

namespace profile {

namespace {

using namespace storage::keys;

// What clearing the profile removes from the preferences, in this order.
const char *const kProfilePreferenceKeys[] = {
    kUserData, kLegacyAccessToken, kLegacyRefreshToken, kLegacyAppAccountToken, kRevokedDeviceIds, kUserDataFetchedAt,
};

// Missing text, broken JSON and JSON that is not an object all give nothing, so a damaged cache is
// treated like an absent one and the refresh can still supply the user.
std::optional<QVariantMap> cachedUser(const storage::PreferencesStore &preferences)
{
    const std::optional<QString> text = preferences.getString(QLatin1String(kUserData));
    if (!text) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        logSink(QStringLiteral("Error parsing user data: ") + error.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object().toVariantMap();
}

} // namespace

ProfileController::ProfileController(core::StateGraph &graph) : ProfileController(graphDependencies(graph)) {}

ProfileController::ProfileController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    // Must come before the build: a QCoro task starts running as soon as it is called, so the
    // build could otherwise change the state before anyone is told of it.
    connect(m_state.notifier(), &core::StateNotifier::changed, this, &ProfileController::stateChanged);
    core::startDetached(build(QPointer<ProfileController>(this)), QStringLiteral("Profile build"));
}

ProfileController::Dependencies ProfileController::graphDependencies(core::StateGraph &graph)
{
    // The callbacks keep this bare pointer and look things up only when called, so the graph has
    // to outlive every such call. The configuration, by contrast, is captured here once.
    core::StateGraph *const app = &graph;
    return Dependencies{
        .openPreferences = [] { return storage::PreferencesStore::open(); },
        .fetchUser = [config = graph.config()](QString token) { return fetchUser(config, std::move(token)); },
        .now = [] { return QDateTime::currentMSecsSinceEpoch(); },
        .setProfileReady = [app](bool ready) { app->read<ProfileReady>().set(ready); },
        .freshness = kUserDataFreshness,
        .sessionTicket = [app] { return core::SessionTicket(app->read<core::SessionGeneration>()); },
        .secureStorage = storage::SecureStorageService(graph),
    };
}

ProfileController &profileProvider(core::StateGraph &graph) { return graph.read<ProfileController>(); }

QCoro::Task<> ProfileController::whenBuilt() const { return m_built.wait(); }

// Setting the state replaces it whole, so the user object is carried over; without that, starting
// a refresh would blank the user already shown.
void ProfileController::setLoading(bool loading)
{
    m_state.set(ProfileState{.isLoading = loading, .userData = m_state.value().userData});
}

QCoro::Task<> ProfileController::build(QPointer<ProfileController> self)
{
    // A local handle, because the controller may be gone by the time the last line completes it.
    engine::SharedCompletion<> built = self->m_built;
    // Taken before the first suspension, so a sign-out while the cache is still being read already
    // counts against this build.
    const core::SessionTicket session = self->m_dependencies.sessionTicket();
    try {
        // The inner handler confines a failed cache read: it is logged and the refresh below still
        // runs.
        try {
            QCoro::Task<storage::PreferencesStore *> opening = self->m_dependencies.openPreferences();
            storage::PreferencesStore *preferences = co_await std::move(opening);
            if (!self) {
                co_return;
            }
            const std::optional<QVariantMap> user = cachedUser(*preferences);
            self->m_state.set(ProfileState{.isLoading = self->m_state.value().isLoading, .userData = user});
        } catch (const std::exception &error) {
            logSink(QStringLiteral("Error loading cached data: ") + core::loggableErrorText(error));
        }
        if (!self) {
            co_return;
        }
        // The flag is raised once per run, and never for a session that ended during the build.
        try {
            // Passes the build's own ticket, not a new one, which would hide a sign-out since the
            // start. The refresh handles a failed fetch itself and returns normally, so the flag
            // is also raised after a fetch that failed or was skipped as still fresh.
            co_await refresh(self, false, session);
            if (self && session.isCurrent()) {
                self->m_dependencies.setProfileReady(true);
            }
        } catch (const std::exception &error) {
            logSink(QStringLiteral("Error refreshing user data: ") + core::loggableErrorText(error));
            // When the refresh itself throws, the profile counts as ready only if the cache
            // supplied a user.
            if (self && self->m_state.value().userData && session.isCurrent()) {
                self->m_dependencies.setProfileReady(true);
            }
        }
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Unexpected error in profile build: ") + core::loggableErrorText(error));
        if (self) {
            // Stored before the completion below, so whoever waited on whenBuilt() can read the
            // reason on waking.
            self->m_buildFailure = core::loggableErrorText(error);
        }
    }
    built.complete();
}

QCoro::Task<> ProfileController::refreshUserData(bool force)
{
    return refresh(QPointer<ProfileController>(this), force, m_dependencies.sessionTicket());
}

QCoro::Task<> ProfileController::refresh(QPointer<ProfileController> self, bool force, core::SessionTicket session)
{
    // A copy owned by the coroutine: its callbacks and token storage stay usable after a
    // suspension even if the controller is gone.
    const Dependencies dependencies = self->m_dependencies;
    storage::PreferencesStore *preferences = nullptr;
    try {
        QCoro::Task<storage::PreferencesStore *> opening = dependencies.openPreferences();
        preferences = co_await std::move(opening);
        if (!self) {
            co_return;
        }
        // Tested before the loading flag is raised, so a skipped refresh causes no state change.
        // With a freshness of 5 minutes, a fetch 4 minutes ago ends the call here unless it is
        // forced.
        if (!force && preferences->isCacheFresh(QLatin1String(kUserDataFetchedAt), dependencies.freshness)) {
            co_return;
        }
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error refreshing user data: ") + core::loggableErrorText(error));
        co_return;
    }
    // From here on, each path that finds the controller alive has to lower the flag again, or the
    // page would stay in its loading state.
    self->setLoading(true);
    try {
        const std::optional<QString> token =
            co_await dependencies.secureStorage.secureReadNonEmpty(QStringLiteral("access_token"));
        if (!self) {
            co_return;
        }
        if (!token) {
            logSink(QStringLiteral("No token found for user data refresh"));
            self->setLoading(false);
            co_return;
        }
        QCoro::Task<QJsonObject> fetching = dependencies.fetchUser(*token);
        const QJsonObject user = co_await std::move(fetching);
        // The store step gets the ticket too, since a sign-out may have begun during the fetch.
        // The time is read after the answer has arrived, not when the request was sent.
        co_await storeFetchedUser(user, preferences, dependencies.now(), session, dependencies.secureStorage);
        if (!self) {
            co_return;
        }
        if (!session.isCurrent()) {
            // The user signed out meanwhile: this answer is someone else's now.
            self->setLoading(false);
            co_return;
        }
        // Both fields change in one step, so no observer sees the new user while loading is still
        // true.
        self->m_state.set(ProfileState{.isLoading = false, .userData = user.toVariantMap()});
        co_return;
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error refreshing user data: ") + core::loggableErrorText(error));
    }
    if (self) {
        self->setLoading(false);
    }
}

QCoro::Task<> ProfileController::clearProfileData() { return clear(QPointer<ProfileController>(this)); }

QCoro::Task<> ProfileController::clear(QPointer<ProfileController> self)
{
    const Dependencies dependencies = self->m_dependencies;
    try {
        // The tokens go first, so they are already deleted if opening or editing the preferences
        // then fails. The removals below need no controller and carry on without one.
        co_await dependencies.secureStorage.deleteTokens();
        QCoro::Task<storage::PreferencesStore *> opening = dependencies.openPreferences();
        storage::PreferencesStore *preferences = co_await std::move(opening);
        for (const char *key : kProfilePreferenceKeys) {
            co_await preferences->remove(QLatin1String(key));
        }
        if (self) {
            // The loading flag is left as it is, because a refresh still under way lowers it
            // itself when it ends.
            self->m_state.set(ProfileState{.isLoading = self->m_state.value().isLoading, .userData = std::nullopt});
        }
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error clearing states: ") + core::loggableErrorText(error));
    }
}

} // namespace profile
