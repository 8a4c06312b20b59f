// The pure rules of the VPN connection: configuration text preparation, the configuration
// answer's messages, time stamps, the elapsed-time text, usable addresses, the machine behind
// an address, the state's text form, the byte counts' text and the tunnel's health.

#include "app/servers/home_state.h"
#include "app/vpn/config_answer.h"
#include "app/vpn/config_request_error.h"
#include "app/vpn/connection_timestamp.h"
#include "app/vpn/elapsed_text.h"
#include "app/vpn/prepare_config.h"
#include "app/vpn/traffic_text.h"
#include "app/vpn/tunnel_health.h"
#include "app/vpn/tunnel_permission_refused.h"
#include "app/vpn/usable_ip.h"
#include "app/vpn/vpn_state.h"
#include "app/vpn/vps_by_address.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Sets only the id and the two fields an address is matched against, and leaves the rest of the
// record at its defaults. An empty ip stands for a machine without a known address.
servers::VpsServer machine(qint64 id, const QString &domain, const QString &ip)
{
    servers::VpsServer vps;
    vps.id = id;
    vps.domain = domain;
    vps.ip = ip;
    return vps;
}

// Wraps the machines in one sub-server of one server, because the lookup has to walk the whole
// nesting from server through sub-server and group to machine. The list is taken by value so that
// it can be moved in.
servers::Server location(QList<servers::VpsServer> machines)
{
    servers::SubServer node;
    node.vpsGroup.vpsServers = std::move(machines);
    servers::Server server;
    server.subServers = {node};
    return server;
}

// Puts line feeds between the lines but none after the last, so expected texts built with it also
// check that the result has no trailing line feed.
QString joined(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }

// "at:rx:tx:handshake" readings, times in seconds, separated by spaces.
QList<vpn::TrafficSample> samples(const QString &text)
{
    // Turns "5:100:150:1" into a sample at 5 s with 100 bytes received, 150 sent and the latest
    // handshake at second 1. A missing or unreadable part becomes 0, and a handshake of 0 means
    // there was none yet, so a typing mistake in a row gives a different scenario instead of an
    // error.
    QList<vpn::TrafficSample> result;
    for (const QString &reading : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = reading.split(QLatin1Char(':'));
        result.append(vpn::TrafficSample{.at = std::chrono::seconds(parts.value(0).toLongLong()),
                                         .rxBytes = parts.value(1).toLongLong(),
                                         .txBytes = parts.value(2).toLongLong(),
                                         .latestHandshake = parts.value(3).toLongLong()});
    }
    return result;
}

