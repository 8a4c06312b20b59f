#include "app/servers/catalogue_parser.h"

#include "app/backend/json_answer.h"
#include "app/servers/catalogue_split.h"
#include "app/servers/iso_date_time.h"
#include "app/servers/json_reading.h"
#include "app/servers/status_rules.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <variant>

namespace servers {

namespace {

using json::arrayOf;
using json::integerOf;
using json::textOr;
using json::valueOrFallback;

QLatin1String key(const char *name) { return QLatin1String(name); }

// A configuration is requested by machine id, so only a positive id makes a machine usable.
std::optional<qint64> machineIdOf(const QJsonValue &value)
{
    const std::optional<qint64> id = integerOf(value);
    return id && *id > 0 ? id : std::nullopt;
}

// Every machine repeats one of a handful of roles and types. Handing out one shared copy per
// distinct value keeps a large catalogue's footprint down: the copy just read is dropped at once.
class TextPool final {
public:
    [[nodiscard]] QString intern(QString text)
    {
        for (const QString &known : m_texts) {
            if (known == text) {
                return known;
            }
        }
        if (m_texts.size() < kCapacity) {
            m_texts.append(text);
        }
        return text;
    }

private:
    static constexpr qsizetype kCapacity = 16;
    QList<QString> m_texts;
};

// Reads one list. A refusal is reported from the innermost record outwards: the record that
// found the fault names it, and every enclosing level prepends where it sits.
class ListReader final {
public:
    explicit ListReader(QDateTime parsedAt) : m_parsedAt(std::move(parsedAt)) {}

    // The locations, pruned, or nothing when one of them refuses the list. The first of them
    // sits at `firstIndex` of the whole list.
    [[nodiscard]] std::optional<QList<Server>> readLocations(const QJsonArray &locations, qsizetype firstIndex,
                                                             const QString &listKey)
    {
        QList<Server> kept;
        kept.reserve(locations.size());
        for (qsizetype index = 0; index < locations.size(); ++index) {
            std::optional<Server> location = readLocation(backend::asJsonObject(locations.at(index)));
            if (!location) {
                m_path.prepend(QStringLiteral("%1[%2]").arg(listKey).arg(firstIndex + index));
                return std::nullopt;
            }
            if (!location->subServers.isEmpty()) {
                kept.append(std::move(*location));
            }
        }
        return kept;
    }

    [[nodiscard]] QString failure() const { return m_path.join(QString()) + QStringLiteral(": ") + m_message; }

private:
    template<typename T>
    std::optional<T> refuse(QString message)
    {
        m_message = std::move(message);
        return std::nullopt;
    }

    std::optional<Server> readLocation(const QJsonObject &object)
    {
        const std::optional<qint64> id = integerOf(object.value(key("id")));
        if (!id) {
            return refuse<Server>(QStringLiteral("\"id\" is missing or not an integer"));
        }
        Server location;
        location.id = *id;
        location.name = textOr(object.value(key("name")), QString());
        location.image = textOr(object.value(key("image")), QString());
        location.userId = integerOf(object.value(key("user_id")));
        location.type = m_pool.intern(textOr(object.value(key("type")), location.type));
        location.status = isLocationStatus(object.value(key("status")));

        std::optional<ServerPlatforms> platforms = readPlatforms(backend::asJsonObject(object.value(key("platforms"))));
        if (!platforms) {
            m_path.prepend(QStringLiteral(".platforms"));
            return std::nullopt;
        }
        location.platforms = *platforms;

        std::optional<QDateTime> createdAt = readCreatedAt(object.value(key("created_at")));
        if (!createdAt) {
            return std::nullopt;
        }
        location.createdAt = std::move(*createdAt);

        const QJsonArray nodes = arrayOf(object.value(key("sub_servers")));
        location.subServers.reserve(nodes.size());
        for (qsizetype index = 0; index < nodes.size(); ++index) {
            std::optional<SubServer> node = readNode(backend::asJsonObject(nodes.at(index)));
            if (!node) {
                m_path.prepend(QStringLiteral(".sub_servers[%1]").arg(index));
                return std::nullopt;
            }
            if (!node->vpsGroup.vpsServers.isEmpty()) {
                location.subServers.append(std::move(*node));
            }
        }
        return location;
    }

    std::optional<ServerPlatforms> readPlatforms(const QJsonObject &object)
    {
        ServerPlatforms platforms;
        const std::pair<const char *, bool *> flags[] = {
            {"android", &platforms.android},
            {"ios", &platforms.ios},
            {"macos", &platforms.macos},
            {"windows", &platforms.windows},
        };
        for (const auto &[name, flag] : flags) {
            const QJsonValue value = object.value(key(name));
            if (value.isUndefined()) {
                continue;
            }
            if (!value.isBool()) {
                return refuse<ServerPlatforms>(QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(name)));
            }
            *flag = value.toBool();
        }
        return platforms;
    }

