/*
 * Keeps the catalogue and the chosen location in one HomeState, which changes through loads,
 * through selections and through the stored choice restored at construction. A load runs from
 * fetchServers through loadAndPublish to loadCatalogue: the last one computes the next state from
 * the current one, and loadAndPublish makes it visible. Selections go through select, which
 * updates the state first and saves it in the background. The controller can be destroyed while a
 * coroutine waits, so coroutines that use members after a wait hold a QPointer to it and check
 * that first.
 */
#include "app/servers/home_controller.h"

#include "app/backend/backend_errors.h"
#include "app/backend/gates.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/profile/device_id_service.h"
#include "app/servers/connection_candidates.h"
#include "app/servers/fastest_pick.h"
#include "app/servers/home_repository.h"
#include "app/servers/load_error_text.h"
#include "app/servers/machine_lookup.h"
#include "app/servers/machine_ranking.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"

#include <QPointer>

#include <stdexcept>

namespace servers {

namespace {

namespace keys = storage::keys;

QString preferenceKey(const char *name) { return QLatin1String(name); }

// Gives a copy of the refusal if the error is one, and nothing for any other exception. `error`
// must not be null, because rethrowing a null exception_ptr is undefined; callers with an optional
// error test it first.
std::optional<backend::UnsupportedVersionError> refusalOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const backend::UnsupportedVersionError &refusal) {
        return refusal;
    } catch (...) {
        return std::nullopt;
    }
}

// Wraps the text in an exception so that the backend's own test for version errors can be applied
// to a message that was already turned into text.
bool isVersionErrorText(const QString &text) { return backend::isVersionError(std::runtime_error(text.toStdString())); }

// The result of a task, or what it failed with, so several tasks started together can all be
// awaited before deciding which failure counts.
template<typename T>
struct Settled {
    // Filled only when the task succeeded; a null `error` therefore means that `value` can be
    // dereferenced.
    std::optional<T> value;
    std::exception_ptr error;
};

// Turns a throwing task into one that reports its failure as data. The task is taken by value, so
// it lives in this coroutine's frame until it ends.
template<typename T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> settled;
    try {
        settled.value = co_await std::move(task);
    } catch (...) {
        settled.error = std::current_exception();
    }
    co_return settled;
}

} // namespace

HomeController::HomeController(core::StateGraph &graph) : HomeController(graph, defaultSettings(graph)) {}

HomeController::Settings HomeController::defaultSettings(core::StateGraph &graph)
{
    return Settings{.timings = HomeTimings{}, .readDeviceId = profile::deviceIdReader(graph)};
}

HomeController::HomeController(core::StateGraph &graph, Settings settings)
    : m_graph(graph), m_settings(std::move(settings))
{
    // A QCoro task starts running at once, so hydrateSelection enters its first steps during
    // construction. Starting it in the constructor body guarantees that all members are
    // initialised by then.
    core::startDetached(hydrateSelection(), QStringLiteral("Failed to hydrate selection"));
}

// Restores the stored selection and the device id into the state. A failure is logged and leaves
// the state as it was.
QCoro::Task<> HomeController::hydrateSelection()
{
    const QPointer<HomeController> self(this);
    try {
        // Both tasks are started before either is awaited, so the two reads overlap.
        QCoro::Task<storage::PreferencesStore *> opening = storage::PreferencesStore::open();
        QCoro::Task<QString> identifying = m_settings.readDeviceId();
        storage::PreferencesStore *preferences = co_await std::move(opening);
        const QString deviceId = co_await std::move(identifying);
        if (!self) {
            co_return;
        }
        // A load finished while the preferences were being read, and its state already carries a
        // selection. Writing the stored indices now would overwrite that, so only the user id is
        // filled in.
        if (!m_state.value().servers.isEmpty()) {
            m_state.update([&deviceId](HomeState &state) { state.userId = deviceId; });
            co_return;
        }
        // No stored value means that no choice was saved yet: the fastest rule becomes the default
        // and is written back.
        const std::optional<bool> storedFastest = preferences->getBool(preferenceKey(keys::kIsFastestSelected));
        if (!storedFastest) {
            core::startDetached(preferences->setBool(preferenceKey(keys::kIsFastestSelected), true),
                                QStringLiteral("Error saving selection"));
        }
        const qint64 serverIndex = preferences->getInt(preferenceKey(keys::kLastServerIndex)).value_or(0);
        const qint64 nodeIndex = preferences->getInt(preferenceKey(keys::kLastSubServerIndex)).value_or(0);
        const bool dedicated = preferences->getBool(preferenceKey(keys::kIsDedicatedSelected)).value_or(false);
        m_state.update([&](HomeState &state) {
            state.isFastestSelected = storedFastest.value_or(true);
            state.selectedServerIndex = static_cast<int>(serverIndex);
            state.selectedSubServerIndex = static_cast<int>(nodeIndex);
            state.selectedIsDedicatedServer = dedicated;
            state.userId = deviceId;
        });
    } catch (...) {
        logSink(QStringLiteral("Failed to hydrate selection: ") + core::loggableErrorText(std::current_exception()));
    }
}

