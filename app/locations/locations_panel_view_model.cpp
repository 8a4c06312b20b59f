/*
 * Keeps the locations panel in step with the home state and carries out its user actions. Changes
 * in the home state, the personal lists or the latency table go through scheduleRedraw to
 * redrawNow, which rebuilds m_visible and the row model together, so a row number means the same
 * location in both. An action turns its row number into a location id or node index and starts a
 * detached coroutine. A coroutine that needs the panel after a co_await holds a QPointer to it and
 * tests that first, since the panel can be destroyed while it waits.
 */
#include "app/locations/locations_panel_view_model.h"

#include "app/backend/backend_errors.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/locations/favourites_and_recents.h"
#include "app/servers/home_controller.h"
#include "app/servers/machine_ranking.h"
#include "app/ui/qml_graph.h"

#include <stdexcept>

namespace locations {

namespace {

LocationRow rowFor(const panel::VisibleLocation &visible, const servers::HomeState &home,
                   const FavouritesAndRecents &personal, const panel::LatencyTable &latency,
                   const QSet<qint64> &expanded)
{
    // shownNodes holds positions in subServers, not the nodes themselves, so a node is looked up
    // through its location.
    const servers::Server &location = visible.location;
    const std::optional<servers::Server> selectedServer = home.selectedServer();
    const std::optional<servers::SubServer> selectedNode = home.selectedSubServer();
    // Compared by id, because the visible list is filtered and sorted and its positions differ
    // from the indexes in the home state.
    const bool selected = selectedServer && selectedServer->id == location.id;

    LocationRow row;
    row.locationId = location.id;
    row.name = location.name;
    row.image = location.image;
    row.favourite = personal.isFavourite(location.id);
    row.selected = selected;
    row.latencyMs = panel::latencyOf(visible, latency);
    row.expandable = visible.shownNodes.size() >= panel::kExpandableNodeCount;
    // An id may stay in the expanded set while a search leaves too few nodes to open the row. The
    // row is then drawn closed and opens again once enough nodes are shown.
    row.expanded = row.expandable && expanded.contains(location.id);
    if (row.expandable) {
        for (const int position : visible.shownNodes) {
            const servers::SubServer &node = location.subServers.at(position);
            row.nodes.append({node.name, selected && selectedNode && selectedNode->id == node.id});
        }
    }
    return row;
}

} // namespace

// The services are copied out of the environment here, so an environment put in the graph later
// does not reach this panel.
LocationsPanelViewModel::LocationsPanelViewModel(QObject *parent)
    : LocationsPanelViewModel(ui::QmlGraph::graph(), ui::QmlGraph::graph().read<LocationsPanelEnvironment>().services(),
                              parent)
{
}

// m_services is declared ahead of m_prober, so the prober's settings are read from the filled
// member and not from the moved-from parameter.
LocationsPanelViewModel::LocationsPanelViewModel(core::StateGraph &graph, Services services, QObject *parent)
    : QObject(parent),
      m_graph(graph),
      m_services(std::move(services)),
      m_home(
          graph, this,
          [this](servers::HomeController &home, QObject *context) {
              home.stateHolder().listen(
                  context, [this](const servers::HomeState &, const servers::HomeState &) { onHomeStateChanged(); });
          },
          [this] { onHomeReplaced(); }),
      m_personal(new FavouritesAndRecents(this)),
      m_prober(LatencyProber::Settings{.ping = m_services.ping,
                                       .batchSize = m_services.timings.probeBatchSize,
                                       .probeLimit = m_services.timings.probeLimit},
               this)
{
    connect(m_personal, &FavouritesAndRecents::changed, this, &LocationsPanelViewModel::scheduleRedraw);
    connect(&m_prober, &LatencyProber::tableChanged, this, &LocationsPanelViewModel::scheduleRedraw);
    connect(&m_prober, &LatencyProber::probingChanged, this, &LocationsPanelViewModel::probingChanged);
    static_cast<void>(m_home.get());
    // The interval is set here, but the timer does not run until start().
    m_probeTimer.setInterval(m_services.timings.probeInterval);
    connect(&m_probeTimer, &QTimer::timeout, this, &LocationsPanelViewModel::onProbeTick);
    // Fills the model and the area at once, so bindings find a drawn state even before start().
    redrawNow();
}

LocationsPanelViewModel::~LocationsPanelViewModel() = default;

void LocationsPanelViewModel::start()
{
    // A second call would load everything twice. The flag also tells onHomeReplaced whether the
    // panel should load a replaced catalogue itself.
    if (m_started) {
        return;
    }
    m_started = true;
    core::startDetached(m_personal->load(), QStringLiteral("Loading favourites and recents"));
    core::startDetached(fetchAfterFirstFrame(), QStringLiteral("Loading locations"));
    m_probeTimer.start();
}

QCoro::Task<> LocationsPanelViewModel::fetchAfterFirstFrame()
{
    const QPointer<LocationsPanelViewModel> self(this);
    // A sleep of zero gives the turn back to the event loop, and the panel may be gone when the
    // coroutine resumes.
    co_await engine::sleep(std::chrono::milliseconds(0));
    if (!self) {
        co_return;
    }
    co_await m_home->fetchServers(false);
}

const servers::HomeState &LocationsPanelViewModel::homeState() const { return m_home->state(); }

std::optional<vpn::VpnStatus> LocationsPanelViewModel::vpnStatus() const { return m_services.connection.status(); }

bool LocationsPanelViewModel::fastestSelected() const { return homeState().isFastestSelected; }

void LocationsPanelViewModel::setTabIndex(int index)
{
    // The range is checked before the cast, so m_tab holds no value outside the tabs.
    if (index < 0 || index >= panel::kTabCount || index == tabIndex()) {
        return;
    }
    m_tab = static_cast<panel::Tab>(index);
    emit tabIndexChanged();
    redrawNow();
}

void LocationsPanelViewModel::setSearchText(const QString &text)
{
    // Lowered before the comparison, so "Paris" typed over "paris" changes nothing. The property
    // also reads back in lower case.
    const QString lowered = text.toLower();
    if (lowered == m_searchText) {
        return;
    }
    m_searchText = lowered;
    emit searchTextChanged();
    redrawNow();
}

void LocationsPanelViewModel::setSortByName(bool sort)
{
    if (sort == m_sortByName) {
        return;
    }
    m_sortByName = sort;
    emit sortByNameChanged();
    redrawNow();
}

void LocationsPanelViewModel::toggleSort() { setSortByName(!m_sortByName); }

void LocationsPanelViewModel::setPageActive(bool active)
{
    // No redraw is needed, because the flag affects nothing but onProbeTick.
    if (active != m_pageActive) {
        m_pageActive = active;
        emit pageActiveChanged();
    }
}

// The pointer leads into m_visible and is good just until the next redraw replaces that list. Null
// means the row is out of range, as it can be when the list has shrunk since the tap.
const panel::VisibleLocation *LocationsPanelViewModel::visibleAt(int row) const
{
    if (row < 0 || row >= m_visible.locations.size()) {
        return nullptr;
    }
    return &m_visible.locations.at(row);
}

void LocationsPanelViewModel::toggleExpanded(int row)
{
    const panel::VisibleLocation *visible = visibleAt(row);
    if (!visible) {
        return;
    }
    // The id is copied out first, since redrawNow replaces the list that `visible` points into.
    const qint64 id = visible->location.id;
    // remove() reports whether the id was there, so one lookup decides between closing and
    // opening.
    if (!m_expanded.remove(id)) {
        m_expanded.insert(id);
    }
    redrawNow();
}

void LocationsPanelViewModel::toggleFavourite(int row)
{
    if (const panel::VisibleLocation *visible = visibleAt(row)) {
        core::startDetached(m_personal->toggleFavourite(visible->location.id), QStringLiteral("Saving favourites"));
    }
}

void LocationsPanelViewModel::activateRow(int row)
{
    if (row < 0 || row >= m_model.count()) {
        return;
    }
    if (m_model.rows().at(row).expandable) {
        toggleExpanded(row);
    } else {
        pickRow(row);
    }
}

void LocationsPanelViewModel::pickRow(int row)
{
    const panel::VisibleLocation *visible = visibleAt(row);
    if (!visible || visible->shownNodes.isEmpty()) {
        return;
    }
    core::startDetached(pickLocation(visible->location.id, visible->shownNodes.constFirst()),
                        QStringLiteral("Picking a location"));
}

void LocationsPanelViewModel::pickNode(int row, int shownPosition)
{
    const panel::VisibleLocation *visible = visibleAt(row);
    if (!visible || shownPosition < 0 || shownPosition >= visible->shownNodes.size()) {
        return;
    }
    // A shown position is translated into an index in subServers: with shownNodes {0, 3, 5},
    // position 1 picks node 3.
    core::startDetached(pickLocation(visible->location.id, visible->shownNodes.at(shownPosition)),
                        QStringLiteral("Picking a location"));
}

void LocationsPanelViewModel::pickFastest()
{
    core::startDetached(pickFastestLocation(), QStringLiteral("Picking the fastest location"));
}

void LocationsPanelViewModel::refresh()
{
    core::startDetached(refreshLocations(), QStringLiteral("Refreshing locations"));
}

void LocationsPanelViewModel::retry() { core::startDetached(retryLoad(), QStringLiteral("Retrying the locations")); }

void LocationsPanelViewModel::openContactPage()
{
    core::startDetached(launchContactPage(), QStringLiteral("Opening the contact page"));
}

// The id is resolved to a list index through the current tab. An id that rowListOf cannot place
// ends the pick with nothing changed.
QCoro::Task<> LocationsPanelViewModel::pickLocation(qint64 locationId, int nodeIndex)
{
    const servers::HomeState &home = homeState();
    const std::optional<panel::RowList> list = panel::rowListOf(m_tab, locationId, home);
    if (!list) {
        co_return;
    }
    const std::optional<vpn::VpnStatus> status = vpnStatus();
    // An index alone is ambiguous between the shared and the dedicated list, so the dedicated flag
    // is part of the comparison.
    const bool sameChoice = list->index == home.selectedServerIndex && nodeIndex == home.selectedSubServerIndex
                            && list->dedicated == home.selectedIsDedicatedServer;
    // Picking the node in use again must not drop a live connection. While the fastest choice is
    // in force, the same node still counts as a new pick.
    if (sameChoice && !home.isFastestSelected && status && vpn::isActive(*status)) {
        co_return;
    }
    const QPointer<LocationsPanelViewModel> self(this);
    // Detached, so that connecting does not wait for the recents to be saved.
    core::startDetached(m_personal->recordRecent(locationId), QStringLiteral("Saving recents"));
    if (list->dedicated) {
        m_home->selectDedicatedLocation(list->index, nodeIndex);
    } else {
        m_home->selectSharedLocation(list->index, nodeIndex);
    }
    // Comes after the selection, because connectToSelection reads the node back from the home
    // state.
    core::startDetached(connectToSelection(), QStringLiteral("Connecting to the selection"));
    co_return;
}

QCoro::Task<> LocationsPanelViewModel::pickFastestLocation()
{
    const std::optional<vpn::VpnStatus> status = vpnStatus();
    if (homeState().isFastestSelected && status && vpn::isActive(*status)) {
        co_return;
    }
    m_home->selectFastest();
    // Read after selectFastest, so the location recorded as recent is the one just chosen. With
    // nothing selected, no recent is recorded.
    if (const std::optional<servers::Server> selected = homeState().selectedServer()) {
        core::startDetached(m_personal->recordRecent(selected->id), QStringLiteral("Saving recents"));
    }
    core::startDetached(connectToSelection(), QStringLiteral("Connecting to the selection"));
    co_return;
}

QCoro::Task<> LocationsPanelViewModel::connectToSelection()
{
    // Status, node and machine are all needed. If one is missing, the procedure ends before it
    // touches the connection.
    const std::optional<vpn::VpnStatus> status = vpnStatus();
    const std::optional<servers::SubServer> node = homeState().selectedSubServer();
    if (!status || !node) {
        co_return;
    }
    const std::optional<servers::VpsServer> machine = servers::bestVpsServer(node->vpsGroup);
    if (!machine) {
        co_return;
    }
    // The connection control outlives the panel (it belongs to the VPN connection), so the
    // procedure may run on after the panel is gone.
    const vpn::ScreenConnection connection = m_services.connection;
    if (vpn::isActive(*status)) {
        // A move to another location, not the end of protection: a kill switch keeps blocking.
        co_await connection.disconnectForMove();
    }
    co_await connection.connect(machine->domain, machine->id);
}

QCoro::Task<> LocationsPanelViewModel::refreshLocations()
{
    // One refresh at a time: a second call returns at once and does not wait for the first.
    if (m_refreshing) {
        co_return;
    }
    const QPointer<LocationsPanelViewModel> self(this);
    setRefreshing(true);
    // Taken before the fetch, which may fill the list. It decides below how a failure is shown.
    const bool hadList = !homeState().servers.isEmpty();
    try {
        co_await m_home->fetchServers(true);
        if (!self) {
            co_return;
        }
        // With a list from before, an error becomes a notice and is cleared, a version error being
        // cleared without the notice. With no earlier list the error stays in the state, where
        // redrawNow turns it into the error view.
        const std::optional<QString> error = homeState().error;
        if (!hadList || !error) {
            co_await probeVisibleList(true);
        } else {
            // A list is on screen: it stays, and the failure becomes a notice.
            if (!backend::isVersionError(std::runtime_error(error->toStdString()))) {
                m_services.showErrorNotice(*error);
            }
            m_home->clearError();
        }
    } catch (...) {
        // The flag is reset before the exception goes on to whoever awaits the refresh, or the
        // refreshing state would never end.
        if (self) {
            setRefreshing(false);
        }
        throw;
    }
    if (self) {
        setRefreshing(false);
    }
}

QCoro::Task<> LocationsPanelViewModel::retryLoad()
{
    const QPointer<LocationsPanelViewModel> self(this);
    setRefreshing(true);
    try {
        co_await m_home->fetchServers(true);
        if (self && !homeState().servers.isEmpty()) {
            co_await probeVisibleList(true);
        }
    } catch (const std::exception &error) {
        // Standard exceptions end in the log here instead of being thrown on, so the flag reset
        // below runs after a failure too.
        logSink(QStringLiteral("Retry failed: ") + core::loggableErrorText(error));
    }
    if (self) {
        setRefreshing(false);
    }
}

QCoro::Task<> LocationsPanelViewModel::probeVisibleList(bool force)
{
    // With a redraw still pending, m_visible is the list from before the change, and the hosts of
    // the old list would be measured.
    if (m_redrawScheduled) {
        redrawNow();
    }
    co_await m_prober.probeHosts(panel::probeHostsOf(m_visible.locations), force);
}

QCoro::Task<> LocationsPanelViewModel::launchContactPage()
{
    // Launcher and address are copied into the coroutine, which therefore needs nothing from the
    // panel after the first wait.
    const UrlLauncher launch = m_services.launchUrl;
    const QUrl url = m_services.contactPageUrl;
    bool opened = false;
    try {
        opened = co_await launch(url, true);
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error launching contact URL: ") + core::loggableErrorText(error));
    }
    // A launcher that reports false and one that throws both lead to the second attempt in the
    // default mode.
    if (opened) {
        co_return;
    }
    try {
        co_await launch(url, false);
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Fallback launch error: ") + core::loggableErrorText(error));
    }
}

void LocationsPanelViewModel::onHomeStateChanged()
{
    // The order in which the two zero timers fire does not matter, as probeVisibleList carries out
    // a pending redraw itself.
    scheduleRedraw();
    // After the next frame: the probe sees the list that frame shows.
    QTimer::singleShot(0, this,
                       [this] { core::startDetached(probeVisibleList(false), QStringLiteral("Measuring latency")); });
}

void LocationsPanelViewModel::onHomeReplaced()
{
    onHomeStateChanged();
    // A shown panel always has a catalogue, or a load of one, behind it.
    if (m_started) {
        // Before start() this is left out, because start() asks for the catalogue itself.
        core::startDetached(m_home->fetchServers(false), QStringLiteral("Loading locations"));
    }
}

void LocationsPanelViewModel::onProbeTick()
{
    // The timer keeps running while the page is hidden and its ticks are skipped. After a return
    // to the page, the next pass can be up to a full interval away, 300 seconds by default.
    if (m_pageActive) {
        core::startDetached(probeVisibleList(true), QStringLiteral("Measuring latency"));
    }
}

void LocationsPanelViewModel::setRefreshing(bool refreshing)
{
    if (refreshing != m_refreshing) {
        m_refreshing = refreshing;
        emit refreshingChanged();
    }
}

// Merges bursts: ten change signals in one turn of the event loop lead to one redraw.
void LocationsPanelViewModel::scheduleRedraw()
{
    if (m_redrawScheduled) {
        return;
    }
    m_redrawScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct redrawNow may have cleared the flag in the meantime, and then nothing is left
        // to draw.
        if (m_redrawScheduled) {
            redrawNow();
        }
    });
}

