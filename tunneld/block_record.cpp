/*
 * Keeps the kill switch's openings as one JSON file in the state folder and turns that file back
 * into openings. Saving, loading and removing all find the file through the same path helper, and
 * nothing is cached between calls, so the file is the only state. Saving throws on failure, while
 * loading gives back whatever it can still read.
 */
#include "tunneld/block_record.h"

#include "tunneld/json_key.h"
#include "tunneld/tunnel_error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace tunneld {

namespace {

constexpr auto kBlockFileName = "kill-switch.json";
constexpr auto kEndpoints = "endpoints";
constexpr auto kAddress = "address";
constexpr auto kPort = "port";
constexpr auto kAllowed = "allowed";

// Accepts only a literal address. A JSON value that is not a string does not parse and gives none,
// and so does an IPv6 address with a scope, such as "fe80::1%eth0".
std::optional<QHostAddress> addressOf(const QJsonValue &value)
{
    QHostAddress address;
    if (!address.setAddress(value.toString()) || !address.scopeId().isEmpty()) {
        return std::nullopt;
    }
    return address;
}

} // namespace

BlockRecord::BlockRecord(QString stateDirectory) : m_stateDirectory(std::move(stateDirectory)) {}

QString BlockRecord::path() const { return QDir(m_stateDirectory).filePath(QLatin1String(kBlockFileName)); }

void BlockRecord::save(const BlockOpenings &openings) const
{
    QJsonArray endpoints;
    for (const ResolvedEndpoint &endpoint : openings.endpoints) {
        endpoints.append(
            QJsonObject{{jsonKey(kAddress), endpoint.address.toString()}, {jsonKey(kPort), endpoint.port}});
    }
    QJsonArray allowed;
    for (const QHostAddress &address : openings.allowedAddresses) {
        allowed.append(address.toString());
    }
    const QJsonObject record{{jsonKey(kEndpoints), endpoints}, {jsonKey(kAllowed), allowed}};
    // QSaveFile writes to a temporary file, and commit() renames it over the old record. A crash
    // or a full disk midway therefore leaves the previous record whole.
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson()) < 0 || !file.commit()) {
        throw TunnelError(QStringLiteral("The kill switch could not be recorded in the helper's state folder."));
    }
}

std::optional<BlockOpenings> BlockRecord::load() const
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Content that is not a JSON object becomes an empty one, so the caller gets openings with
    // both lists empty. Nullopt is kept for a file that cannot be opened.
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    BlockOpenings openings;
    bool intact = true;
    for (const QJsonValue &entry : record.value(jsonKey(kEndpoints)).toArray()) {
        const std::optional<QHostAddress> address = addressOf(entry.toObject().value(jsonKey(kAddress)));
        const int port = entry.toObject().value(jsonKey(kPort)).toInt();
        intact = intact && address && port > 0 && port <= 0xffff;
        if (address) {
            openings.endpoints.append({*address, static_cast<quint16>(port)});
        }
    }
    for (const QJsonValue &entry : record.value(jsonKey(kAllowed)).toArray()) {
        const std::optional<QHostAddress> address = addressOf(entry);
        // One unreadable address marks the record as damaged, but the loop goes on, so the
        // readable ones after it are kept.
        intact = intact && address;
        if (address) {
            openings.allowedAddresses.append(*address);
        }
    }
    if (!intact) {
        // Still a block: one that lets less through than before, never more.
        std::fprintf(stderr,
                     "zembrel-tunneld: the recorded kill switch was damaged; blocking with what was readable\n");
    }
    return openings;
}

void BlockRecord::remove() const { QFile::remove(path()); }

} // namespace tunneld
