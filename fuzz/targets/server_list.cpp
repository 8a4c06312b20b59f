// The answer of /api/servers and /api/dedicated/servers (one parser reads both), then what the
// client computes from an accepted list at once: the machines' order and the fastest node. Every
// answer is also read cut in two halves, which must come to the same.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "app/servers/catalogue_parser.h"
#include "app/servers/fastest_pick.h"
#include "app/servers/machine_ranking.h"
#include "app/servers/node_metrics.h"

#include <limits>

ZEMBREL_FUZZ_TARGET(server_list)
{
    const QByteArray body = fuzz::bytesOf(data, size);
    const QDateTime parsedAt(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const servers::ParsedServerList parsed =
        servers::parseServerListBody(body, parsedAt, std::numeric_limits<qsizetype>::max());
    fuzz::require(servers::parseServerListBody(body, parsedAt, 0) == parsed,
                  "read in two halves, the answer reads as it does whole");
    if (!parsed.isAccepted()) {
        fuzz::require(!parsed.rejection().reason.isEmpty(), "a refused list says why");
        return;
    }
    const QList<servers::Server> &locations = parsed.response().servers;
    for (const servers::Server &location : locations) {
        for (const servers::SubServer &node : location.subServers) {
            const std::optional<servers::VpsServer> best = servers::bestVpsServer(node.vpsGroup);
            fuzz::require(!best || !servers::eligibleVpsServers(node.vpsGroup).isEmpty(),
                          "the best machine is an eligible one");
            (void)servers::locationScore(node);
            (void)servers::probeHost(node);
        }
    }
    if (const std::optional<servers::ScoredNode> fastest = servers::pickFastest(locations)) {
        const servers::NodePosition position = fastest->position;
        fuzz::require(position.serverIndex >= 0 && position.serverIndex < locations.size() && position.nodeIndex >= 0
                          && position.nodeIndex < locations.at(position.serverIndex).subServers.size(),
                      "the fastest node is in the list");
        (void)servers::nextFastest(locations, true, position);
    }
}