// The caller that finds no load in flight becomes the one that runs it, including one possible
// retry and one follow-up; the others wait on its completion. m_fetchInFlight is set before the
// first wait, so no second caller can slip in between.
QCoro::Task<> HomeController::fetchServers(bool force)
{
    if (m_fetchInFlight) {
        // The running load may have asked the backend before this request was made, so its result
        // does not satisfy a forced refresh. The flag asks the running call for another load, and
        // several requests set the same flag.
        if (force) {
            m_pendingForcedRefresh = true;
        }
        if (m_fetchCompletion) {
            // Waits on a local copy, because the load's owner resets m_fetchCompletion when it
            // finishes.
            const engine::SharedCompletion<> running = *m_fetchCompletion;
            co_await running.wait();
        }
        co_return;
    }
    if (!force && !m_state.value().servers.isEmpty()) {
        co_return;
    }

    const QPointer<HomeController> self(this);
    engine::SharedCompletion<> completion;
    m_fetchCompletion = completion;
    m_fetchInFlight = true;

    markLoading();
    const std::optional<LoadResult> loaded = co_await loadAndPublish(QStringLiteral("fetchServers failed: "));
    // The retry keeps the failed state on screen while it runs.
    if (self && loaded && loaded->state.servers.isEmpty() && (force || loaded->state.error) && !loaded->versionRefused
        && !isVersionErrorText(loaded->state.error.value_or(QString()))) {
        // Reached when the shared list is still empty after a forced load or a failed one, but not
        // after a version refusal, which a retry cannot cure. An unforced load that succeeds with
        // an empty list is accepted as it is. A failure with locations already in memory is not
        // retried either, since the failed state keeps them.
        co_await engine::sleep(m_settings.timings.emptyListRetryDelay);
        if (self) {
            co_await loadAndPublish(QStringLiteral("fetchServers failed: "));
        }
    }
    if (self) {
        m_fetchInFlight = false;
        // The flag is cleared before the follow-up starts, so that it stands for this one load.
        // m_fetchInFlight goes up again without a wait in between, which keeps other callers from
        // starting a load of their own.
        if (m_pendingForcedRefresh) {
            m_pendingForcedRefresh = false;
            m_fetchInFlight = true;
            markLoading();
            co_await loadAndPublish(QStringLiteral("fetchServers follow-up failed: "));
            if (self) {
                m_fetchInFlight = false;
            }
        }
    }
    // Runs even if the controller is gone, otherwise callers waiting on this load would never
    // resume. It comes after m_fetchInFlight is cleared, so a resumed caller can start a new load.
    completion.complete();
    // A resumed caller may already have stored the completion of a newer load; comparing contexts
    // makes sure that only this load's own completion is dropped.
    if (self && m_fetchCompletion && m_fetchCompletion->context() == completion.context()) {
        m_fetchCompletion.reset();
    }
}

// Returns the result so that fetchServers can decide on a retry. It is empty when the controller
// was destroyed or loadCatalogue threw, and neither case is retried.
QCoro::Task<std::optional<HomeController::LoadResult>> HomeController::loadAndPublish(QString failureLine)
{
    const QPointer<HomeController> self(this);
    try {
        LoadResult result = co_await loadCatalogue();
        if (!self) {
            co_return std::nullopt;
        }
        m_state.set(result.state);
        co_return result;
    } catch (...) {
        if (self) {
            logSink(failureLine + core::loggableErrorText(std::current_exception()));
            recordLoadFailure(std::current_exception());
        }
    }
    co_return std::nullopt;
}

// Lists and selection stay in place during a load; only the loading flag and the old error change.
void HomeController::markLoading()
{
    HomeState loading = m_state.value();
    loading.isLoading = true;
    loading.error = std::nullopt;
    m_state.set(loading);
}

