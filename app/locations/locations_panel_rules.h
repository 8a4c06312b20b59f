#pragma once

#include "app/servers/home_state.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

// The locations panel's rules as pure functions: which locations each tab lists, what a search
// keeps, how latency is judged and coloured, which list a picked row belongs to and what the
// error view says. The panel's view-model runs them; nothing here keeps state.
namespace locations::panel {

enum class Tab { AllLocations = 0, Recent = 1, DedicatedIp = 2, Favorites = 3 };
inline constexpr int kTabCount = 4;

// "All Locations", "Recent", "Dedicated IP", "Favorites", in tab order.
[[nodiscard]] QStringList tabTitles();

// Every shared location in response order, then each dedicated one whose id is not there yet.
[[nodiscard]] QList<servers::Server> unionOfLists(const servers::HomeState &state);

// The locations a tab lists before search and sort.
[[nodiscard]] QList<servers::Server> tabLocations(Tab tab, const servers::HomeState &state,
                                                  const QList<qint64> &recents, const QList<qint64> &favourites);

// A location as the panel shows it: the location itself and the positions, in its own node
// list, of the nodes the search kept (all of them when the name matched or nothing is searched).
struct VisibleLocation {
    servers::Server location;
    QList<int> shownNodes;

    [[nodiscard]] QList<servers::SubServer> nodes() const;

    friend bool operator==(const VisibleLocation &, const VisibleLocation &) = default;
};

struct VisibleList {
    QList<VisibleLocation> locations;
    // Locations kept only for some of their nodes: they are shown expanded.
    QList<qint64> expandedBySearch;
};

// Search (lower-cased, trimmed): a location whose name contains it stays whole; otherwise only
// its nodes whose name contains it stay, and it is dropped when none does. Then, when sorting
// is on, by name in plain (case-sensitive) text order.
[[nodiscard]] VisibleList visibleList(const QList<servers::Server> &locations, const QString &searchText,
                                      bool sortByName);

// The distinct, non-empty probe hosts of every shown node, in order.
[[nodiscard]] QStringList probeHostsOf(const QList<VisibleLocation> &locations);

// Latency per probe host in milliseconds; an entry without a value marks a failed probe.
using LatencyTable = QHash<QString, std::optional<int>>;

// The smallest known latency among the location's shown nodes.
[[nodiscard]] std::optional<int> latencyOf(const VisibleLocation &location, const LatencyTable &table);

// The measured round trip in whole milliseconds, rounded up; none for 0 or less and above 10000.
[[nodiscard]] std::optional<int> latencyFromRoundTrip(std::chrono::nanoseconds roundTrip);

enum class LatencyGrade { Good, Fair, Poor };
// No value or up to 180 ms: good; 181 to 280 ms: fair; above: poor.
[[nodiscard]] LatencyGrade latencyGrade(std::optional<int> milliseconds);
// Teal #41A49A, orange #FF9800, red #F03738.
[[nodiscard]] QColor latencyColour(LatencyGrade grade);

// Which catalogue list a row picks from, and its index there; none when the id is in neither.
struct RowList {
    bool dedicated = false;
    int index = -1;

    friend bool operator==(const RowList &, const RowList &) = default;
};
[[nodiscard]] std::optional<RowList> rowListOf(Tab tab, qint64 locationId, const servers::HomeState &state);

// What the list area shows, first rule that applies.
enum class ListArea { Placeholders, Error, DedicatedInfo, NoLocations, Rows };
[[nodiscard]] ListArea listArea(const std::optional<servers::HomeState> &state, Tab tab, bool visibleListEmpty);

// Rows showing this many nodes or more expand instead of picking at once.
inline constexpr qsizetype kExpandableNodeCount = 4;

struct ErrorView {
    QString title;
    QString message;
    bool updateRequired = false;

    friend bool operator==(const ErrorView &, const ErrorView &) = default;
};
// The error view for a load failure; "Update Required" when the text speaks of the version.
[[nodiscard]] ErrorView errorView(const std::optional<QString> &error);

} // namespace locations::panel
