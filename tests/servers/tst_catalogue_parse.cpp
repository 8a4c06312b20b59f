/*
 * Checks how a JSON server list turns into location, node and machine records: which faults refuse
 * the whole list, which values fall back to a default, and which entries are skipped or pruned.
 * One path decodes the text first and hands the object to parseServerList; the other gives raw
 * bytes to parseServerListBody, which may cut them in two and read the halves separately. Reading
 * in halves is held to the same outcome as reading whole, down to the refusal text. The helpers
 * that build or load input stop the whole program when that input is bad, so a broken test is not
 * mistaken for a parser failure.
 */
#include "app/servers/catalogue_parser.h"
#include "app/servers/catalogue_split.h"
#include "app/servers/connection_candidates.h"
#include "app/servers/iso_date_time.h"
#include "app/servers/status_rules.h"

#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

using namespace servers;

namespace {

// A fixed reading time. A location without a "created_at" takes the time passed to the parser, so
// a constant lets that default be compared exactly and lets two separate reads of one body compare
// equal.
const QDateTime kParsedAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);

// Decodes text that a test wrote itself. qFatal ends the program instead of failing one test,
// because a helper that returns a value cannot use QVERIFY, which returns from the function
// without one.
QJsonObject objectFrom(const QByteArray &jsonText)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(jsonText, &error);
    // This is also true for valid JSON whose top level is an array. The message then carries no
    // syntax error, since the parser found none.
    if (!document.isObject()) {
        qFatal("test JSON does not parse: %s", qPrintable(error.errorString()));
    }
    return document.object();
}

// Enters after the text is decoded, so nothing read this way is ever cut in two. The body tests
// below call parseServerListBody instead.
ParsedServerList parse(const QByteArray &jsonText) { return parseServerList(objectFrom(jsonText), kParsedAt); }

// The list must be accepted; a refusal fails the test with its reason.
ServerListResponse accepted(const QByteArray &jsonText)
{
    const ParsedServerList parsed = parse(jsonText);
    // A parsed list holds either a response or a rejection, so the state is checked before either
    // is read.
    if (!parsed.isAccepted()) {
        qFatal("list refused: %s", qPrintable(parsed.rejection().reason));
    }
    return parsed.response();
}

// One location with one node built from `nodeFields` (inserted into the node object).
QByteArray oneNode(const QByteArray &nodeFields)
{
    return R"({"servers": [{"id": 1, "sub_servers": [{"id": 11, )" + nodeFields + "}]}]}";
}