// Waits for all four sources, then decides which failure counts, and otherwise builds the next
// state. Failures of the sources come back as a LoadResult from failedLoad instead of an
// exception.
QCoro::Task<HomeController::LoadResult> HomeController::loadCatalogue()
{
    const QPointer<HomeController> self(this);
    // Settling each task lets all four be started now and awaited in turn. With plain tasks the
    // first failure would leave this function before the other results were seen.
    HomeRepository &repository = homeRepositoryProvider(m_graph);
    // The two lists, the preferences and the device id are awaited together.
    QCoro::Task<Settled<ServerListResponse>> sharedTask = settle(repository.fetchSharedList());
    QCoro::Task<Settled<ServerListResponse>> dedicatedTask = settle(repository.fetchDedicatedList());
    QCoro::Task<Settled<storage::PreferencesStore *>> preferencesTask = settle(storage::PreferencesStore::open());
    QCoro::Task<Settled<QString>> deviceIdTask = settle(m_settings.readDeviceId());
    const Settled<ServerListResponse> shared = co_await std::move(sharedTask);
    Settled<ServerListResponse> dedicated = co_await std::move(dedicatedTask);
    const Settled<storage::PreferencesStore *> preferences = co_await std::move(preferencesTask);
    const Settled<QString> deviceId = co_await std::move(deviceIdTask);
    if (!self) {
        co_return LoadResult{}; // nobody publishes it
    }

    // A failing dedicated list never fails a load, unless the backend refuses this version.
    if (dedicated.error && !refusalOf(dedicated.error)) {
        logSink(QStringLiteral("Failed to load dedicated servers: ") + core::loggableErrorText(dedicated.error));
        // From here on the failure looks like a successful default response, so the checks below
        // pass over it.
        dedicated = Settled<ServerListResponse>{.value = ServerListResponse{}, .error = nullptr};
    }
    // A refused version outranks every other failure. This loop runs first so that a refusal from
    // the dedicated list is not hidden by an ordinary error of the shared list.
    for (const std::exception_ptr &error : {dedicated.error, shared.error}) {
        if (error && refusalOf(error)) {
            co_return failedLoad(error);
        }
    }
    // The first error in this order is the one shown. Past this loop the shared list, the
    // preferences and the device id all hold a value, so they are dereferenced without a check.
    for (const std::exception_ptr &error : {shared.error, preferences.error, deviceId.error}) {
        if (error) {
            co_return failedLoad(error);
        }
    }

    // First start: the fastest rule is the default choice, and it is remembered as such.
    if (!(*preferences.value)->contains(preferenceKey(keys::kIsFastestSelected))) {
        core::startDetached((*preferences.value)->setBool(preferenceKey(keys::kIsFastestSelected), true),
                            QStringLiteral("Error saving selection"));
    }

    // Read after the last wait, so a selection the user made while the requests ran is carried
    // into the next state.
    const HomeState &current = m_state.value();
    HomeState next = current;
    next.isLoading = false;
    next.servers = shared.value->servers;
    next.dedicatedServers = dedicated.value->servers;
    next.userId = *deviceId.value;
    next.error.reset();
    // A new list can change scores and positions, so under the fastest rule the node is picked
    // again after each successful load. If the new list has no nodes, the old selection stays.
    if (current.isFastestSelected) {
        if (const std::optional<ScoredNode> picked = pickFastest(next.servers)) {
            std::optional<VpsServer> machineInUse;
            // The controller does not record which machine is connected, so the best machine of
            // the node selected before this load stands for it. On a first load, or with a
            // dedicated node selected, there is none and the pick is used unchanged.
            if (!current.servers.isEmpty() && !current.selectedIsDedicatedServer) {
                if (const std::optional<SubServer> node = current.selectedSubServer()) {
                    machineInUse = bestVpsServer(node->vpsGroup);
                }
            }
            const NodePosition chosen = keepMachineInUse(next.servers, *picked, machineInUse);
            next.selectedServerIndex = chosen.serverIndex;
            next.selectedSubServerIndex = chosen.nodeIndex;
            next.selectedIsDedicatedServer = false;
            core::startDetached(saveSelection(chosen.serverIndex, chosen.nodeIndex, true),
                                QStringLiteral("Error saving selection"));
        }
    }
    co_return LoadResult{.state = std::move(next), .versionRefused = false};
}

// Builds the state to show after a failure without publishing it: the lists and the selection are
// copied from the current state. A refusal also starts the forced update here, before the result
// is returned.
HomeController::LoadResult HomeController::failedLoad(const std::exception_ptr &error) const
{
    const std::optional<backend::UnsupportedVersionError> refusal = refusalOf(error);
    if (refusal) {
        showForcedUpdate(error);
    }
    HomeState failed = m_state.value();
    failed.isLoading = false;
    failed.error = refusal ? refusal->message() : servers::describeLoadError(error);
    return LoadResult{.state = std::move(failed), .versionRefused = refusal.has_value()};
}