    std::optional<QDateTime> readCreatedAt(const QJsonValue &value)
    {
        if (value.isUndefined() || value.isNull()) {
            return m_parsedAt;
        }
        std::optional<QDateTime> time;
        if (value.isString()) {
            time = parseIsoDateTime(value.toString());
        }
        if (!time) {
            return refuse<QDateTime>(QStringLiteral("\"created_at\" is not an ISO-8601 time"));
        }
        return time;
    }

    std::optional<SubServer> readNode(const QJsonObject &object)
    {
        const std::optional<qint64> id = integerOf(object.value(key("id")));
        if (!id) {
            return refuse<SubServer>(QStringLiteral("\"id\" is missing or not an integer"));
        }
        SubServer node;
        node.id = *id;
        node.serverId = integerOf(valueOrFallback(object, key("server_id"), key("dedicated_server_id"))).value_or(0);
        node.name = nodeNameOf(object.value(key("name")));
        node.status = isTruthyStatus(object.value(key("status")));

        std::optional<VpsGroup> group = readNodeGroup(object);
        if (!group) {
            return std::nullopt;
        }
        node.vpsGroup = std::move(*group);
        return node;
    }

    // A number or boolean is shown as its text; a missing or null name shows as "".
    static QString nodeNameOf(const QJsonValue &value)
    {
        QString text;
        if (value.isString()) {
            text = value.toString();
        } else if (value.isDouble() || value.isBool()) {
            text = value.toVariant().toString();
        }
        return text.remove(QStringLiteral("Node"));
    }

    // The three forms a node's machines arrive in: a named group, the legacy single address,
    // and the dedicated form with one machine.
    std::optional<VpsGroup> readNodeGroup(const QJsonObject &node)
    {
        if (node.contains(key("vps_group"))) {
            std::optional<VpsGroup> group = readNamedGroup(backend::asJsonObject(node.value(key("vps_group"))));
            if (!group) {
                m_path.prepend(QStringLiteral(".vps_group"));
            }
            return group;
        }
        if (!node.contains(key("vps_server"))) {
            return defaultGroup(node);
        }
        return dedicatedGroup(node);
    }

    std::optional<VpsGroup> readNamedGroup(const QJsonObject &object)
    {
        const std::optional<qint64> id = integerOf(object.value(key("id")));
        if (!id) {
            return refuse<VpsGroup>(QStringLiteral("\"id\" is missing or not an integer"));
        }
        const QJsonValue name = object.value(key("name"));
        if (!name.isString()) {
            return refuse<VpsGroup>(QStringLiteral("\"name\" is missing or not text"));
        }
        VpsGroup group{.id = *id, .name = name.toString(), .vpsServers = {}};
        const QJsonArray machines = arrayOf(valueOrFallback(object, key("vps_servers"), key("servers")));
        group.vpsServers.reserve(machines.size());
        // An entry that is no object, or a machine without a usable id, cannot be connected to:
        // it is skipped rather than kept as a machine of id 0.
        for (const QJsonValue &entry : machines) {
            if (!entry.isObject()) {
                continue;
            }
            std::optional<VpsServer> machine = readMachine(entry.toObject());
            if (machine && machine->status) {
                group.vpsServers.append(std::move(*machine));
            }
        }
        return group;
    }

    static VpsGroup defaultGroup(const QJsonObject &node)
    {
        VpsServer machine;
        machine.domain = textOr(valueOrFallback(node, key("ipsec_server"), key("ip_address")), QString());
        machine.ip = textOr(node.value(key("ip_address")), QString());
        return VpsGroup{.id = 0, .name = QStringLiteral("Default Group"), .vpsServers = {machine}};
    }

    // A "vps_server" that is no object (null included) holds no machine, so the node is pruned:
    // the panel never shows a location that the failover order could not connect to. A machine
    // object without an id of its own is the one the node's "vps_server_id" names.
    VpsGroup dedicatedGroup(const QJsonObject &node)
    {
        const QJsonValue value = node.value(key("vps_server"));
        const QJsonObject object = backend::asJsonObject(value);
        VpsGroup group;
        group.id = integerOf(node.value(key("vps_server_id"))).value_or(integerOf(object.value(key("id"))).value_or(0));
        group.name = textOr(object.value(key("name")), QStringLiteral("Dedicated Server"));
        if (!value.isObject()) {
            return group;
        }
        std::optional<VpsServer> machine = readMachine(object, machineIdOf(node.value(key("vps_server_id"))));
        if (machine && machine->status) {
            group.vpsServers.append(std::move(*machine));
        }
        return group;
    }