QByteArray fixture(const char *name)
{
    // SERVERS_FIXTURES has to be a string literal supplied by the build, because it is joined to
    // "/" at compile time.
    QFile file(QStringLiteral(SERVERS_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", name);
    }
    return file.readAll();
}

// 2,000 locations with ids 1..2000, each with one node; every seventh has no node and is pruned,
// and the one at `faultAt` (if any) lacks its id. `kept` gets the ids that survive.
QByteArray longList(int faultAt, QList<qint64> *kept)
{
    // `faultAt` counts from 0 while ids count from 1, so faultAt 3 spoils the location that would
    // have had id 4; -1 matches no index. Without a fault, 285 of the 2,000 locations are
    // multiples of seven and 1,715 ids end up in `kept`.
    constexpr int kLocations = 2000;
    QByteArray json = R"({"status": true, "servers": [)";
    for (int index = 0; index < kLocations; ++index) {
        const int id = index + 1;
        json += index > 0 ? "," : "";
        // Tested before the multiple-of-seven rule, so the requested fault is written whichever id
        // falls on that place.
        if (index == faultAt) {
            json += R"({"name": "no id"})";
        } else if (id % 7 == 0) {
            // An id alone makes a valid location, so this one is accepted and then dropped for
            // having no node. That is what sets pruning apart from refusal in the long list.
            json += QStringLiteral(R"({"id": %1})").arg(id).toUtf8();
        } else {
            // The node needs no address to survive: a node with neither a group nor a machine of
            // its own still gets one machine built from its own fields.
            json += QStringLiteral(R"({"id": %1, "sub_servers": [{"id": %2}]})").arg(id).arg(id * 10).toUtf8();
            // Ids are appended and the list is never cleared, so a caller who compares against
            // `kept` must pass a fresh one.
            kept->append(id);
        }
    }
    return json + "]}";
}

// JSON written with single quotes, which read better in C++ text.
QByteArray quoted(const char *text) { return QByteArray(text).replace('\'', '"'); }

// Always cut in two, however short.
ParsedServerList readInHalves(const QByteArray &body) { return parseServerListBody(body, kParsedAt, 0); }

// Location ids in list order, so one comparison covers both which locations survived and how they
// are ordered.
QList<qint64> idsOf(const ServerListResponse &response)
{
    QList<qint64> ids;
    for (const Server &location : response.servers) {
        ids.append(location.id);
    }
    return ids;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in `_data` is not a test
// itself: it fills the table for the slot of the same name without the suffix, which then runs
// once per row. Each QFETCH must use the name and type of a column declared there.
class CatalogueParseTest final : public QObject {
    Q_OBJECT

private slots:
    // The lenient rule, for nodes and machines. Text is trimmed and compared without regard to
    // case, so "  OnLine " is up, while of the numbers tried 1 alone counts: 2 is down, and so is
    // the text "2".
    void nodeAndMachineStatus_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("number 1") << QByteArray("1") << true;
        QTest::newRow("number 1.0") << QByteArray("1.0") << true;
        QTest::newRow("number 0") << QByteArray("0") << false;
        QTest::newRow("number 2") << QByteArray("2") << false;
        QTest::newRow("text online, capitals and blanks") << QByteArray(R"("  OnLine ")") << true;
        QTest::newRow("text active") << QByteArray(R"("Active")") << true;
        QTest::newRow("text true") << QByteArray(R"("TRUE")") << true;
        QTest::newRow("text 1") << QByteArray(R"("1")") << true;
        QTest::newRow("text 2") << QByteArray(R"("2")") << false;
        QTest::newRow("text offline") << QByteArray(R"("offline")") << false;
        QTest::newRow("empty text") << QByteArray(R"("")") << false;
        // A value that is neither boolean, number nor text says nothing about the status and
        // counts as up, just as a missing one does. Empty text is different: it is text that
        // matches no accepted word, so it is down.
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("object") << QByteArray("{}") << true;
        QTest::newRow("list") << QByteArray("[]") << true;
    }

    void nodeAndMachineStatus()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        // The value is wrapped in an object because objectFrom accepts nothing else at the top
        // level; a bare `true` would stop the program.
        QCOMPARE(isTruthyStatus(objectFrom(R"({"s": )" + value + "}").value(QLatin1String("s"))), expected);
    }

    // The strict rule, for locations: boolean true or the number 1, and nothing else in this
    // table. The texts "1", "true" and "online" are down here although a node would read them as
    // up, so the two rules cannot share one function.
    void locationStatus_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("integer 1") << QByteArray("1") << true;
        QTest::newRow("integer-valued 1.0") << QByteArray("1.0") << true;
        QTest::newRow("number 2") << QByteArray("2") << false;
        QTest::newRow("text 1") << QByteArray(R"("1")") << false;
        QTest::newRow("text true") << QByteArray(R"("true")") << false;
        QTest::newRow("text online") << QByteArray(R"("online")") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }

    void locationStatus()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        QCOMPARE(isLocationStatus(objectFrom(R"({"s": )" + value + "}").value(QLatin1String("s"))), expected);
    }

    // The two rules differ exactly where the backend says nothing.
    void missingStatusMeansNodeUpLocationDown()
    {
        const ServerListResponse response = accepted(oneNode(R"("ip_address": "203.0.113.1")"));
        QCOMPARE(response.status, false);
        QCOMPARE(response.servers.first().status, false);
        QCOMPARE(response.servers.first().subServers.first().status, true);
        QCOMPARE(response.servers.first().subServers.first().vpsGroup.vpsServers.first().status, true);
    }

    // Each row has one fault and the exact reason expected for it. The path in the reason starts
    // with the list key and counts from 0, so the second location is servers[1]. Changing the
    // wording in the parser means changing these rows.
    void refusesWholeList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason");
        QTest::newRow("location without id") << QByteArray(R"({"servers": [{"name": "x"}]})")
                                             << QStringLiteral("servers[0]: \"id\" is missing or not an integer");
        // The first location is sound and still nothing is kept: one faulty location costs the
        // whole list, and the path must name the second.
        QTest::newRow("location id as text")
            << QByteArray(R"({"servers": [{"id": 1, "sub_servers": [{"id": 5}]}, {"id": "2"}]})")
            << QStringLiteral("servers[1]: \"id\" is missing or not an integer");
        QTest::newRow("location id with a fraction")
            << QByteArray(R"({"servers": [{"id": 1.5}]})")
            << QStringLiteral("servers[0]: \"id\" is missing or not an integer");
        // An element that is no object is reported as lacking an id, the same reason as an object
        // without one, so there is no separate message for it.
        QTest::newRow("list element that is not an object")
            << QByteArray(R"({"servers": [7]})") << QStringLiteral("servers[0]: \"id\" is missing or not an integer");
        QTest::newRow("node without id") << QByteArray(R"({"servers": [{"id": 1, "sub_servers": [{"name": "n"}]}]})")
                                         << QStringLiteral(
                                                "servers[0].sub_servers[0]: \"id\" is missing or not an integer");
        QTest::newRow("group without id")
            << oneNode(R"("vps_group": {"name": "g", "vps_servers": []})")
            << QStringLiteral("servers[0].sub_servers[0].vps_group: \"id\" is missing or not an integer");
        // The key being present is enough to choose the named-group form, even with null as its
        // value. The node does not fall back to its own address fields, so the missing group id is
        // a refusal.
        QTest::newRow("group read from null")
            << oneNode(R"("vps_group": null)")
            << QStringLiteral("servers[0].sub_servers[0].vps_group: \"id\" is missing or not an integer");
        QTest::newRow("group without name")
            << oneNode(R"("vps_group": {"id": 3})")
            << QStringLiteral("servers[0].sub_servers[0].vps_group: \"name\" is missing or not text");
        QTest::newRow("group name as number")
            << oneNode(R"("vps_group": {"id": 3, "name": 4})")
            << QStringLiteral("servers[0].sub_servers[0].vps_group: \"name\" is missing or not text");
        // Strict inside the object, lenient about the object itself: one flag that is not a
        // boolean refuses the list, while a "platforms" that is not an object at all just gives
        // the defaults, as leniencyForWrongTypes shows.
        QTest::newRow("platform flag as text")
            << QByteArray(R"({"servers": [{"id": 1, "platforms": {"windows": true, "ios": "yes"}}]})")
            << QStringLiteral("servers[0].platforms: \"ios\" is not a boolean");
        QTest::newRow("created_at not a time") << QByteArray(R"({"servers": [{"id": 1, "created_at": "yesterday"}]})")
                                               << QStringLiteral("servers[0]: \"created_at\" is not an ISO-8601 time");
        // A number is not taken as seconds since 1970; text is the one form of time that is read.
        // Null is treated as missing and does not refuse.
        QTest::newRow("created_at as number") << QByteArray(R"({"servers": [{"id": 1, "created_at": 1700000000}]})")
                                              << QStringLiteral("servers[0]: \"created_at\" is not an ISO-8601 time");
        QTest::newRow("created_at empty") << QByteArray(R"({"servers": [{"id": 1, "created_at": ""}]})")
                                          << QStringLiteral("servers[0]: \"created_at\" is not an ISO-8601 time");
        QTest::newRow("created_at in month 13")
            << QByteArray(R"({"servers": [{"id": 1, "created_at": "2024-13-01T00:00:00Z"}]})")
            << QStringLiteral("servers[0]: \"created_at\" is not an ISO-8601 time");
        QTest::newRow("created_at at hour 25")
            << QByteArray(R"({"servers": [{"id": 1, "created_at": "2024-03-01T25:00:00Z"}]})")
            << QStringLiteral("servers[0]: \"created_at\" is not an ISO-8601 time");
        QTest::newRow("created_at with text after it")
            << QByteArray(R"({"servers": [{"id": 1, "created_at": "2024-03-01T08:00:00Z tomorrow"}]})")
            << QStringLiteral("servers[0]: \"created_at\" is not an ISO-8601 time");
        QTest::newRow("created_at in day-month-year order")
            << QByteArray(R"({"servers": [{"id": 1, "created_at": "01-03-2024 08:00:00"}]})")
            << QStringLiteral("servers[0]: \"created_at\" is not an ISO-8601 time");
        // The reason must begin with the key the list was really read from, so the prefix cannot
        // be fixed as "servers".
        QTest::newRow("fault in the dedicated key")
            << QByteArray(R"({"dedicated_servers": [{"id": 1, "sub_servers": [{"id": 2, "vps_group": {"id": 1}}]}]})")
            << QStringLiteral("dedicated_servers[0].sub_servers[0].vps_group: \"name\" is missing or not text");
    }

    // A location that pruning would drop still refuses the list: refusal is decided first.
    void refusesWholeList()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        const ParsedServerList parsed = parse(json);
        QVERIFY(!parsed.isAccepted());
        QCOMPARE(parsed.rejection().reason, reason);
    }

    // JSON has a single number type, so 4.0 and 4e1 are the integers 4 and 40. What a fraction
    // does depends on the field: 1.5 as a location id refuses the list, while 5.5 as a health
    // score falls back to 0.
    void readsIntegersWrittenAsWholeNumbers()
    {
        const ServerListResponse response = accepted(
            R"({"servers": [{"id": 4.0, "user_id": 9.0, "sub_servers": [{"id": 4e1, "vps_group": {"id": 1.0, "name": "g",
                "vps_servers": [{"id": 70.0, "health_score": 55.0}, {"id": 71, "health_score": 5.5}]}}]}]})");
        const Server &location = response.servers.first();
        QCOMPARE(location.id, 4);
        QCOMPARE(location.userId, std::optional<qint64>(9));
        QCOMPARE(location.subServers.first().id, 40);
        const QList<VpsServer> &machines = location.subServers.first().vpsGroup.vpsServers;
        QCOMPARE(machines.at(0).id, 70);
        QCOMPARE(machines.at(0).healthScore, 55);
        QCOMPARE(machines.at(1).healthScore, 0); // not a whole number: the default
    }

    // The node is given an address and nothing else, so each value checked here comes from the
    // parser and not from the answer.
    void appliesDefaultsForMissingValues()
    {
        const ServerListResponse response = accepted(oneNode(R"("ip_address": "203.0.113.1")"));
        const Server &location = response.servers.first();
        QCOMPARE(location.name, QString());
        QCOMPARE(location.image, QString());
        QVERIFY(!location.userId);
        QCOMPARE(location.type, QStringLiteral("dedicated"));
        QCOMPARE(location.platforms, ServerPlatforms{});
        QCOMPARE(location.createdAt, kParsedAt);
        const SubServer &node = location.subServers.first();
        QCOMPARE(node.serverId, 0);
        QCOMPARE(node.name, QString());
    }

    // Fields other than the required ids and names never refuse a list because of their type; each
    // falls back as if it were missing. Numbers written as text are not converted, so "3" is no
    // user id and "80" is no health score.
    void leniencyForWrongTypes()
    {
        const ServerListResponse response = accepted(
            R"({"servers": [{"id": 1, "name": 5, "type": null, "platforms": "all", "user_id": "3",
                "sub_servers": [{"id": 2, "server_id": "1", "dedicated_server_id": 1,
                  "vps_group": {"id": 3, "name": "g", "vps_servers": [{"id": 9, "role": 1, "domain": 4, "ip": null,
                    "ip_address": "192.0.2.1", "health_score": "80", "type": "wg"}]}}]}]})");
        const Server &location = response.servers.first();
        QCOMPARE(location.name, QString());
        QCOMPARE(location.type, QStringLiteral("dedicated"));
        QCOMPARE(location.platforms, ServerPlatforms{});
        QVERIFY(!location.userId);
        QCOMPARE(location.subServers.first().serverId, 0); // present but not an integer: no fallback
        const VpsServer &machine = location.subServers.first().vpsGroup.vpsServers.first();
        QCOMPARE(machine.id, 9);
        QCOMPARE(machine.role, QStringLiteral("primary"));
        // The number 4 is not turned into text, and the domain is not filled from "ip_address"
        // either, although that address is used for the ip on the next line because "ip" is null.
        QCOMPARE(machine.domain, QString());
        QCOMPARE(machine.ip, QStringLiteral("192.0.2.1"));
        QCOMPARE(machine.healthScore, 0);
        QCOMPARE(machine.type, QStringLiteral("wg"));
    }

    // Expected times are given in UTC. Many rows write the same moment, 08:00 on 1 March 2024, in
    // different forms, so a form that is misread shows up as a shifted time.
    void readsCreatedAtForms_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("microseconds and Z")
            << QByteArray(R"("2024-03-01T08:00:00.000000Z")") << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        QTest::newRow("offset") << QByteArray(R"("2024-03-01T10:00:00+02:00")")
                                << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        // 13:30 at five and a half hours ahead of UTC is 08:00 UTC, so the minutes of the offset
        // must count as well as its hours.
        QTest::newRow("offset without colon")
            << QByteArray(R"("2024-03-01T13:30:00+0530")") << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        // A negative offset is added back to reach UTC: 03:00 plus 5 hours is 08:00.
        QTest::newRow("offset in whole hours")
            << QByteArray(R"("2024-03-01T03:00:00-05")") << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        // ISO 8601 has a year 0, which is 1 BC, so its year -0001 is 2 BC. QDate has no year 0 and
        // calls 2 BC year -2, which is why the expected year is one lower than the text.
        QTest::newRow("zero date with a signed year")
            << QByteArray(R"("-0001-11-30T00:00:00.000000Z")") << QDateTime(QDate(-2, 11, 30), QTime(0, 0), Qt::UTC);
        // A time without a zone is taken as UTC. Read as local time, it would give different
        // results on machines in different time zones.
        QTest::newRow("space instead of T, no zone")
            << QByteArray(R"("2024-03-01 08:00:00")") << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        QTest::newRow("no fraction") << QByteArray(R"("2024-03-01T08:00:00Z")")
                                     << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        QTest::newRow("six-digit fraction kept to milliseconds")
            << QByteArray(R"("2024-03-01T08:00:00.123456Z")")
            << QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 123), Qt::UTC);
        // The digits are a decimal fraction and not a count of milliseconds: .5 is 500 ms, not 5
        // ms.
        QTest::newRow("one-digit fraction")
            << QByteArray(R"("2024-03-01T08:00:00.5Z")") << QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 500), Qt::UTC);
        QTest::newRow("lower-case t and z")
            << QByteArray(R"("2024-03-01t08:00:00z")") << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        QTest::newRow("no seconds") << QByteArray(R"("2024-03-01T08:00Z")")
                                    << QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        // Hour 24 is valid as the end of a day and means midnight of the next one. 2024 is a leap
        // year, so the day after 29 February is 1 March. Hour 25 is refused above.
        QTest::newRow("end of day") << QByteArray(R"("2024-02-29T24:00:00Z")")
                                    << QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("bare date") << QByteArray(R"("2024-03-01")")
                                   << QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
        // The same shift by one as for the signed year: ISO year 0000 is QDate year -1.
        QTest::newRow("year 0000 is 1 BC")
            << QByteArray(R"("0000-01-01T00:00:00Z")") << QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC);
        // Null takes the reading time, whereas empty text refuses the whole list.
        QTest::newRow("null stands for missing") << QByteArray("null") << kParsedAt;
    }

    void readsCreatedAtForms()
    {
        QFETCH(QByteArray, value);
        QFETCH(QDateTime, expected);
        // The node is there to keep the location from being pruned; without it the list would be
        // empty and first() would have nothing to return.
        const ServerListResponse response =
            accepted(R"({"servers": [{"id": 1, "created_at": )" + value + R"(, "sub_servers": [{"id": 2}]}]})");
        const QDateTime createdAt = response.servers.first().createdAt;
        QCOMPARE(createdAt.toUTC(), expected);
        // The text a record converts back to reads as the same time.
        const QString text = response.servers.first().toJson().value(QLatin1String("created_at")).toString();
        QCOMPARE(parseIsoDateTime(text), std::optional(createdAt));
    }

    // Written times are in UTC with a trailing Z and exactly three fraction digits, so 5 ms
    // becomes .005.
    void writesCreatedAtAsIsoText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("ordinary") << QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 5), Qt::UTC)
                                  << QStringLiteral("2024-03-01T08:00:00.005Z");
        // The offset is in seconds: 7200 is two hours, so 10:00 is written as 08:00 in UTC.
        QTest::newRow("offset written in UTC") << QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 7200)
                                               << QStringLiteral("2024-03-01T08:00:00.000Z");
        // The year shift of the reader, applied the other way: QDate year -2 must come out as
        // -0001, or each write and read would move the date by a year.
        QTest::newRow("zero date") << QDateTime(QDate(-2, 11, 30), QTime(0, 0), Qt::UTC)
                                   << QStringLiteral("-0001-11-30T00:00:00.000Z");
        QTest::newRow("1 BC") << QDateTime(QDate(-1, 6, 1), QTime(0, 0), Qt::UTC)
                              << QStringLiteral("0000-06-01T00:00:00.000Z");
        // ISO 8601 asks for a sign on years with more than four digits, so 12024 gets a plus.
        QTest::newRow("five-digit year") << QDateTime(QDate(12024, 1, 1), QTime(0, 0), Qt::UTC)
                                         << QStringLiteral("+12024-01-01T00:00:00.000Z");
    }

    void writesCreatedAtAsIsoText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(isoDateTimeText(time), text);
        QCOMPARE(parseIsoDateTime(text), std::optional(time.toUTC()));
    }

    // The word "Node" is removed wherever it stands, matching case, and the blanks around it stay.
    // "Node 1" therefore becomes " 1" with its leading blank, and "NodeNode" becomes empty.
    void nodeNames_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("prefix, rest not trimmed") << QByteArray(R"("Node 1")") << QStringLiteral(" 1");
        QTest::newRow("suffix") << QByteArray(R"("Frankfurt Node")") << QStringLiteral("Frankfurt ");
        QTest::newRow("every occurrence") << QByteArray(R"("NodeNode")") << QString();
        QTest::newRow("letter case matters") << QByteArray(R"("node 2")") << QStringLiteral("node 2");
        // A node name given as a number is turned into text, unlike a location name, which becomes
        // empty for the number 5 in leniencyForWrongTypes.
        QTest::newRow("number") << QByteArray("3") << QStringLiteral("3");
        QTest::newRow("null") << QByteArray("null") << QString();
    }

    void nodeNames()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        const ServerListResponse response = accepted(oneNode(R"("ip_address": "192.0.2.1", "name": )" + value));
        QCOMPARE(response.servers.first().subServers.first().name, expected);
    }

    // The three ways a node's machines arrive, and what each prunes, from one realistic answer.
    void resolvesGroupsAndPrunesBottomUp()
    {
        // Calls the body reader without a reading time or a size for cutting, so its default
        // arguments are exercised here.
        const ParsedServerList parsed = parseServerListBody(fixture("three_group_forms.json"));
        // The message may be evaluated even when the check passes, so the rejection is read only
        // if there is one.
        QVERIFY2(parsed.isAccepted(), qPrintable(parsed.isAccepted() ? QString() : parsed.rejection().reason));
        const QList<Server> &locations = parsed.response().servers;

        // Berlin's only node has an offline dedicated machine: node and location are gone.
        QCOMPARE(locations.size(), 2);
        QCOMPARE(locations.at(0).id, 10);
        QCOMPARE(locations.at(1).id, 30);

        const QList<SubServer> &germany = locations.at(0).subServers;
        QCOMPARE(germany.size(), 2);
        const VpsGroup &named = germany.at(0).vpsGroup;
        QCOMPARE(named.id, 7);
        QCOMPARE(named.name, QStringLiteral("fra-pool"));
        QCOMPARE(named.vpsServers.size(), 2); // the offline machine is gone, order kept
        QCOMPARE(named.vpsServers.at(0).id, 1001);
        QCOMPARE(named.vpsServers.at(1).id, 1002);

        const VpsGroup &legacy = germany.at(1).vpsGroup;
        QCOMPARE(legacy.id, 0);
        QCOMPARE(legacy.name, QStringLiteral("Default Group"));
        QCOMPARE(legacy.vpsServers.size(), 1);
        // The expected machine sets two fields and leaves the rest at their defaults. Comparing
        // the whole record also catches any other field the parser might fill in for a machine
        // built from the node's own address.
        VpsServer legacyMachine;
        legacyMachine.domain = QStringLiteral("203.0.113.9");
        legacyMachine.ip = QStringLiteral("203.0.113.9");
        QCOMPARE(legacy.vpsServers.first(), legacyMachine);

        const SubServer &paris = locations.at(1).subServers.first();
        QCOMPARE(paris.serverId, 30); // from "dedicated_server_id"
        QCOMPARE(paris.vpsGroup.id, 3001);
        QCOMPARE(paris.vpsGroup.name, QStringLiteral("Dedicated Server"));
        QCOMPARE(paris.vpsGroup.vpsServers.first().domain, QStringLiteral("192.0.2.77"));
    }

    // Each row fixes which form a node takes and where the group's id and name come from. A named
    // group brings its own; a dedicated machine lends its id and name; a node with neither gets
    // group 0, "Default Group".
    void groupForms_data()
    {
        QTest::addColumn<QByteArray>("nodeFields");
        QTest::addColumn<qint64>("groupId");
        QTest::addColumn<QString>("groupName");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("ip");
        QTest::newRow("legacy: ipsec_server is the domain")
            << QByteArray(R"("ipsec_server": "vpn.example.net", "ip_address": "192.0.2.5")") << qint64(0)
            << QStringLiteral("Default Group") << QStringLiteral("vpn.example.net") << QStringLiteral("192.0.2.5");
        QTest::newRow("legacy: null ipsec_server falls back")
            << QByteArray(R"("ipsec_server": null, "ip_address": "192.0.2.5")") << qint64(0)
            << QStringLiteral("Default Group") << QStringLiteral("192.0.2.5") << QStringLiteral("192.0.2.5");
        // Even with no address the node gets one machine with empty fields and is kept. Other
        // tests rely on this when they write a node as nothing but an id.
        QTest::newRow("legacy: no address at all")
            << QByteArray(R"("name": "x")") << qint64(0) << QStringLiteral("Default Group") << QString() << QString();
        // "vps_server_id" wins over the machine's own id: 44 and not 9. The name still comes from
        // the machine.
        QTest::newRow("dedicated: vps_server_id names the group")
            << QByteArray(R"("vps_server_id": 44, "vps_server": {"id": 9, "name": "box", "domain": "box.example.net"})")
            << qint64(44) << QStringLiteral("box") << QStringLiteral("box.example.net") << QString();
        // "ip" fills the ip alone and the domain stays empty. In the next row the same address
        // under "ip_address" fills both.
        QTest::newRow("dedicated: the machine id names the group")
            << QByteArray(R"("vps_server": {"id": 9, "ip": "192.0.2.9"})") << qint64(9)
            << QStringLiteral("Dedicated Server") << QString() << QStringLiteral("192.0.2.9");
        QTest::newRow("dedicated: the machine without an id of its own")
            << QByteArray(R"("vps_server_id": 45, "vps_server": {"ip_address": "192.0.2.9"})") << qint64(45)
            << QStringLiteral("Dedicated Server") << QStringLiteral("192.0.2.9") << QStringLiteral("192.0.2.9");
        // "servers" inside a group is read when "vps_servers" is missing.
        QTest::newRow("named group listing under \"servers\"")
            << QByteArray(R"("vps_group": {"id": 6, "name": "g", "servers": [{"id": 1, "domain": "a.example.net"}]})")
            << qint64(6) << QStringLiteral("g") << QStringLiteral("a.example.net") << QString();
    }

    void groupForms()
    {
        QFETCH(QByteArray, nodeFields);
        QFETCH(qint64, groupId);
        QFETCH(QString, groupName);
        QFETCH(QString, domain);
        QFETCH(QString, ip);
        const ServerListResponse response = accepted(oneNode(nodeFields));
        const VpsGroup &group = response.servers.first().subServers.first().vpsGroup;
        QCOMPARE(group.id, groupId);
        QCOMPARE(group.name, groupName);
        QCOMPARE(group.vpsServers.size(), 1);
        QCOMPARE(group.vpsServers.first().domain, domain);
        QCOMPARE(group.vpsServers.first().ip, ip);
    }

    // Only machines a configuration can be requested for are kept: an entry that is no object
    // or has no positive integer id is skipped, never read as a machine of id 0.
    void skipsMachinesWithoutUsableId_data()
    {
        // A bad machine id costs that machine and not the list, unlike a bad id on a location,
        // node or group. When no machine is left, the node and then its location go too.
        QTest::addColumn<QByteArray>("nodeFields");
        QTest::addColumn<QList<qint64>>("machineIds"); // empty: the node is pruned
        QTest::newRow("entries that are not objects")
            << QByteArray(R"("vps_group": {"id": 1, "name": "g", "vps_servers": [7, "x", null, [], {"id": 5}]})")
            << QList<qint64>{5};
        // The rejected entries include two with the best health score. Read as machines of id 0,
        // they could be preferred over the one usable machine, whose score is 1.
        QTest::newRow("ids that are not usable") << QByteArray(R"("vps_group": {"id": 1, "name": "g", "vps_servers": [
                   {"health_score": 100}, {"id": 0, "health_score": 100}, {"id": -3}, {"id": "9"}, {"id": 2.5},
                   {"id": 6, "health_score": 1}]})")
                                                 << QList<qint64>{6};
        QTest::newRow("a group of unusable machines")
            << QByteArray(R"("vps_group": {"id": 1, "name": "g", "vps_servers": [{"domain": "a.example.net"}, 3]})")
            << QList<qint64>{};
        QTest::newRow("dedicated machine without any id")
            << QByteArray(R"("vps_server": {"domain": "a.example.net"})") << QList<qint64>{};
        // A "vps_server" key selects the dedicated form even when null. Falling back to the node's
        // own fields would produce a machine, and the node would wrongly be kept.
        QTest::newRow("dedicated machine null") << QByteArray(R"("vps_server": null)") << QList<qint64>{};
        QTest::newRow("dedicated machine null despite an id")
            << QByteArray(R"("vps_server_id": 8, "vps_server": null)") << QList<qint64>{};
        QTest::newRow("dedicated machine not an object") << QByteArray(R"("vps_server": "box")") << QList<qint64>{};
    }

    void skipsMachinesWithoutUsableId()
    {
        QFETCH(QByteArray, nodeFields);
        QFETCH(QList<qint64>, machineIds);
        const QList<Server> locations = accepted(oneNode(nodeFields)).servers;
        // An empty expectation means the only node was pruned and its location with it. The early
        // return matters, since first() below must not be called on an empty list.
        if (machineIds.isEmpty()) {
            QVERIFY(locations.isEmpty());
            return;
        }
        QList<qint64> ids;
        for (const VpsServer &machine : locations.first().subServers.first().vpsGroup.vpsServers) {
            ids.append(machine.id);
        }
        QCOMPARE(ids, machineIds);
    }

    // A node without a usable machine is pruned, so the panel never lists a place the failover
    // order could not try: what the list shows and what connect attempts agree.
    void panelAndFailoverOrderAgree()
    {
        // Nodes 11, 21 and 31 have no usable machine: two have a null one and the third lists one
        // without an id. Location 2 loses its single node and disappears, which leaves nodes 12
        // and 32 with machines 120 and 320.
        const ServerListResponse response = accepted(R"({"servers": [
            {"id": 1, "status": true, "type": "shared", "sub_servers": [
                {"id": 11, "vps_server": null},
                {"id": 12, "vps_group": {"id": 2, "name": "g", "vps_servers": [{"id": 120, "health_score": 5}]}}]},
            {"id": 2, "status": true, "type": "shared", "sub_servers": [{"id": 21, "vps_server": null}]},
            {"id": 3, "status": true, "type": "shared", "sub_servers": [
                {"id": 31, "vps_group": {"id": 3, "name": "g", "vps_servers": [{"health_score": 99}]}},
                {"id": 32, "vps_server": {"id": 320, "domain": "c.example.net"}}]}]})");
        QList<qint64> shownNodes;
        for (const Server &location : response.servers) {
            for (const SubServer &node : location.subServers) {
                shownNodes.append(node.id);
            }
        }
        QCOMPARE(shownNodes, (QList<qint64>{12, 32}));

        HomeState state;
        state.servers = response.servers;
        QList<qint64> tried;
        for (const VpsServer &machine : connectionCandidates(state, 120, QString())) {
            tried.append(machine.id);
        }
        // One machine for each node shown above, in the same order. If pruning kept a node without
        // a machine, the two lists would no longer match.
        QCOMPARE(tried, (QList<qint64>{120, 320}));
    }

    // Statuses of locations and nodes are read later by the selection rules; they never prune.
    void pruningIgnoresLocationAndNodeStatus()
    {
        // Location 1 is down and its node offline, yet both stay. Location 2 goes although it is
        // up, because its machine has status 0 and machine status does prune. Locations 3 and 4
        // have no nodes; "none" in place of a list counts as no nodes and does not refuse.
        const ServerListResponse response = accepted(
            R"({"servers": [
                {"id": 1, "status": false, "sub_servers": [{"id": 11, "status": "offline", "ip_address": "192.0.2.1"}]},
                {"id": 2, "status": true, "sub_servers": [{"id": 21, "vps_group": {"id": 1, "name": "g", "vps_servers": [
                    {"id": 5, "status": 0}]}}]},
                {"id": 3, "sub_servers": []},
                {"id": 4, "sub_servers": "none"}]})");
        QCOMPARE(response.servers.size(), 1);
        QCOMPARE(response.servers.first().id, 1);
        QCOMPARE(response.servers.first().subServers.first().status, false);
    }

    // The two lists use different location ids, 1 and 8, so the result shows which key was read.
    void listKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("status");
        QTest::addColumn<QList<qint64>>("ids");
        const QByteArray a = R"([{"id": 1, "sub_servers": [{"id": 2}]}])";
        const QByteArray b = R"([{"id": 8, "sub_servers": [{"id": 9}]}])";
        QTest::newRow("servers") << QByteArray(R"({"status": true, "servers": )" + a + "}") << true << QList<qint64>{1};
        QTest::newRow("only dedicated_servers")
            << QByteArray(R"({"status": 1, "dedicated_servers": )" + b + "}") << true << QList<qint64>{8};
        // Null counts as an absent key, so the dedicated list is read. In the last row "servers"
        // is an object: that is accepted as an empty list.
        QTest::newRow("servers null") << QByteArray(R"({"servers": null, "dedicated_servers": )" + b + "}") << false
                                      << QList<qint64>{8};
        QTest::newRow("servers wins over dedicated_servers")
            << QByteArray(R"({"servers": )" + a + R"(, "dedicated_servers": )" + b + "}") << false << QList<qint64>{1};
        // The status is the text "true" and still reads as false, so the whole answer follows the
        // strict location rule, not the lenient node rule.
        QTest::newRow("servers not a list")
            << QByteArray(R"({"status": "true", "servers": {"id": 1}})") << false << QList<qint64>{};
    }

    void listKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, status);
        QFETCH(QList<qint64>, ids);
        const ServerListResponse response = accepted(json);
        QCOMPARE(response.status, status);
        QList<qint64> actual;
        for (const Server &location : response.servers) {
            actual.append(location.id);
        }
        QCOMPARE(actual, ids);
    }

    // Read in two halves, a list keeps its order and its pruning, and a refusal names the faulty
    // location's place in the whole list, in whichever half it lies.
    void aLongListReadsAsOne_data()
    {
        // Index 3 lies in the first half and the other two in the second. The second half counts
        // its own locations from 0, so its start must be added back: were it to begin at index
        // 1000, a fault at its place 717 would have to be reported as servers[1717].
        QTest::addColumn<int>("faultAt");
        QTest::newRow("no fault") << -1;
        QTest::newRow("fault early") << 3;
        QTest::newRow("fault late") << 1717;
        QTest::newRow("fault in the last location") << 1999;
    }

    void aLongListReadsAsOne()
    {
        QFETCH(int, faultAt);
        QList<qint64> kept;
        const QByteArray json = longList(faultAt, &kept);
        // Proves that this input really can be cut. Otherwise the test would pass just as well if
        // both reads were done whole.
        QVERIFY(splitCatalogue(json, 0));
        const ParsedServerList parsed = readInHalves(json);
        if (faultAt >= 0) {
            QVERIFY(!parsed.isAccepted());
            QCOMPARE(parsed.rejection().reason,
                     QStringLiteral("servers[%1]: \"id\" is missing or not an integer").arg(faultAt));
            return;
        }
        QVERIFY(parsed.isAccepted());
        // The status stands before the list and so travels with the first half; joining the halves
        // must not lose it.
        QVERIFY(parsed.response().status);
        QCOMPARE(idsOf(parsed.response()), kept);
    }

    // The client parses on a pool thread; with no other thread free, the halves still get read.
    void aLongListReadsWithOnePoolThread()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // The limit applies to the pool shared by the whole program, so it has to be put back for
        // the tests that follow.
        pool->setMaxThreadCount(1);
        // A guard is needed because a failed QVERIFY or QCOMPARE returns at once and would skip a
        // plain restoring call at the end.
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        QList<qint64> kept;
        const QByteArray json = longList(-1, &kept);
        // This task takes the pool's single thread. If reading the halves waited for a second task
        // to start in the pool, it would wait forever.
        QFuture<ParsedServerList> parsing = QtConcurrent::run([json] { return readInHalves(json); });
        // Turns such a wait into a failure after ten seconds. It must come before result(), which
        // blocks until the task is done.
        QTRY_VERIFY_WITH_TIMEOUT(parsing.isFinished(), 10000);
        QVERIFY(parsing.result().isAccepted());
        QCOMPARE(idsOf(parsing.result().response()), kept);
    }

    // Whatever the answer, reading it in halves comes to what reading it whole does: the same
    // list, the same refusal, the same reason it is not JSON.
    void halvesReadAsTheWhole_data()
    {
        // A row needs no expected value: the test compares the two ways of reading with each
        // other, so a new odd body can be added as it is.
        QTest::addColumn<QByteArray>("body");
        QList<qint64> kept;
        for (const char *name : {"one_dedicated.json", "three_group_forms.json", "tied_nodes.json"}) {
            QTest::newRow(name) << fixture(name);
        }
        // `kept` is filled because longList requires it; its contents are not used here.
        QTest::newRow("long list") << longList(-1, &kept);
        QTest::newRow("refusal in the tail") << longList(1500, &kept);
        // Two sound locations without the brackets around them, so rows can break the text before,
        // after or between them while leaving a comma to cut at.
        const QByteArray two = quoted("{'id': 1, 'sub_servers': [{'id': 2}]}, {'id': 3, 'sub_servers': [{'id': 4}]}");
        QTest::newRow("not JSON in the tail") << quoted("{'servers': [") + two + quoted(", {'id': 5, x}]}");
        QTest::newRow("not JSON in the head") << quoted("{'status': tru, 'servers': [") + two + "]}";
        QTest::newRow("text after the answer") << quoted("{'servers': [") + two + "]} and more";
        QTest::newRow("comma before the end") << quoted("{'servers': [") + two + ",]}";
        // The missing comma lies in the part before the cut, and the text must still fail as it
        // does when read whole.
        QTest::newRow("no comma between two") << quoted("{'servers': [{'id': 1} {'id': 2}, {'id': 3}]}");
        // The two bytes are not valid UTF-8. They are added outside the quoted text and sit in the
        // last location.
        QTest::newRow("broken text in the tail")
            << quoted("{'servers': [") + two + quoted(", {'id': 6, 'name': '") + "\xff\xfe" + quoted("'}]}");
        QTest::newRow("servers null, dedicated read")
            << quoted("{'servers': null, 'dedicated_servers': [") + two + "]}";
        QTest::newRow("both lists") << quoted("{'dedicated_servers': [") + two + quoted("], 'servers': [") + two + "]}";
        QTest::newRow("servers twice") << quoted("{'servers': [{'id': 9}], 'servers': [") + two + "]}";
        // The escape stands for the letter e, so a decoder sees the key "servers" while a search
        // of the raw bytes does not. Either way, the result must match the whole read.
        QTest::newRow("key with an escape") << quoted("{'serv\\u0065rs': [") + two + "]}";
        // The name decodes to a],[b" and so holds a closing bracket, a comma and an escaped quote.
        // Taking any of them for structure would cut the text in the middle of a string.
        QTest::newRow("brackets inside text")
            << quoted("{'servers': [{'id': 1, 'name': 'a],[b\\'', 'sub_servers': [{'id': 2}]}, {'id': 3}]}");
        QTest::newRow("a list at the top") << "[" + two + "]";
        QTest::newRow("unclosed") << quoted("{'servers': [") + two;
    }

    void halvesReadAsTheWhole()
    {
        QFETCH(QByteArray, body);
        // The last argument is the size from which a body is cut: 0 always tries, and the largest
        // value never does. Both reads get the same time, so defaulted times cannot differ, and
        // the comparison covers lists and refusals alike.
        QCOMPARE(readInHalves(body), parseServerListBody(body, kParsedAt, std::numeric_limits<qsizetype>::max()));
    }

    // Where an answer is cut: at the comma nearest the middle of its list, strings read whole.
    void answersAreCutBetweenTwoLocations_data()
    {
        // The head keeps everything around the list, while the tail is a new object with just the
        // list key and the remaining elements. `tailFirstIndex` is the place of the tail's first
        // element in the whole list.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("head"); // empty: not cut
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<qsizetype>("tailFirstIndex");
        QTest::newRow("two") << quoted("{'status':true,'servers':[1,2]}") << quoted("{'status':true,'servers':[1]}")
                             << quoted("{'servers':[2]}") << qsizetype(1);
        // Only the comma between the two strings separates elements, so the first string stays
        // whole. The "x" after the list remains in the head and is not repeated in the tail.
        QTest::newRow("commas inside text")
            << quoted("{'servers':['a,],b','c'],'x':1}") << quoted("{'servers':['a,],b'],'x':1}")
            << quoted("{'servers':['c']}") << qsizetype(1);
        // The commas after [1] and after [2] are equally far from the middle of the list, and the
        // earlier one is taken, so the tail starts at index 1.
        QTest::newRow("the dedicated list")
            << quoted("{'dedicated_servers':[[1],[2],[3]]}") << quoted("{'dedicated_servers':[[1]]}")
            << quoted("{'dedicated_servers':[[2],[3]]}") << qsizetype(1);
        // Which list a "servers" that is no list leaves to be read is the decoder's to say.
        QTest::newRow("servers null") << quoted("{'servers':null,'dedicated_servers':[1,2]}") << QByteArray()
                                      << QByteArray() << qsizetype(0);
        QTest::newRow("one location") << quoted("{'servers':[1]}") << QByteArray() << QByteArray() << qsizetype(0);
        // With the key given twice the split cannot tell which list counts, so the body is left
        // whole for the decoder.
        QTest::newRow("servers twice") << quoted("{'servers':[1,2],'servers':[3,4]}") << QByteArray() << QByteArray()
                                       << qsizetype(0);
        // The comma belongs to a list nested inside an object and does not separate locations. The
        // next row has the opposite nesting: the key lies inside an element and not in the
        // top-level object.
        QTest::newRow("servers not a list")
            << quoted("{'servers':{'a':[1,2]}}") << QByteArray() << QByteArray() << qsizetype(0);
        QTest::newRow("a list at the top")
            << quoted("[{'servers':[1,2]}]") << QByteArray() << QByteArray() << qsizetype(0);
    }

    void answersAreCutBetweenTwoLocations()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(qsizetype, tailFirstIndex);
        const std::optional<CatalogueHalves> halves = splitCatalogue(body, 0);
        // An empty head in the row stands for "not cut", since a real head is never empty.
        QCOMPARE(halves.has_value(), !head.isEmpty());
        if (halves) {
            QCOMPARE(halves->head, head);
            QCOMPARE(halves->tail, tail);
            QCOMPARE(halves->tailFirstIndex, tailFirstIndex);
        }
        // One byte more than the body has: a body below the given size is not cut, even when it
        // holds a list that could be.
        QVERIFY(!splitCatalogue(body, body.size() + 1));
    }

    void bodyMustBeAJsonObject_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // Valid JSON of the wrong shape gets its own reason, distinct from text that does not
        // decode at all. An empty body belongs to the second kind.
        QTest::newRow("array") << QByteArray(R"([{"id": 1}])") << QStringLiteral("the answer is not a JSON object");
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringLiteral("the answer is not JSON");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("the answer is not JSON");
    }

    void bodyMustBeAJsonObject()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        const ParsedServerList parsed = parseServerListBody(body);
        QVERIFY(!parsed.isAccepted());
        // Only the start is compared, which leaves the reason free to go on with details of the
        // syntax error.
        QVERIFY2(parsed.rejection().reason.startsWith(reason), qPrintable(parsed.rejection().reason));
    }

    // What the client writes back is what it reads: every record survives a round trip.
    void convertsBackToJson()
    {
        const ParsedServerList first = parseServerListBody(fixture("three_group_forms.json"));
        QVERIFY(first.isAccepted());
        // The second read is given kParsedAt, so a "created_at" dropped in writing would come back
        // as that time. The list written is already pruned, and pruning it again must change
        // nothing.
        const ServerListResponse again = accepted(QJsonDocument(first.response().toJson()).toJson());
        QCOMPARE(again, first.response());
        // The location at index 1 is the one with the dedicated machine. Its group name was
        // supplied by the parser, and it must be written out under "vps_group" like a name that
        // came with the answer.
        QCOMPARE(again.servers.at(1)
                     .subServers.first()
                     .toJson()
                     .value(QLatin1String("vps_group"))
                     .toObject()
                     .value(QLatin1String("name"))
                     .toString(),
                 QStringLiteral("Dedicated Server"));
    }
};

// Runs the tests with a QCoreApplication, which gives the waiting macro above an event loop
// without needing a display. The include after it brings in the meta-object code that a Q_OBJECT
// class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(CatalogueParseTest)
#include "tst_catalogue_parse.moc"
