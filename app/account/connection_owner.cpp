/*
 * Finds the user id owning a TCP connection by scanning a socket table in the text layout of
 * Linux's /proc/net/tcp. Each line is split into fields, its two address fields are parsed, and
 * the first line matching both endpoints with a numeric uid wins. Lines that do not parse, such as
 * the column heading, are skipped.
 */
#include "app/account/connection_owner.h"

#include <QList>
#include <QtEndian>

#include <cstring>

namespace account {

namespace {

// The kernel prints each 32-bit word of an address in the machine's own byte order.
std::optional<QHostAddress> tableAddress(QByteArrayView hex)
{
    if (hex.size() != 8 && hex.size() != 32) {
        return std::nullopt;
    }
    Q_IPV6ADDR bytes{};
    for (qsizetype word = 0; word < hex.size() / 8; ++word) {
        bool ok = false;
        const quint32 value = hex.sliced(word * 8, 8).toByteArray().toUInt(&ok, 16);
        if (!ok) {
            return std::nullopt;
        }
        std::memcpy(&bytes[word * 4], &value, sizeof value);
    }
    if (hex.size() == 8) {
        quint32 networkOrder = 0;
        std::memcpy(&networkOrder, &bytes[0], sizeof networkOrder);
        return QHostAddress(qFromBigEndian(networkOrder));
    }
    return QHostAddress(bytes);
}

std::optional<TcpEndpoint> tableEndpoint(QByteArrayView field)
{
    const qsizetype colon = field.indexOf(':');
    if (colon < 0) {
        return std::nullopt;
    }
    bool ok = false;
    const uint port = field.sliced(colon + 1).toByteArray().toUInt(&ok, 16);
    const std::optional<QHostAddress> address = tableAddress(field.first(colon));
    if (!ok || port > 0xFFFF || !address) {
        return std::nullopt;
    }
    return TcpEndpoint{*address, static_cast<quint16>(port)};
}

bool sameEndpoint(const std::optional<TcpEndpoint> &found, const TcpEndpoint &wanted)
{
    return found && found->port == wanted.port
           && found->address.isEqual(wanted.address, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace

std::optional<uint> socketOwnerInTable(QByteArrayView table, const TcpEndpoint &local, const TcpEndpoint &remote)
{
    constexpr qsizetype kLocalField = 1;
    constexpr qsizetype kRemoteField = 2;
    constexpr qsizetype kUidField = 7;
    for (const QByteArray &line : table.toByteArray().split('\n')) {
        QList<QByteArray> fields = line.simplified().split(' ');
        // The size test has to come first, because it guards the indexing of the fields.
        if (fields.size() <= kUidField || !sameEndpoint(tableEndpoint(fields[kLocalField]), local)
            || !sameEndpoint(tableEndpoint(fields[kRemoteField]), remote)) {
            continue;
        }
        bool ok = false;
        const uint uid = fields[kUidField].toUInt(&ok);
        if (ok) {
            return uid;
        }
    }
    return std::nullopt;
}

} // namespace account