void LocationsPanelViewModel::redrawNow()
{
    // Cleared first, so a change that arrives during the redraw can schedule another one.
    m_redrawScheduled = false;
    const servers::HomeState &home = homeState();
    const QList<servers::Server> listed =
        panel::tabLocations(m_tab, home, m_personal->recents(), m_personal->favourites());
    m_visible = panel::visibleList(listed, m_searchText, m_sortByName);
    // Rows opened by a search join the same set as rows opened by hand, so they stay open after
    // the search text is cleared. This has to happen before the rows are built from the set.
    for (const qint64 id : m_visible.expandedBySearch) {
        m_expanded.insert(id);
    }

    QList<LocationRow> rows;
    rows.reserve(m_visible.locations.size());
    for (const panel::VisibleLocation &visible : m_visible.locations) {
        rows.append(rowFor(visible, home, *m_personal, m_prober.table(), m_expanded));
    }
    m_model.setRows(std::move(rows));

    // Converted by numeric value, so the enumerators of Area must keep the order of the values
    // listArea returns.
    m_area = static_cast<Area>(panel::listArea(home, m_tab, m_visible.locations.isEmpty()));
    m_errorView = panel::errorView(home.error);
    // Emitted last, so bindings that react to it read the new area and error together with the new
    // rows.
    emit viewChanged();
}

} // namespace locations
