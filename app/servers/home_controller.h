#pragma once

#include "app/core/state_holder.h"
#include "app/servers/home_state.h"
#include "app/servers/home_timings.h"

#include "engine/async.h"

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace servers {

// The location catalogue in memory and the user's choice of location, published as one
// HomeState. Loads the two lists one load at a time, restores and saves the choice, picks the
// fastest node and yields the order in which machines are tried when a connect fails.
class HomeController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeController)
public:
    // The install device identifier.
    using DeviceIdReader = std::function<QCoro::Task<QString>()>;

    struct Settings {
        HomeTimings timings;
        DeviceIdReader readDeviceId;
    };

    explicit HomeController(core::StateGraph &graph);
    HomeController(core::StateGraph &graph, Settings settings);

    [[nodiscard]] static Settings defaultSettings(core::StateGraph &graph);

    [[nodiscard]] const HomeState &state() const { return m_state.value(); }
    [[nodiscard]] const core::StateHolder<HomeState> &stateHolder() const { return m_state; }

    // Loads the catalogue unless a list is already there (force skips that check). One load
    // runs at a time: callers during a load share its end, and forced requests arriving
    // meanwhile collapse into one more load after it. Never fails.
    QCoro::Task<> fetchServers(bool force = false);

    // Choose a node by hand; out-of-range indices change nothing.
    void selectSharedLocation(int serverIndex, int nodeIndex);
    void selectDedicatedLocation(int serverIndex, int nodeIndex);
    // Choose by the fastest rule; asking again while the fastest rule chose moves to the next
    // best node.
    void selectFastest();
    void clearError();

    // Writes the four selection preferences; failures are logged only.
    QCoro::Task<> saveSelection(int serverIndex, int nodeIndex, bool isFastest = false, bool isDedicated = false);
    // Publishes a failed load: the lists stay, the error is set. A refused version also opens
    // the forced update.
    void recordLoadFailure(const std::exception_ptr &error);
    // The machines to try for a connect, in order (see servers::connectionCandidates).
    [[nodiscard]] QList<VpsServer> connectionCandidates(qint64 preferredVpsId, const QString &preferredDomain) const;
    // Starts a forced load without waiting for it.
    void requestServerRefresh();
    // Moves the selection to the first node holding `machine` (same id, domain or ip): the
    // selection follows the machine a connect actually used. `keepFastest` marks it as chosen
    // by the fastest rule.
    void selectNodeForVps(const VpsServer &machine, bool keepFastest);

private:
    struct LoadResult {
        HomeState state;
        bool versionRefused = false;
    };

    QCoro::Task<> hydrateSelection();
    QCoro::Task<LoadResult> loadCatalogue();
    // Runs one load and publishes its result; an unexpected failure is logged with
    // `failureLine` and recorded.
    QCoro::Task<std::optional<LoadResult>> loadAndPublish(QString failureLine);
    [[nodiscard]] LoadResult failedLoad(const std::exception_ptr &error) const;
    void select(int serverIndex, int nodeIndex, bool dedicated, bool fastest);
    void markLoading();
    void showForcedUpdate(const std::exception_ptr &error) const;

    core::StateGraph &m_graph;
    Settings m_settings;
    core::StateHolder<HomeState> m_state;
    bool m_fetchInFlight = false;
    bool m_pendingForcedRefresh = false;
    std::optional<engine::SharedCompletion<>> m_fetchCompletion;
};

// The controller in the graph (created on first use, discarded at sign-out).
[[nodiscard]] HomeController &homeProvider(core::StateGraph &graph);

} // namespace servers