// Gives verdicts names so that a whole run can be compared as a list of words and a failure can be
// read. The switch has no default, which lets the compiler warn about a new enumerator; "?" covers
// a value outside the enumeration.
QString verdictName(vpn::TunnelVerdict verdict)
{
    switch (verdict) {
    case vpn::TunnelVerdict::alive:
        return QStringLiteral("alive");
    case vpn::TunnelVerdict::probe:
        return QStringLiteral("probe");
    case vpn::TunnelVerdict::dead:
        return QStringLiteral("dead");
    }
    return QStringLiteral("?");
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, so the two names must change together. The class lives in a source file, which
// is why the moc output is included at the very end.
class VpnRulesTest final : public QObject {
    Q_OBJECT

private slots:
    // Most rows isolate one rule by keeping everything else in its final form already. A peer that
    // should stay unchanged, for instance, lists both default routes with the exact key spelling
    // and separators the preparation writes.
    void prepareConfig_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // Taken from the constant, so the rows check where the default line goes and stay valid if
        // the default servers change.
        const QString dns = QLatin1String(vpn::kDefaultDnsLine);
        QTest::newRow("DNS placed before the peer header")
            << joined({"[Interface]", "Address = 10.0.0.2/32", "[Peer]", "AllowedIPs = 0.0.0.0/0, ::/0"})
            << joined({"[Interface]", "Address = 10.0.0.2/32", dns, "[Peer]", "AllowedIPs = 0.0.0.0/0, ::/0"});
        QTest::newRow("interface last: DNS is the last line")
            << joined({"[Peer]", "AllowedIPs = ::/0, 0.0.0.0/0", "[Interface]", "Address = 10.0.0.2/32"})
            << joined({"[Peer]", "AllowedIPs = ::/0, 0.0.0.0/0", "[Interface]", "Address = 10.0.0.2/32", dns});
        // The replacement takes the place of the empty line and is not moved to the end of the
        // section, so the address line still follows it.
        QTest::newRow("empty DNS replaced") << joined({"[Interface]", "DNS =", "Address = 10.0.0.2/32"})
                                            << joined({"[Interface]", dns, "Address = 10.0.0.2/32"});
        // The peer here has no AllowedIPs line and gets none: routes are completed only where such
        // a line exists.
        QTest::newRow("DNS with a value kept")
            << joined({"[Interface]", "DNS = 9.9.9.9", "[Peer]"}) << joined({"[Interface]", "DNS = 9.9.9.9", "[Peer]"});
        // Keys count only within their section. The peer's dns line neither satisfies the
        // interface's need for one nor gets changed, so the default still appears before the peer
        // header.
        QTest::newRow("dns inside a peer is no DNS line") << joined({"[Interface]", "[Peer]", "dns = 8.8.8.8"})
                                                          << joined({"[Interface]", dns, "[Peer]", "dns = 8.8.8.8"});
        QTest::newRow("peer routes deduplicated and completed")
            << joined({"[Peer]", "allowedips=10.0.0.0/8,10.0.0.0/8 , ,::/0"})
            << joined({"[Peer]", "AllowedIPs = 10.0.0.0/8, ::/0, 0.0.0.0/0"});
        QTest::newRow("allowedips without = gets both routes")
            << joined({"[Peer]", "allowedips"}) << joined({"[Peer]", "AllowedIPs = 0.0.0.0/0, ::/0"});
        QTest::newRow("AllowedIPs inside the interface untouched")
            << joined({"[Interface]", "AllowedIPs = 10.0.0.0/8", "DNS = 1.2.3.4"})
            << joined({"[Interface]", "AllowedIPs = 10.0.0.0/8", "DNS = 1.2.3.4"});
        // The default belongs to the first interface section alone; the second one has no DNS line
        // either and is left as it is.
        QTest::newRow("second interface never gets a default DNS line")
            << joined({"[Interface]", "[Peer]", "[Interface]", "Address = 10.0.0.3/32"})
            << joined({"[Interface]", dns, "[Peer]", "[Interface]", "Address = 10.0.0.3/32"});
        QTest::newRow("upper-case header recognised and kept") << joined({"[INTERFACE]", "Address = 10.0.0.2/32"})
                                                               << joined({"[INTERFACE]", "Address = 10.0.0.2/32", dns});
        // An unknown section closes the interface just as a peer does. The default is therefore
        // inserted before [Extra], and the empty DNS line after that header is left alone because
        // it is outside the interface.
        QTest::newRow("other section ends the interface")
            << joined({"[Interface]", "[Extra]", "DNS ="}) << joined({"[Interface]", dns, "[Extra]", "DNS ="});
        // Text without any content skips the trimming and line-ending changes that the next row
        // shows, so the caller gets back exactly what it passed.
        QTest::newRow("white space only comes back unchanged")
            << QStringLiteral(" \n\t \r\n") << QStringLiteral(" \n\t \r\n");
        QTest::newRow("CR LF in, LF out, outer white space trimmed")
            << QStringLiteral("\r\n  [Interface]\r\nDNS = 9.9.9.9\r\n[Peer]\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\n\r\n")
            << QStringLiteral("[Interface]\nDNS = 9.9.9.9\n[Peer]\nAllowedIPs = 0.0.0.0/0, ::/0");
        // Found by fuzzing: the pair removed from "\r\r\n" left a new pair behind.
        QTest::newRow("carriage returns before a line feed all go")
            << QStringLiteral("[Interface]\r\r\nDNS = 9.9.9.9\r\r\r\n[Peer]")
            << joined({"[Interface]", "DNS = 9.9.9.9", "[Peer]"});
        // The tunnel ends a line at "#": routes written after a comment would be no routes.
        QTest::newRow("comment after the routes dropped, routes completed")
            << joined({"[Peer]", "AllowedIPs = 10.0.0.0/8 # office only"})
            << joined({"[Peer]", "AllowedIPs = 10.0.0.0/8, 0.0.0.0/0, ::/0"});
        // The header is recognised with its comment and inner spaces ignored, yet the line is
        // written back as it was. If it were missed, the routes would be taken for part of the
        // interface and stay incomplete.
        QTest::newRow("header with a comment and inner spaces opens its section")
            << joined({"[Interface]", "DNS = 9.9.9.9", "[ Peer ] # exit", "AllowedIPs = 10.0.0.0/8"})
            << joined({"[Interface]", "DNS = 9.9.9.9", "[ Peer ] # exit", "AllowedIPs = 10.0.0.0/8, 0.0.0.0/0, ::/0"});
        // Once the comment is cut off, the value is empty, so the whole line is replaced and the
        // comment goes with it.
        QTest::newRow("a commented-out DNS value is none")
            << joined({"[Interface]", "DNS = # none yet", "[Peer]"}) << joined({"[Interface]", dns, "[Peer]"});
        // Only the outer ends of the whole text are trimmed, so spaces around an inner line stay.
        // A carriage return is removed only when it leads up to a line feed; one in the middle of
        // a line is content.
        QTest::newRow("indentation and lone CR survive")
            << joined({"[Interface]", "  DNS = 9.9.9.9  ", "Address = 10.0.0.2/32\r x"})
            << joined({"[Interface]", "  DNS = 9.9.9.9  ", "Address = 10.0.0.2/32\r x"});
    }

    void prepareConfig()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString prepared = vpn::prepareConfig(input);
        QCOMPARE(prepared, expected);
        // Text that was prepared before may be passed in again, and must not collect a second DNS
        // line or repeated routes.
        QCOMPARE(vpn::prepareConfig(prepared), prepared); // a second pass changes nothing
    }

    // The rows cover three results of one status: the text for the user, the waiting time, and
    // whether trying another machine makes sense. In these rows 404, 409, 500, 502 and 503 allow
    // another machine, while 401, 403, 418, 422, 426 and 429 do not.
    void configErrorForStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("retryAfter");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("retrySeconds"); // -1: none
        QTest::addColumn<bool>("anotherMachine");

        QTest::newRow("401 body message") << 401 << R"({"message":"Unauthenticated."})"
                                          << ""
                                          << "Unauthenticated." << -1 << false;
        // The body has a message, but for this status the fixed text wins over it; 503 behaves the
        // same way.
        QTest::newRow("404 fixed text") << 404 << R"({"message":"gone"})"
                                        << ""
                                        << "This server is not available. Please choose another server." << -1 << true;
        // With both fields present the readable message is shown, not the code in the error field.
        QTest::newRow("426 refusal message") << 426 << R"({"message":"Update to 2.0","error":"version_not_supported"})"
                                             << ""
                                             << "Update to 2.0" << -1 << false;
        // The header value is trimmed before it is read, so " 30 " gives 30, which appears both in
        // the text and as the separate number.
        QTest::newRow("429 with seconds") << 429 << "{}"
                                          << " 30 "
                                          << "Too many requests. Please try again in 30 seconds." << 30 << false;
        // HTTP also allows a date in this header. It is treated like a missing header: no number
        // is reported and the text names no waiting time.
        QTest::newRow("429 date is no number")
            << 429 << "{}"
            << "Wed, 21 Oct 2026 07:28:00 GMT"
            << "Too many requests. Please wait a moment and try again." << -1 << false;
        QTest::newRow("429 fraction is no number")
            << 429 << "{}"
            << "1.5"
            << "Too many requests. Please wait a moment and try again." << -1 << false;
        QTest::newRow("429 without header") << 429 << "{}"
                                            << ""
                                            << "Too many requests. Please wait a moment and try again." << -1 << false;
        QTest::newRow("503 fixed text") << 503 << R"({"message":"x"})"
                                        << ""
                                        << "Could not connect from this server right now. Please try another server."
                                        << -1 << true;
        QTest::newRow("403 message without suffix") << 403 << R"({"message":"Plan expired"})"
                                                    << ""
                                                    << "Plan expired" << -1 << false;
        QTest::newRow("409 error field") << 409 << R"({"error":"busy"})"
                                         << ""
                                         << "busy" << -1 << true;
        // An empty message counts as absent, so the error field is used and the user never sees a
        // blank text.
        QTest::newRow("422 empty message falls to error") << 422 << R"({"message":"","error":"bad id"})"
                                                          << ""
                                                          << "bad id" << -1 << false;
        // A list of messages is joined with spaces. Server errors also get the status appended,
        // unlike the 401, 403, 409 and 422 rows, whose body texts are shown bare.
        QTest::newRow("500 list message") << 500 << R"({"message":["Node","down"]})"
                                          << ""
                                          << "Node down (HTTP 500)" << -1 << true;
        QTest::newRow("502 malformed body")
            << 502 << "<html>"
            << ""
            << "Failed to get server details. Please try another server. (HTTP 502)" << -1 << true;
        // The body is valid JSON but not an object, so it ends in the same fallback text as the
        // malformed one above. Only the status decides that another machine is allowed for 502 and
        // not for 418.
        QTest::newRow("418 not an object")
            << 418 << "[1,2]"
            << ""
            << "Failed to get server details. Please try another server. (HTTP 418)" << -1 << false;
    }

    void configErrorForStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, retryAfter);
        QFETCH(QString, message);
        QFETCH(int, retrySeconds);
        QFETCH(bool, anotherMachine);
        const vpn::ConfigRequestError error = vpn::configErrorForStatus(status, body, retryAfter);
        QCOMPARE(error.message(), message);
        // The exception's plain what() must hold the same text in UTF-8, so code that catches it
        // only as a standard exception still reports the right words.
        QCOMPARE(QString::fromUtf8(error.what()), message);
        QCOMPARE(error.statusCode(), std::optional<int>(status));
        // The column is a plain int, so -1 is turned back into an empty optional here. A wait of 0
        // seconds would remain a real value.
        QCOMPARE(error.retryAfter(), retrySeconds < 0 ? std::nullopt : std::optional<int>(retrySeconds));
        QCOMPARE(error.allowsAnotherMachine(), anotherMachine);
    }

    void configSuccess_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("config"); // empty: a failure with `message`
        QTest::addColumn<QString>("message");

        QTest::newRow("configuration") << R"({"status":true,"data":{"config":"[Interface]","ip":"10.1.0.2"}})"
                                       << "[Interface]"
                                       << "";
        // A configuration given as a JSON number is accepted and converted to its text, so 42
        // becomes "42".
        QTest::newRow("number turned into text") << R"({"status":true,"data":{"config":42}})"
                                                 << "42"
                                                 << "";
        // The status says success but there is nothing to connect with. This has its own text,
        // different from the one for an answer that reports failure.
        QTest::newRow("empty configuration") << R"({"status":true,"data":{"config":""}})"
                                             << ""
                                             << "Server details invalid. Please try another server.";
        QTest::newRow("data not an object") << R"({"status":true,"data":[1]})"
                                            << ""
                                            << "Server details invalid. Please try another server.";
        // Only the JSON boolean true means success. The text "true" fails even though a
        // configuration is present, and the body's own message is what the user reads.
        QTest::newRow("status text true is no success")
            << R"({"status":"true","message":"Try later","data":{"config":"x"}})"
            << ""
            << "Try later";
        QTest::newRow("status 1 without message") << R"({"status":1,"data":{"config":"x"}})"
                                                  << ""
                                                  << "Failed to get server details. Please try another server.";
        // A body that cannot be parsed must surface as the same error type as a refusal, because
        // the test catches no other.
        QTest::newRow("malformed body") << "{\"status\":tr"
                                        << ""
                                        << "Failed to get server details. Please try another server.";
    }

    void configSuccess()
    {
        QFETCH(QString, body);
        QFETCH(QString, config);
        QFETCH(QString, message);
        try {
            const vpn::ConfigAnswer answer = vpn::readConfigSuccess(body);
            // Reached only when nothing was thrown, so a row that expects a failure has to stop
            // here; without this check it would be compared with an empty configuration and give a
            // misleading report.
            QVERIFY2(!config.isEmpty(), "a failure was expected");
            QCOMPARE(answer.config, config);
        } catch (const vpn::ConfigRequestError &error) {
            QVERIFY2(config.isEmpty(), qPrintable(error.message()));
            QCOMPARE(error.message(), message);
            // The reader is given no status, yet its errors report 200: it handles the bodies of
            // answers that arrived as a success.
            QCOMPARE(error.statusCode(), std::optional<int>(200));
        }
    }

    void configSuccessKeepsAddressAndClient()
    {
        const vpn::ConfigAnswer answer =
            vpn::readConfigSuccess(R"({"status":true,"data":{"config":"c","ip":"10.1.0.2","client_name":"laptop"}})");
        QCOMPARE(answer.ip, std::optional<QString>(QStringLiteral("10.1.0.2")));
        QCOMPARE(answer.clientName, std::optional<QString>(QStringLiteral("laptop")));
        // An absent key gives an empty optional, not an empty text, so callers can tell "not sent"
        // from "sent empty".
        QCOMPARE(vpn::readConfigSuccess(R"({"status":true,"data":{"config":"c"}})").ip, std::nullopt);
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: none

        // Built without a zone, so it is local time, which is also how text without a zone suffix
        // is read.
        const QDateTime local(QDate(2025, 3, 7), QTime(14, 5, 9, 123));
        QTest::newRow("stored form") << "2025-03-07 14:05:09.123" << local;
        // Digits beyond the millisecond are cut off: .123456 becomes 123 ms.
        QTest::newRow("microseconds") << "2025-03-07 14:05:09.123456" << local;
        QTest::newRow("ISO with T") << "2025-03-07T14:05:09.123" << local;
        // The trailing Z marks UTC, so the same digits mean a different instant than in the rows
        // above unless the local zone is UTC.
        QTest::newRow("ISO UTC") << "2025-03-07T14:05:09.123Z"
                                 << QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 123), Qt::UTC).toLocalTime();
        QTest::newRow("no seconds") << "2025-03-07 14:05" << QDateTime(QDate(2025, 3, 7), QTime(14, 5));
        QTest::newRow("not a date") << "yesterday" << QDateTime();
        // 30 February is rejected and not carried over into March.
        QTest::newRow("impossible day") << "2025-02-30 10:00:00.000" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }

    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = vpn::parseTimestamp(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) {
            // Compares instants, since two date-times can name the same moment with different zone
            // settings.
            QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        }
    }

    void timestampRoundTrip()
    {
        // Single-digit parts and 6 ms are chosen to show the padding: the fraction must be .006,
        // because .6 would be read back as 600 ms.
        const QDateTime time(QDate(2026, 12, 15), QTime(9, 8, 7, 6));
        QCOMPARE(vpn::timestampText(time), QStringLiteral("2026-12-15 09:08:07.006"));
        QCOMPARE(vpn::parseTimestamp(vpn::timestampText(time)), std::optional<QDateTime>(time));
    }

    void formatElapsed_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        // 3725 s is 1 × 3600 + 2 × 60 + 5.
        QTest::newRow("3725 s") << qint64(3'725'000) << "01:02:05";
        QTest::newRow("fraction dropped") << qint64(59'999) << "00:00:59";
        // 360,005 s is 100 × 3600 + 5. Hours are not carried into days, so the field grows past
        // two digits.
        QTest::newRow("100 h 5 s") << qint64(360'005'000) << "100:00:05";
        QTest::newRow("negative reads as zero") << qint64(-5000) << "00:00:00";
    }

    void formatElapsed()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(vpn::formatElapsed(std::chrono::milliseconds(milliseconds)), text);
    }

    // The helper's two refusals (its socket, its control server) are words the user can act
    // on; only a declined permission prompt is silent.
    void startRefusal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refusal");
        // Both helper texts contain "permission denied", and the word permission alone is enough
        // for a declined prompt in a later row. The helper's wording must therefore be recognised
        // first, or its message would be swallowed silently.
        QTest::newRow("helper's control server")
            << "The tunnel helper refused this user: permission denied (only root and members of the tunnel helper's "
               "group may start a VPN tunnel)."
            << int(vpn::StartRefusal::helperRefused);
        QTest::newRow("helper's socket") << "The tunnel helper's socket refused this user: permission denied "
                                            "(/run/zembrel-tunneld/tunneld.sock)."
                                         << int(vpn::StartRefusal::helperRefused);
        QTest::newRow("declined prompt") << "The user denied permission to create the tunnel"
                                         << int(vpn::StartRefusal::userDeclined);
        QTest::newRow("upper case prompt") << "PERMISSION was not granted" << int(vpn::StartRefusal::userDeclined);
        QTest::newRow("other failure") << "wg-quick: the configuration has no peer" << int(vpn::StartRefusal::none);
    }

    void startRefusal()
    {
        QFETCH(QString, text);
        QFETCH(int, refusal);
        QCOMPARE(int(vpn::startRefusalOf(text)), refusal);
    }

    void usableIp_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("address") << std::optional<QString>(QStringLiteral("203.0.113.7")) << true;
        // An empty optional and an optional holding empty text are separate inputs, and neither is
        // usable.
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("0.0.0.0") << std::optional<QString>(QStringLiteral("0.0.0.0")) << false;
        QTest::newRow("Unknown") << std::optional<QString>(QStringLiteral("Unknown")) << false;
    }

    void usableIp()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, usable);
        QCOMPARE(vpn::isUsableIp(text), usable);
    }

    void vpsByAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("found"); // 0: none
        // Three of the machines have an empty ip, so a plain comparison would match one of them.
        // An empty address must find nothing.
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("domain") << "de1.vpn.test" << qint64(1);
        QTest::newRow("ip") << "10.0.0.2" << qint64(2);
        // Machines 4 and 9 share this domain; the dedicated one wins.
        QTest::newRow("dedicated first") << "shared.vpn.test" << qint64(9);
        // The address also contains machine 1's domain, and machine 1 comes earlier in the list.
        // Exact matches must be tried over all machines before containment, or this would give 1
        // and not 3.
        QTest::newRow("exact before contained") << "de1.vpn.test.example" << qint64(3);
        QTest::newRow("contained in a URL") << "https://de2.vpn.test/x" << qint64(2);
        // Every text contains the empty text, so this row also shows that machines with an empty
        // ip are left out of the containment search.
        QTest::newRow("nothing") << "fr.vpn.test" << qint64(0);
    }

    void vpsByAddress()
    {
        QFETCH(QString, address);
        QFETCH(qint64, found);
        servers::HomeState home;
        home.servers = {location({machine(1, "de1.vpn.test", "10.0.0.1"), machine(2, "de2.vpn.test", "10.0.0.2")}),
                        location({machine(3, "de1.vpn.test.example", ""), machine(4, "shared.vpn.test", "")})};
        home.dedicatedServers = {location({machine(9, "shared.vpn.test", "")})};
        // From here on the local name hides the helper function machine(), so the test data has to
        // be built above.
        const std::optional<servers::VpsServer> machine = vpn::findVpsByAddress(home, address);
        QCOMPARE(machine ? machine->id : 0, found);
    }

    void trafficText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 B";
        QTest::newRow("bytes") << qint64(1023) << "1023 B";
        QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
        QTest::newRow("kilobytes") << qint64(1536) << "1.5 KB";
        // 200 KB is 200 / 1024 = 0.195 MB, so the sum of 20.195 is rounded to one decimal as 20.2.
        QTest::newRow("megabytes") << qint64(20 * 1024 * 1024 + 200 * 1024) << "20.2 MB";
        // The first factor is made 64 bits wide before multiplying, since 3 × 1024³ is more than a
        // 32-bit int can hold.
        QTest::newRow("gigabytes") << qint64(3) * 1024 * 1024 * 1024 << "3.0 GB";
        QTest::newRow("beyond terabytes stays in terabytes") << qint64(2048) * 1024 * 1024 * 1024 * 1024 << "2048.0 TB";
    }

    void trafficText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(vpn::trafficText(bytes), text);
    }

    // Limits as the product's: dead after 15 s unanswered, probe after 10 s quiet, no handshake
    // for more than 195 s.
    void tunnelHealth_data()
    {
        QTest::addColumn<QString>("readings");
        QTest::addColumn<QStringList>("verdicts");
        const auto said = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
        QTest::newRow("traffic both ways")
            << "0:0:0:1 5:100:100:5 10:200:200:10 20:300:300:20" << said("alive alive alive alive");
        // Nothing is received after second 0 while the sent count grows. At 10 s the quiet calls
        // for a probe, and at 15 s the unanswered sending makes the tunnel dead.
        QTest::newRow("sending unanswered for the dead limit")
            << "0:100:100:1 5:100:150:1 10:100:200:1 15:100:250:1" << said("alive alive probe dead");
        // At 14 s no second probe is asked for, only 4 s after the first. At 16 s the new bytes
        // count before the limit is checked, so the late reading is alive; at 30 s the quiet has
        // lasted 14 s, enough for a probe but not for dead.
        QTest::newRow("answered just before the limit")
            << "0:100:100:1 10:100:200:1 14:100:250:1 16:150:260:1 30:150:300:1"
            << said("alive probe alive alive probe");
        // Nothing was sent, so silence proves nothing and only probes follow. At 15 s the last
        // probe is 5 s old, hence alive; at 20 s it is 10 s old and the next one is due.
        QTest::newRow("idle: probed once per interval, never dead for quiet alone")
            << "0:0:0:1 10:0:0:1 15:0:0:1 20:0:0:1 60:0:0:1" << said("alive probe alive probe probe");
        // The probe's 84 bytes leave at 11 s, but the limit runs from the last sign of life at 0 s
        // and not from the sending, so 15 s is already dead.
        QTest::newRow("a probe that draws no answer")
            << "0:0:0:1 10:0:0:1 11:0:84:1 15:0:84:1" << said("alive probe alive dead");
        QTest::newRow("a probe that is answered")
            << "0:0:0:1 10:0:0:1 11:84:84:1 20:84:84:1 25:84:84:1" << said("alive probe alive alive probe");
        // The handshake was at second 1. At 196 s it is exactly 195 s old and still accepted; at
        // 197 s it is 196 s old, and bytes still arriving do not help.
        QTest::newRow("handshake older than WireGuard allows, traffic or not")
            << "0:1:1:1 100:2:2:1 196:3:3:1 197:4:4:1" << said("alive alive alive dead");
        QTest::newRow("no handshake ever, counted from the first reading")
            << "0:1:1:0 195:2:2:0 196:3:3:0" << said("alive alive dead");
        // Received bytes fall from 100 to 5 at 14 s, so all counting starts again there. That
        // makes 28 s only 14 s of quiet, and 29 s the 15 s limit.
        QTest::newRow("counters that went back belong to a new tunnel")
            << "0:100:100:1 10:100:200:1 14:5:5:1 28:5:10:1 29:5:11:1" << said("alive probe alive probe dead");
    }

    void tunnelHealth()
    {
        QFETCH(QString, readings);
        QFETCH(QStringList, verdicts);
        // A new object for each row, because its verdicts depend on all earlier readings. Samples
        // have to be added in time order.
        vpn::TunnelHealth health({.deadAfter = 15s, .probeInterval = 10s, .handshakeAgeLimit = 195s});
        QStringList seen;
        for (const vpn::TrafficSample &sample : samples(readings)) {
            seen.append(verdictName(health.add(sample)));
        }
        QCOMPARE(seen, verdicts);

        // After a reset the next reading starts afresh, whatever came before.
        health.reset();
        // After the idle row, for example, the counters would not have gone back and the quiet
        // would span 940 s, so without the reset the answer could not be alive.
        QCOMPARE(health.add(samples(QStringLiteral("1000:0:0:0")).constFirst()), vpn::TunnelVerdict::alive);
    }

    // Pins the exact text, including field order, the word null for unset values and the defaults
    // of fields not set here.
    void stateTextForm()
    {
        vpn::VpnState state;
        state.status = vpn::VpnStatus::connected;
        state.currentIp = QStringLiteral("Unknown");
        state.currentServer = QStringLiteral("de1.vpn.test");
        // 3,725,042 ms prints as 1:02:05.042000, with unpadded hours and six fraction digits, so
        // this is a different format from the elapsed text 01:02:05 shown elsewhere.
        state.connectedTime = 3'725'042ms;
        state.connectionStartTime = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 123));
        state.isBlocking = true;
        QCOMPARE(state.toString(),
                 QStringLiteral("VpnState(status: VpnStatus.connected, isAutoConnectEnabled: false, "
                                "disconnectOnSleep: false, currentIp: Unknown, errorMessage: null, "
                                "currentServer: de1.vpn.test, bytesIn: 0, bytesOut: 0, connectedTime: 1:02:05.042000, "
                                "connectionStartTime: 2025-03-07 14:05:09.123, protocol: VpnProtocol.wireguard, "
                                "isGettingConfig: false, isBlocking: true, isReconnecting: false, "
                                "signInOpenUntil: null)"));
    }
};

// Starts the tests with a core application only, so they run without a display.
QTEST_GUILESS_MAIN(VpnRulesTest)
#include "tst_vpn_rules.moc"