    // Nothing when the machine has no usable id (nor `fallbackId`).
    std::optional<VpsServer> readMachine(const QJsonObject &object, std::optional<qint64> fallbackId = std::nullopt)
    {
        const std::optional<qint64> id = machineIdOf(object.value(key("id")));
        if (!id && !fallbackId) {
            return std::nullopt;
        }
        VpsServer machine;
        machine.id = id ? *id : *fallbackId;
        machine.name = textOr(object.value(key("name")), QString());
        machine.domain = textOr(valueOrFallback(object, key("domain"), key("ip_address")), QString());
        machine.ip = textOr(valueOrFallback(object, key("ip"), key("ip_address")), QString());
        machine.role = m_pool.intern(textOr(object.value(key("role")), machine.role));
        machine.status = isTruthyStatus(object.value(key("status")));
        machine.healthScore = integerOf(object.value(key("health_score"))).value_or(0);
        machine.type = m_pool.intern(textOr(object.value(key("type")), QString()));
        return machine;
    }

    QDateTime m_parsedAt;
    TextPool m_pool;
    QStringList m_path;
    QString m_message;
};

// The kept locations of one part of the list, or why the whole list is refused.
using Slice = std::variant<QList<Server>, QString>;

Slice readSlice(const QJsonArray &locations, qsizetype firstIndex, const QString &listKey, const QDateTime &parsedAt)
{
    ListReader reader(parsedAt);
    std::optional<QList<Server>> kept = reader.readLocations(locations, firstIndex, listKey);
    if (!kept) {
        return reader.failure();
    }
    return std::move(*kept);
}

// The key whose list the parser reads: "servers", unless it is missing or null.
QString listKeyOf(const QJsonObject &answer)
{
    const QJsonValue shared = answer.value(key("servers"));
    return shared.isUndefined() || shared.isNull() ? QStringLiteral("dedicated_servers") : QStringLiteral("servers");
}

ParsedServerList joined(bool status, Slice first, Slice second)
{
    for (const Slice *part : {&first, &second}) {
        if (const QString *refusal = std::get_if<QString>(part)) {
            return ParsedServerList::rejected(*refusal);
        }
    }
    ServerListResponse response;
    response.status = status;
    response.servers = std::move(std::get<QList<Server>>(first));
    response.servers.append(std::move(std::get<QList<Server>>(second)));
    return ParsedServerList::accepted(std::move(response));
}

std::optional<QJsonObject> decodedObject(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Each half is decoded, read and freed on a thread of its own; should the pool have no thread
// free, waiting for the tail reads it here. Nothing when a half does not decode.
std::optional<ParsedServerList> parseHalves(CatalogueHalves halves, const QDateTime &parsedAt)
{
    QFuture<std::optional<Slice>> tail =
        QtConcurrent::run([text = std::move(halves.tail), listKey = halves.listKey, first = halves.tailFirstIndex,
                           parsedAt]() -> std::optional<Slice> {
            std::optional<QJsonObject> part = decodedObject(text);
            if (!part) {
                return std::nullopt;
            }
            return readSlice(arrayOf(part->take(listKey)), first, listKey, parsedAt);
        });
    std::optional<Slice> head;
    bool status = false;
    if (std::optional<QJsonObject> answer = decodedObject(halves.head)) {
        status = isLocationStatus(answer->value(key("status")));
        head = readSlice(arrayOf(answer->take(halves.listKey)), 0, halves.listKey, parsedAt);
    }
    std::optional<Slice> rest = tail.result();
    if (!head || !rest) {
        return std::nullopt;
    }
    return joined(status, std::move(*head), std::move(*rest));
}

} // namespace

ParsedServerList parseServerList(const QJsonObject &answer, const QDateTime &parsedAt)
{
    const QString listKey = listKeyOf(answer);
    return joined(isLocationStatus(answer.value(key("status"))),
                  readSlice(arrayOf(answer.value(listKey)), 0, listKey, parsedAt), QList<Server>());
}

ParsedServerList parseServerListBody(const QByteArray &body, const QDateTime &parsedAt, qsizetype splitFrom)
{
    if (std::optional<CatalogueHalves> halves = splitCatalogue(body, splitFrom)) {
        if (std::optional<ParsedServerList> parsed = parseHalves(std::move(*halves), parsedAt)) {
            return std::move(*parsed);
        }
        // A half that does not decode: the whole answer says why below.
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return ParsedServerList::rejected(QStringLiteral("the answer is not JSON: %1").arg(error.errorString()));
    }
    if (!document.isObject()) {
        return ParsedServerList::rejected(QStringLiteral("the answer is not a JSON object"));
    }
    return parseServerList(document.object(), parsedAt);
}

} // namespace servers