void HomeController::recordLoadFailure(const std::exception_ptr &error)
{
    // isVersionError decides whether the update opens, while refusalOf only supplies the details.
    // An error that passes the first but is not an UnsupportedVersionError opens the update
    // without details.
    if (backend::isVersionError(error)) {
        showForcedUpdate(error);
    }
    const std::optional<backend::UnsupportedVersionError> refusal = refusalOf(error);
    const QString message = refusal ? refusal->message() : servers::describeLoadError(error);
    m_state.update([&message](HomeState &state) {
        state.isLoading = false;
        state.error = message;
    });
}

void HomeController::showForcedUpdate(const std::exception_ptr &error) const
{
    backend::startForcedUpdate(m_graph, refusalOf(error));
}

// Does not check the indices; callers pass positions they have verified or taken from a search.
// The state changes at once, and saving runs detached, so a slow or failing store does not hold up
// the selection.
void HomeController::select(int serverIndex, int nodeIndex, bool dedicated, bool fastest)
{
    m_state.update([=](HomeState &state) {
        state.selectedServerIndex = serverIndex;
        state.selectedSubServerIndex = nodeIndex;
        state.selectedIsDedicatedServer = dedicated;
        state.isFastestSelected = fastest;
    });
    core::startDetached(saveSelection(serverIndex, nodeIndex, fastest, dedicated),
                        QStringLiteral("Error saving selection"));
}

void HomeController::selectSharedLocation(int serverIndex, int nodeIndex)
{
    const QList<Server> &list = m_state.value().servers;
    // The location index is tested before the node index because at() needs a valid location. Both
    // refer to the list in memory now.
    if (serverIndex >= 0 && serverIndex < list.size() && nodeIndex >= 0
        && nodeIndex < list.at(serverIndex).subServers.size()) {
        select(serverIndex, nodeIndex, false, false);
    }
}

void HomeController::selectDedicatedLocation(int serverIndex, int nodeIndex)
{
    const QList<Server> &list = m_state.value().dedicatedServers;
    if (serverIndex >= 0 && serverIndex < list.size() && nodeIndex >= 0
        && nodeIndex < list.at(serverIndex).subServers.size()) {
        select(serverIndex, nodeIndex, true, false);
    }
}

void HomeController::selectFastest()
{
    const HomeState &state = m_state.value();
    const std::optional<NodePosition> next = nextFastest(
        state.servers, state.isFastestSelected, NodePosition{state.selectedServerIndex, state.selectedSubServerIndex});
    // Without any node there is nothing to move to, and the current selection stays.
    if (next) {
        select(next->serverIndex, next->nodeIndex, false, true);
    }
}

void HomeController::clearError()
{
    // Publishes only when there is an error to remove, so observers are not notified for nothing.
    if (m_state.value().error) {
        HomeState cleared = m_state.value();
        cleared.error = std::nullopt;
        m_state.set(cleared);
    }
}

// Uses no member of the controller, so a detached save can finish after the controller is gone.
// The values are written one after another: if one write throws, the later ones are skipped and
// the earlier ones remain.
QCoro::Task<> HomeController::saveSelection(int serverIndex, int nodeIndex, bool isFastest, bool isDedicated)
{
    try {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        co_await preferences->setInt(preferenceKey(keys::kLastServerIndex), serverIndex);
        co_await preferences->setInt(preferenceKey(keys::kLastSubServerIndex), nodeIndex);
        co_await preferences->setBool(preferenceKey(keys::kIsFastestSelected), isFastest);
        co_await preferences->setBool(preferenceKey(keys::kIsDedicatedSelected), isDedicated);
    } catch (...) {
        logSink(QStringLiteral("Error saving selection: ") + core::loggableErrorText(std::current_exception()));
    }
}

QList<VpsServer> HomeController::connectionCandidates(qint64 preferredVpsId, const QString &preferredDomain) const
{
    // The qualification is required: inside the class the plain name finds this member function,
    // which hides the free one.
    return servers::connectionCandidates(m_state.value(), preferredVpsId, preferredDomain);
}

void HomeController::requestServerRefresh()
{
    core::startDetached(fetchServers(true), QStringLiteral("Could not refresh server list"));
}

void HomeController::selectNodeForVps(const VpsServer &machine, bool keepFastest)
{
    const std::optional<LocatedNode> found = findNodeForMachine(m_state.value(), machine);
    if (found) {
        // The fastest mark can be kept or set here but not removed: following a machine is not a
        // choice by hand, so a selection made by the fastest rule stays under it.
        select(found->position.serverIndex, found->position.nodeIndex, found->dedicated,
               keepFastest || m_state.value().isFastestSelected);
    }
}

HomeController &homeProvider(core::StateGraph &graph) { return graph.read<HomeController>(); }

} // namespace servers
