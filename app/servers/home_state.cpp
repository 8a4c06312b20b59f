/*
 * Resolves the stored indices into the chosen location and node, and renders the state as text.
 * The lookups build on each other: selectedSubServer asks selectedServer, which asks activeList,
 * so the dedicated flag decides the list for both levels. Nothing is cached, so a replaced list or
 * index takes effect on the next call.
 */
#include "app/servers/home_state.h"

#include <QStringList>

namespace servers {

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString listText(const QList<Server> &locations)
{
    QStringList entries;
    entries.reserve(locations.size());
    for (const Server &location : locations) {
        entries.append(QStringLiteral("Server(id: %1, name: %2, nodes: %3)")
                           .arg(location.id)
                           .arg(location.name)
                           .arg(location.subServers.size()));
    }
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// The reference points into this state, so it must not be kept once the state is gone.
const QList<Server> &HomeState::activeList() const { return selectedIsDedicatedServer ? dedicatedServers : servers; }

std::optional<Server> HomeState::selectedServer() const
{
    const QList<Server> &list = activeList();
    // With an empty list the default index 0 already meets 0 >= size, so nothing is selected
    // before a load.
    if (selectedServerIndex < 0 || selectedServerIndex >= list.size()) {
        return std::nullopt;
    }
    return list.at(selectedServerIndex);
}

std::optional<SubServer> HomeState::selectedSubServer() const
{
    const std::optional<Server> location = selectedServer();
    // The location is tested first because the size is read through it. With two nodes an index of
    // 2 gives none, though selectedServer still answers.
    if (!location || selectedSubServerIndex < 0 || selectedSubServerIndex >= location->subServers.size()) {
        return std::nullopt;
    }
    return location->subServers.at(selectedSubServerIndex);
}

QString HomeState::toString() const
{
    return QStringLiteral("HomeState(isLoading: ") + boolText(isLoading) + QStringLiteral(", servers: ")
           + listText(servers) + QStringLiteral(", dedicatedServers: ") + listText(dedicatedServers)
           + QStringLiteral(", selectedServerIndex: ") + QString::number(selectedServerIndex)
           + QStringLiteral(", selectedSubServerIndex: ") + QString::number(selectedSubServerIndex)
           + QStringLiteral(", selectedIsDedicatedServer: ") + boolText(selectedIsDedicatedServer)
           + QStringLiteral(", isFastestSelected: ") + boolText(isFastestSelected) + QStringLiteral(", userId: ")
           + userId + QStringLiteral(", error: ") + error.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

} // namespace servers
