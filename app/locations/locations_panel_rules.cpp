/*
 * Computes what the locations panel shows from the home state and the user's choices. A tab's
 * locations come from tabLocations(), visibleList() narrows and sorts them, and the node positions
 * it keeps then decide which hosts are probed and which latency a location gets. Those positions
 * index the location's own subServers, so they hold only for the copy stored beside them. The
 * remaining functions map a picked row back to its source list and choose between rows,
 * placeholders and error text.
 */
#include "app/locations/locations_panel_rules.h"

#include "app/servers/node_metrics.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace locations::panel {

namespace {

constexpr int kGoodUpToMs = 180;
constexpr int kFairUpToMs = 280;
constexpr int kLongestPlausibleMs = 10000;

// The pointer refers into the given list, so it is good only while that list lives unchanged; null
// means the id is not there.
const servers::Server *findById(const QList<servers::Server> &list, qint64 id)
{
    const auto found = std::find_if(list.cbegin(), list.cend(), [id](const servers::Server &s) { return s.id == id; });
    return found == list.cend() ? nullptr : &*found;
}

int indexOfId(const QList<servers::Server> &list, qint64 id)
{
    const auto found = std::find_if(list.cbegin(), list.cend(), [id](const servers::Server &s) { return s.id == id; });
    return found == list.cend() ? -1 : static_cast<int>(found - list.cbegin());
}

QList<int> allPositions(const servers::Server &location)
{
    // Three nodes give the positions 0, 1 and 2.
    QList<int> positions(location.subServers.size());
    std::iota(positions.begin(), positions.end(), 0);
    return positions;
}

} // namespace

QStringList tabTitles()
{
    return {QStringLiteral("All Locations"), QStringLiteral("Recent"), QStringLiteral("Dedicated IP"),
            QStringLiteral("Favorites")};
}

QList<servers::Server> unionOfLists(const servers::HomeState &state)
{
    QList<servers::Server> locations = state.servers;
    QSet<qint64> ids;
    for (const servers::Server &location : state.servers) {
        ids.insert(location.id);
    }
    // When an id is in both lists the shared entry wins. Adding each accepted id to the set also
    // drops repeats within the dedicated list.
    for (const servers::Server &location : state.dedicatedServers) {
        if (!ids.contains(location.id)) {
            ids.insert(location.id);
            locations.append(location);
        }
    }
    return locations;
}

QList<servers::Server> tabLocations(Tab tab, const servers::HomeState &state, const QList<qint64> &recents,
                                    const QList<qint64> &favourites)
{
    switch (tab) {
    case Tab::AllLocations:
        return unionOfLists(state);
    case Tab::Recent: {
        const QList<servers::Server> all = unionOfLists(state);
        QList<servers::Server> locations;
        // The result follows the order of the recent ids, and an id that is no longer in the
        // catalogue is skipped. Favorites below differs: it keeps the catalogue's order, whatever
        // the order of the favourite ids.
        for (const qint64 id : recents) {
            if (const servers::Server *location = findById(all, id)) {
                locations.append(*location);
            }
        }
        return locations;
    }
    case Tab::DedicatedIp:
        return state.dedicatedServers;
    case Tab::Favorites: {
        QList<servers::Server> locations = unionOfLists(state);
        locations.removeIf(
            [&favourites](const servers::Server &location) { return !favourites.contains(location.id); });
        return locations;
    }
    }
    return {};
}

QList<servers::SubServer> VisibleLocation::nodes() const
{
    QList<servers::SubServer> nodes;
    nodes.reserve(shownNodes.size());
    for (const int position : shownNodes) {
        // Each position must be a valid index into subServers, as at() does not accept one out of
        // range.
        nodes.append(location.subServers.at(position));
    }
    return nodes;
}

VisibleList visibleList(const QList<servers::Server> &locations, const QString &searchText, bool sortByName)
{
    VisibleList result;
    const QString needle = searchText.trimmed().toLower();
    result.locations.reserve(locations.size());
    for (const servers::Server &location : locations) {
        if (needle.isEmpty() || location.name.toLower().contains(needle)) {
            result.locations.append({location, allPositions(location)});
            continue;
        }
        // The name did not match, so the nodes decide. Searching "ber" in a location "Germany"
        // with nodes "Berlin 1", "Munich 1" and "Berlin 2" keeps positions 0 and 2 and lists the
        // location as expanded by the search.
        QList<int> matching;
        for (int i = 0; i < location.subServers.size(); ++i) {
            if (location.subServers.at(i).name.toLower().contains(needle)) {
                matching.append(i);
            }
        }
        if (!matching.isEmpty()) {
            result.locations.append({location, matching});
            result.expandedBySearch.append(location.id);
        }
    }
    if (sortByName) {
        // A stable sort leaves locations with equal names in the order they came in.
        std::stable_sort(
            result.locations.begin(), result.locations.end(),
            [](const VisibleLocation &a, const VisibleLocation &b) { return a.location.name < b.location.name; });
    }
    return result;
}

