/*
 * Turns the text of one wg dump into a single record by adding up the peers' byte counts and
 * keeping the newest handshake. Lines are told apart by their number of tab-separated fields
 * alone.
 */
#include "tunneld/tunnel_traffic.h"

#include <QList>

#include <algorithm>

namespace tunneld {

namespace {

constexpr qsizetype kInterfaceFields = 4;
constexpr qsizetype kPeerFields = 8;
constexpr qsizetype kHandshakeField = 4;
constexpr qsizetype kReceivedField = 5;
constexpr qsizetype kSentField = 6;

} // namespace

std::optional<TunnelTraffic> parseWgDump(const QByteArray &dump)
{
    std::optional<TunnelTraffic> traffic;
    for (const QByteArray &line : dump.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == kInterfaceFields) {
            // An interface without peers still yields a record, not none; sums already gathered
            // are kept.
            traffic = traffic.value_or(TunnelTraffic{});
            continue;
        }
        if (fields.size() != kPeerFields) {
            continue;
        }
        bool handshakeOk = false;
        bool receivedOk = false;
        bool sentOk = false;
        const qint64 handshake = fields.at(kHandshakeField).toLongLong(&handshakeOk);
        const qint64 received = fields.at(kReceivedField).toLongLong(&receivedOk);
        const qint64 sent = fields.at(kSentField).toLongLong(&sentOk);
        // One unreadable number drops the whole peer line, so no half-read peer enters the sums.
        if (!handshakeOk || !receivedOk || !sentOk) {
            continue;
        }
        TunnelTraffic sum = traffic.value_or(TunnelTraffic{});
        sum.rxBytes += received;
        sum.txBytes += sent;
        // Handshakes are points in time, so the latest counts: 100 and 250 give 250, not 350.
        sum.latestHandshake = std::max(sum.latestHandshake, handshake);
        traffic = sum;
    }
    return traffic;
}

} // namespace tunneld
