/*
 * Turns the bytes of one list answer into a JSON report by calling the client's own parsing,
 * ranking and picking functions, so it holds no selection rules itself. The body is parsed first,
 * and the result decides the shape: a refusal gives its reason and texts, while an accepted list
 * is walked from locations down to nodes. The helpers only read the parsed data and share no
 * state.
 */
#include "catalogue_report.h"

#include "app/backend/backend_errors.h"
#include "app/servers/catalogue_parser.h"
#include "app/servers/fastest_pick.h"
#include "app/servers/list_failure.h"
#include "app/servers/load_error_text.h"
#include "app/servers/machine_ranking.h"
#include "app/servers/node_metrics.h"

#include <QJsonArray>

namespace cataloguecheck {

namespace {

using namespace servers;

QJsonObject nodeReport(const SubServer &node)
{
    QJsonArray eligible;
    // The array keeps the order of the returned list, so an id's position is part of the result.
    for (const VpsServer &machine : eligibleVpsServers(node.vpsGroup)) {
        eligible.append(machine.id);
    }
    const std::optional<VpsServer> best = bestVpsServer(node.vpsGroup);
    // machines_kept counts the whole group and can differ from the length of eligible_order.
    // Without a best machine the key stays, holding null.
    return QJsonObject{
        {QStringLiteral("id"), node.id},
        {QStringLiteral("name"), node.name},
        {QStringLiteral("status"), node.status},
        {QStringLiteral("group"),
         QJsonObject{{QStringLiteral("id"), node.vpsGroup.id}, {QStringLiteral("name"), node.vpsGroup.name}}},
        {QStringLiteral("machines_kept"), node.vpsGroup.vpsServers.size()},
        {QStringLiteral("eligible_order"), eligible},
        {QStringLiteral("best_machine"), best ? QJsonValue(best->toJson()) : QJsonValue()},
        {QStringLiteral("location_score"), locationScore(node)},
        {QStringLiteral("probe_host"), probeHost(node)},
    };
}

QJsonObject locationReport(const Server &location)
{
    QJsonArray nodes;
    for (const SubServer &node : location.subServers) {
        nodes.append(nodeReport(node));
    }
    return QJsonObject{
        {QStringLiteral("id"), location.id},     {QStringLiteral("name"), location.name},
        {QStringLiteral("type"), location.type}, {QStringLiteral("status"), location.status},
        {QStringLiteral("nodes"), nodes},
    };
}

// Returns a QJsonValue rather than an object so that "no pick" can be reported as null.
QJsonValue fastestReport(const QList<Server> &locations)
{
    const std::optional<ScoredNode> picked = pickFastest(locations);
    if (!picked) {
        return QJsonValue();
    }
    // The picked position holds indexes into this same list: serverIndex 2 with nodeIndex 0 means
    // the first node of the third location.
    const Server &location = locations.at(picked->position.serverIndex);
    return QJsonObject{
        {QStringLiteral("location_id"), location.id},
        {QStringLiteral("node_id"), location.subServers.at(picked->position.nodeIndex).id},
        {QStringLiteral("score"), picked->score},
    };
}

} // namespace

QJsonObject catalogueReport(const QByteArray &body, const QString &kindWord)
{
    const ParsedServerList parsed = parseServerListBody(body);
    if (!parsed.isAccepted()) {
        // One message serves twice: reported as it is, and wrapped in an ApiMessageError to obtain
        // the displayed sentence.
        const QString message = listFailureMessage(kindWord, networkErrorTail());
        return QJsonObject{
            {QStringLiteral("accepted"), false},
            {QStringLiteral("list"), kindWord},
            {QStringLiteral("reason"), parsed.rejection().reason},
            {QStringLiteral("message"), message},
            {QStringLiteral("shown"), servers::describeLoadError(backend::ApiMessageError(message))},
        };
    }
    const ServerListResponse &response = parsed.response();
    QJsonArray locations;
    for (const Server &location : response.servers) {
        locations.append(locationReport(location));
    }
    // The command's exit status is read from "accepted": true gives 0, while false or a missing
    // key gives 1.
    return QJsonObject{
        {QStringLiteral("accepted"), true},
        {QStringLiteral("list"), kindWord},
        {QStringLiteral("status"), response.status},
        {QStringLiteral("locations_kept"), response.servers.size()},
        {QStringLiteral("fastest"), fastestReport(response.servers)},
        {QStringLiteral("locations"), locations},
    };
}

} // namespace cataloguecheck