QStringList probeHostsOf(const QList<VisibleLocation> &locations)
{
    QStringList hosts;
    QSet<QString> seen;
    for (const VisibleLocation &visible : locations) {
        for (const int position : visible.shownNodes) {
            const QString host = servers::probeHost(visible.location.subServers.at(position));
            if (!host.isEmpty() && !seen.contains(host)) {
                seen.insert(host);
                hosts.append(host);
            }
        }
    }
    return hosts;
}

std::optional<int> latencyOf(const VisibleLocation &location, const LatencyTable &table)
{
    std::optional<int> best;
    for (const int position : location.shownNodes) {
        const auto entry = table.constFind(servers::probeHost(location.location.subServers.at(position)));
        // Hosts not probed yet and failed probes are passed over: nodes at 120, failed and 95 give
        // 95, and a location with no measured node gives none.
        if (entry != table.cend() && entry->has_value() && (!best || **entry < *best)) {
            best = **entry;
        }
    }
    return best;
}

std::optional<int> latencyFromRoundTrip(std::chrono::nanoseconds roundTrip)
{
    if (roundTrip <= std::chrono::nanoseconds::zero()) {
        return std::nullopt;
    }
    // Rounding up means a positive time never shows as 0: 42,100,000 ns becomes 43 and 1 ns
    // becomes 1. The limit applies after rounding, so 10,000.2 ms becomes 10001 and is rejected.
    const auto milliseconds = static_cast<qint64>(std::ceil(static_cast<double>(roundTrip.count()) / 1e6));
    if (milliseconds > kLongestPlausibleMs) {
        return std::nullopt;
    }
    return static_cast<int>(milliseconds);
}

LatencyGrade latencyGrade(std::optional<int> milliseconds)
{
    if (!milliseconds || *milliseconds <= kGoodUpToMs) {
        return LatencyGrade::Good;
    }
    return *milliseconds <= kFairUpToMs ? LatencyGrade::Fair : LatencyGrade::Poor;
}

QColor latencyColour(LatencyGrade grade)
{
    switch (grade) {
    case LatencyGrade::Good:
        return QColor(0x41, 0xA4, 0x9A);
    case LatencyGrade::Fair:
        return QColor(0xFF, 0x98, 0x00);
    case LatencyGrade::Poor:
        return QColor(0xF0, 0x37, 0x38);
    }
    return {};
}

std::optional<RowList> rowListOf(Tab tab, qint64 locationId, const servers::HomeState &state)
{
    const int shared = indexOfId(state.servers, locationId);
    const int dedicated = indexOfId(state.dedicatedServers, locationId);
    // An id in both lists resolves to the dedicated one on the dedicated tab and to the shared one
    // elsewhere. On the dedicated tab an id found only in the shared list gives none, while the
    // other tabs fall back to the dedicated list.
    if (tab == Tab::DedicatedIp || shared < 0) {
        if (dedicated < 0) {
            return std::nullopt;
        }
        return RowList{.dedicated = true, .index = dedicated};
    }
    return RowList{.dedicated = false, .index = shared};
}

ListArea listArea(const std::optional<servers::HomeState> &state, Tab tab, bool visibleListEmpty)
{
    // Loading and failure take over the area only while the shared list is empty, so a refresh,
    // even a failed one, leaves loaded rows in place. The checks for a missing state come first
    // because the later ones dereference it.
    if (!state || (state->isLoading && state->servers.isEmpty())) {
        return ListArea::Placeholders;
    }
    if (state->error && state->servers.isEmpty()) {
        return ListArea::Error;
    }
    if (visibleListEmpty) {
        return tab == Tab::DedicatedIp ? ListArea::DedicatedInfo : ListArea::NoLocations;
    }
    return ListArea::Rows;
}

ErrorView errorView(const std::optional<QString> &error)
{
    static const QRegularExpression kLeadingMarker(QStringLiteral("^\\s*Exception:"));
    static const QRegularExpression kFurtherMarkers(QStringLiteral("Exception:\\s*"));
    // "Exception: Exception: Server down" loses its leading marker, then the further one, and is
    // trimmed to "Server down". A text made only of markers ends up empty and gets the connection
    // hint, whereas a missing error starts from the default sentence.
    QString message = error.value_or(QStringLiteral("Could not load locations."));
    message.remove(kLeadingMarker);
    message.remove(kFurtherMarkers);
    message = message.trimmed();
    if (message.isEmpty()) {
        message = QStringLiteral("Check your connection and try again.");
    }
    // Lower-cased only for the comparison; the message shown keeps its own case.
    const QString lower = message.toLower();
    const bool update = lower.contains(QLatin1String("version")) || lower.contains(QLatin1String("update the app"))
                        || lower.contains(QLatin1String("update to the latest"));
    return ErrorView{.title = update ? QStringLiteral("Update Required") : QStringLiteral("Failed to load locations"),
                     .message = message,
                     .updateRequired = update};
}

} // namespace locations::panel
