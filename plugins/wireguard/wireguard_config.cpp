/*
 * Turns the text of a wg-quick configuration into a checked WgQuickConfig, or into one
 * plain-language message about the first problem met. The work goes in two passes: readSections
 * splits the lines into RawSection records with canonical key names and line numbers, then
 * readInterface and readPeer check the values and fill the typed result. parseWgQuickConfig runs
 * both and checks the number of sections in between. A failure ends the parse with no partial
 * result. Messages name the section, setting or line but do not quote the value, since that may be
 * a private key.
 */
#include "plugins/wireguard/wireguard_config.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>

namespace plugins::wireguard {

namespace {

enum class SectionKind { interfaceSection, peer };

// One "Key = Value" line. The value is trimmed and may be empty, as in "MTU ="; the second pass
// judges that. The line counts from 1 and serves the messages.
struct Setting {
    QString key; // canonical spelling, e.g. "PrivateKey"
    QString value;
    int line = 0;
};

// One section header with the settings below it, in the order written. Repeated headers are not
// merged, which is how parseWgQuickConfig can notice a second [Interface].
struct RawSection {
    SectionKind kind = SectionKind::interfaceSection;
    int line = 0;
    QList<Setting> settings;
};

// Known keys per section, in their canonical spelling. Keys that may appear only once are
// marked single; the others accumulate their comma-separated values.
struct KnownKey {
    const char *name;
    bool single;
};
// readInterface and unusedSettingProblem compare against these exact spellings. A key added here
// without a branch there would be accepted and then silently dropped.
constexpr KnownKey kInterfaceKeys[] = {
    {"PrivateKey", true}, {"Address", false}, {"DNS", false},  {"MTU", true},
    {"ListenPort", true}, {"FwMark", true},   {"Table", true}, {"SaveConfig", true},
};
// wg-quick runs these as shell commands with full rights. A configuration comes from the
// network, so a tunnel of this client never accepts them.
constexpr const char *kCommandKeys[] = {"PreUp", "PostUp", "PreDown", "PostDown"};
constexpr KnownKey kPeerKeys[] = {
    {"PublicKey", true}, {"PresharedKey", true},        {"AllowedIPs", false},
    {"Endpoint", true},  {"PersistentKeepalive", true},
};

// Matches without regard to case, so "privatekey" finds the entry "PrivateKey". The result points
// into the constant table and stays valid after the call; null means the key is not in it.
template<std::size_t N>
const KnownKey *findKey(const KnownKey (&keys)[N], const QString &key)
{
    for (const KnownKey &known : keys) {
        if (key.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0) {
            return &known;
        }
    }
    return nullptr;
}

// Puts the common opening before a reason. The reason brings its own full stop, and a message that
// already went through here must not go through again.
QString invalid(const QString &reason) { return QStringLiteral("Invalid WireGuard configuration: ") + reason; }

QString sectionHeader(SectionKind kind)
{
    return kind == SectionKind::interfaceSection ? QStringLiteral("[Interface]") : QStringLiteral("[Peer]");
}

// "the [Peer] section" when there is one peer, "[Peer] section 2" when there are several.
QString peerLabel(qsizetype index, qsizetype count)
{
    // The index counts from 0 and the label from 1: index 1 of 3 peers reads "[Peer] section 2".
    return count == 1 ? QStringLiteral("the [Peer] section") : QStringLiteral("[Peer] section %1").arg(index + 1);
}

// Reads plain decimal digits within the inclusive range. Empty text, signs and spaces are refused;
// leading zeros are not, so "0025" gives 25.
std::optional<int> wholeNumber(const QString &text, int minimum, int maximum)
{
    // Nine digits reach 999999999 at most, which fits an int, so toInt below cannot overflow.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    const int number = text.toInt();
    if (number < minimum || number > maximum) {
        return std::nullopt;
    }
    return number;
}

// An IP address written plainly: no zone ("%..."), which names an interface of this machine and
// would otherwise reach the tools as text of its own.
bool isIpAddress(const QString &text)
{
    QHostAddress address;
    if (text.contains(QLatin1Char('%'))) {
        return false;
    }
    // A colon decides the family, since no dotted quad has one. The protocol check then makes sure
    // the parser read the same family.
    if (text.contains(QLatin1Char(':'))) {
        return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // Dotted quad only: the shorter forms an address parser may take ("10.1") are not IPs here.
    static const QRegularExpression dottedQuad(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    return dottedQuad.match(text).hasMatch() && address.setAddress(text)
           && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// An IP address with an optional "/prefix" ("10.7.0.2/32", "fd00::2/128", "10.7.0.2").
bool isAddressWithPrefix(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() > 2 || !isIpAddress(parts.first())) {
        return false;
    }
    if (parts.size() == 1) {
        return true;
    }
    const int maximumPrefix = parts.first().contains(QLatin1Char(':')) ? 128 : 32;
    return wholeNumber(parts.at(1), 0, maximumPrefix).has_value();
}

// A domain name: labels of letters, digits and inner hyphens, at most 63 characters each and
// 253 in all, so it can never read as an option or carry anything but a name.
bool isHostName(const QString &text)
{
    // A label is one character, or a first and a last with up to 61 between them, which makes 63.
    // A single closing dot is accepted, an empty name is not.
    static const QRegularExpression hostName(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return text.size() <= 253 && hostName.match(text).hasMatch();
}

// An IPv6 address with an optional zone naming an interface ("fe80::1%eth0"): the only place a
// zone means something is a link-local endpoint. The zone is an interface name's characters.
bool isIpv6WithZone(const QString &text)
{
    static const QRegularExpression zone(QStringLiteral("^[A-Za-z0-9_.-]{1,15}$"));
    // The first percent sign divides the text: "fe80::1%eth0" gives the address "fe80::1" and the
    // zone "eth0". The address part goes to isIpAddress without its zone because that refuses any
    // percent sign. A percent sign with nothing after it fails on the empty zone.
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    const QString address = percent < 0 ? text : text.left(percent);
    return address.contains(QLatin1Char(':')) && isIpAddress(address)
           && (percent < 0 || zone.match(text.mid(percent + 1)).hasMatch());
}

// Settings the tunnel does not use are still checked, so nothing malformed passes unseen:
// FwMark (a number, or "off"), Table (a number, "off" or "auto"), SaveConfig (true or false).
std::optional<QString> unusedSettingProblem(const Setting &setting)
{
    static const QRegularExpression number(QStringLiteral("^(0x[0-9A-Fa-f]{1,8}|[0-9]{1,10})$"));
    // Lower case lets "OFF" and "0X1F" through as "off" and "0x1f". Only this copy changes, not
    // the setting.
    const QString value = setting.value.toLower();
    if (setting.key == QLatin1String("FwMark") && value != QLatin1String("off") && !number.match(value).hasMatch()) {
        return QStringLiteral("the FwMark is not a number or \"off\"");
    }
    if (setting.key == QLatin1String("Table") && value != QLatin1String("off") && value != QLatin1String("auto")
        && !number.match(value).hasMatch()) {
        return QStringLiteral("the Table is not a number, \"off\" or \"auto\"");
    }
    if (setting.key == QLatin1String("SaveConfig") && value != QLatin1String("true")
        && value != QLatin1String("false")) {
        return QStringLiteral("SaveConfig is not true or false");
    }
    // Also the answer for keys other than the three above; readInterface relies on that to go on
    // to its later branches.
    return std::nullopt;
}

QStringList listValues(const QString &value)
{
    QStringList values;
    for (const QString &piece : value.split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            values.append(trimmed);
        }
    }
    return values;
}

// "host:port" or "[ipv6]:port". `where` names the setting for messages, which never repeat
// what it holds.
engine::ParseResult<WgEndpoint> parseEndpoint(const QString &value, const QString &where)
{
    using Result = engine::ParseResult<WgEndpoint>;
    if (value.isEmpty()) {
        return Result::failure(invalid(QStringLiteral("the Endpoint in %1 is empty.").arg(where)));
    }
    QString host;
    QString port;
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype close = value.indexOf(QLatin1Char(']'));
        // When nothing follows the bracket, mid gives an empty string, so "[fd00::1]" without a
        // port fails here too.
        if (close < 0 || value.mid(close + 1, 1) != QLatin1String(":")) {
            return Result::failure(
                invalid(QStringLiteral("the Endpoint in %1 is not in [address]:port form.").arg(where)));
        }
        // For "[fd00::1]:51820" the closing bracket is at 8: the host is the 7 characters from 1,
        // "fd00::1", and the port starts at 10. The brackets are not kept in the host.
        host = value.mid(1, close - 1);
        port = value.mid(close + 2);
        if (!isIpv6WithZone(host)) {
            return Result::failure(invalid(
                QStringLiteral("the Endpoint in %1 does not hold an IPv6 address in its brackets.").arg(where)));
        }
    } else {
        // The last colon is taken so that an IPv6 address without brackets leaves a colon in the
        // host: "fd00::1:51820" splits into "fd00::1" and "51820", and the check below can then
        // ask for brackets.
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) {
            return Result::failure(
                invalid(QStringLiteral("the Endpoint in %1 has no port; it must be written host:port.").arg(where)));
        }
        host = value.left(colon);
        port = value.mid(colon + 1);
        if (host.contains(QLatin1Char(':'))) {
            return Result::failure(invalid(
                QStringLiteral("the Endpoint in %1 must put an IPv6 address in brackets, as in [fd00::1]:51820.")
                    .arg(where)));
        }
        if (host.isEmpty() || (!isIpAddress(host) && !isHostName(host))) {
            return Result::failure(invalid(
                QStringLiteral("the Endpoint in %1 does not start with a valid host name or IP address.").arg(where)));
        }
    }
    // Both forms meet here. Port 0 is refused because an endpoint must be reachable, and the upper
    // limit makes the cast to quint16 below exact.
    const std::optional<int> number = wholeNumber(port, 1, 65535);
    if (!number) {
        return Result::failure(
            invalid(QStringLiteral("the Endpoint in %1 has an invalid port; the port must be a number from 1 to 65535.")
                        .arg(where)));
    }
    return Result::success(WgEndpoint{host, static_cast<quint16>(*number)});
}

// Splits the text into sections of known settings; reports the first structural problem.
engine::ParseResult<QList<RawSection>> readSections(const QString &text)
{
    using Result = engine::ParseResult<QList<RawSection>>;
    QList<RawSection> sections;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        QString line = lines.at(index);
        // Comments go before anything else is looked at, so a "#" ends the line wherever it
        // stands, even inside a value. The trim that follows also removes the carriage return of
        // Windows line ends.
        if (const qsizetype comment = line.indexOf(QLatin1Char('#')); comment >= 0) {
            line.truncate(comment);
        }
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                return Result::failure(
                    invalid(QStringLiteral("line %1 is not a valid section header.").arg(lineNumber)));
            }
            // Case and inner spaces do not matter: "[ peer ]" opens a peer section. "[]" gives an
            // empty name and is reported as unknown.
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (name.compare(QLatin1String("Interface"), Qt::CaseInsensitive) == 0) {
                sections.append(RawSection{SectionKind::interfaceSection, lineNumber, {}});
            } else if (name.compare(QLatin1String("Peer"), Qt::CaseInsensitive) == 0) {
                sections.append(RawSection{SectionKind::peer, lineNumber, {}});
            } else {
                return Result::failure(invalid(
                    QStringLiteral("line %1 starts an unknown section; only [Interface] and [Peer] are allowed.")
                        .arg(lineNumber)));
            }
            continue;
        }
        // The first equals sign separates key from value, so the "=" that ends a base64 key stays
        // in the value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            return Result::failure(
                invalid(QStringLiteral("line %1 is not a \"Key = Value\" setting.").arg(lineNumber)));
        }
        if (sections.isEmpty()) {
            return Result::failure(
                invalid(QStringLiteral("line %1 comes before any section; settings belong under [Interface] or [Peer].")
                            .arg(lineNumber)));
        }
        // A setting belongs to the header last seen. The reference holds only for this pass of the
        // loop, since a later append to the list may move its elements.
        RawSection &section = sections.last();
        const QString key = line.left(equals).trimmed();
        const KnownKey *known =
            section.kind == SectionKind::interfaceSection ? findKey(kInterfaceKeys, key) : findKey(kPeerKeys, key);
        // Runs before the unknown-key test so that the message can say why the line is refused.
        // Under [Peer] these keys are refused as unknown settings instead.
        if (section.kind == SectionKind::interfaceSection) {
            for (const char *command : kCommandKeys) {
                if (key.compare(QLatin1String(command), Qt::CaseInsensitive) == 0) {
                    return Result::failure(
                        invalid(QStringLiteral("line %1 asks to run a command (%2); this client never "
                                               "runs commands from a configuration.")
                                    .arg(QString::number(lineNumber), QLatin1String(command))));
                }
            }
        }
        if (!known) {
            return Result::failure(invalid(QStringLiteral("line %1 has a setting that %2 does not know.")
                                               .arg(QString::number(lineNumber), sectionHeader(section.kind))));
        }
        // From here on the key has the table's spelling, so later code can compare it exactly.
        const QString canonical = QLatin1String(known->name);
        // Only this section is searched, so each peer may have its own PublicKey. Keys not marked
        // single are stored once per line, and two Address lines therefore add up.
        if (known->single) {
            for (const Setting &earlier : std::as_const(section.settings)) {
                if (earlier.key == canonical) {
                    return Result::failure(
                        invalid(QStringLiteral("%1 is set twice in one %2 section (lines %3 and %4).")
                                    .arg(canonical, sectionHeader(section.kind), QString::number(earlier.line),
                                         QString::number(lineNumber))));
                }
            }
        }
        section.settings.append(Setting{canonical, line.mid(equals + 1).trimmed(), lineNumber});
    }
    return Result::success(std::move(sections));
}

// Takes the setting's name, not its value, so key material stays out of the message.
QString keyProblem(const QString &key, const QString &where)
{
    return invalid(QStringLiteral("the %1 in %2 is not a valid WireGuard key (a key is 32 bytes written in base64).")
                       .arg(key, where));
}

// Checks each value and fills the typed section, stopping at the first bad one. What must be
// present is tested after the loop, since the settings may come in any order.
engine::ParseResult<WgInterfaceSection> readInterface(const RawSection &section)
{
    using Result = engine::ParseResult<WgInterfaceSection>;
    const QString where = QStringLiteral("the [Interface] section");
    WgInterfaceSection result;
    bool hasPrivateKey = false;
    for (const Setting &setting : section.settings) {
        if (setting.key == QLatin1String("PrivateKey")) {
            if (!isWireGuardKey(setting.value)) {
                return Result::failure(keyProblem(setting.key, where));
            }
            result.privateKey = setting.value;
            hasPrivateKey = true;
        } else if (setting.key == QLatin1String("Address")) {
            for (const QString &address : listValues(setting.value)) {
                if (!isAddressWithPrefix(address)) {
                    return Result::failure(invalid(
                        QStringLiteral("an Address in %1 (line %2) is not an IP address with an optional /prefix.")
                            .arg(where, QString::number(setting.line))));
                }
                result.addresses.append(address);
            }
        } else if (setting.key == QLatin1String("DNS")) {
            // Addresses and domain names share one list, in the order written.
            for (const QString &entry : listValues(setting.value)) {
                if (!isIpAddress(entry) && !isHostName(entry)) {
                    return Result::failure(invalid(
                        QStringLiteral("a DNS entry in %1 (line %2) is neither an IP address nor a domain name.")
                            .arg(where, QString::number(setting.line))));
                }
                result.dns.append(entry);
            }
        } else if (const std::optional<QString> problem = unusedSettingProblem(setting)) {
            // The test leading here sees every key not handled above. It finds nothing wrong with
            // MTU and ListenPort, which lets the chain reach their branches below; an accepted
            // FwMark, Table or SaveConfig passes through with nothing stored.
            return Result::failure(invalid(*problem + QStringLiteral(" in ") + where + QLatin1Char('.')));
        } else if (setting.key == QLatin1String("MTU")) {
            const std::optional<int> mtu = wholeNumber(setting.value, 576, 65535);
            if (!mtu) {
                return Result::failure(
                    invalid(QStringLiteral("the MTU in %1 is not a number from 576 to 65535.").arg(where)));
            }
            result.mtu = mtu;
        } else if (setting.key == QLatin1String("ListenPort")) {
            // Unlike the port of an Endpoint, 0 is allowed here.
            const std::optional<int> port = wholeNumber(setting.value, 0, 65535);
            if (!port) {
                return Result::failure(
                    invalid(QStringLiteral("the ListenPort in %1 is not a number from 0 to 65535.").arg(where)));
            }
            result.listenPort = static_cast<quint16>(*port);
        }
    }
    if (!hasPrivateKey) {
        return Result::failure(invalid(QStringLiteral("%1 has no PrivateKey.").arg(where)));
    }
    // Tests the list and not whether the key was seen: a line "Address =" adds nothing in the loop
    // and must still count as missing.
    if (result.addresses.isEmpty()) {
        return Result::failure(invalid(QStringLiteral("%1 has no Address.").arg(where)));
    }
    return Result::success(std::move(result));
}

// Works like readInterface for one peer. The caller supplies `where`, so that messages can tell
// several peers apart.
engine::ParseResult<WgPeerSection> readPeer(const RawSection &section, const QString &where)
{
    using Result = engine::ParseResult<WgPeerSection>;
    WgPeerSection result;
    bool hasPublicKey = false;
    bool hasEndpoint = false;
    for (const Setting &setting : section.settings) {
        // Both settings hold a key of the same form and share one check; only PublicKey is
        // required.
        if (setting.key == QLatin1String("PublicKey") || setting.key == QLatin1String("PresharedKey")) {
            if (!isWireGuardKey(setting.value)) {
                return Result::failure(keyProblem(setting.key, where));
            }
            if (setting.key == QLatin1String("PublicKey")) {
                result.publicKey = setting.value;
                hasPublicKey = true;
            } else {
                result.presharedKey = setting.value;
            }
        } else if (setting.key == QLatin1String("Endpoint")) {
            engine::ParseResult<WgEndpoint> endpoint = parseEndpoint(setting.value, where);
            if (!endpoint.ok()) {
                // Passed on as it is: parseEndpoint has already added the common opening and the
                // section's label.
                return Result::failure(endpoint.error);
            }
            result.endpoint = *endpoint.value;
            hasEndpoint = true;
        } else if (setting.key == QLatin1String("AllowedIPs")) {
            // No check follows the loop, so a peer without AllowedIPs is accepted with nothing
            // added to its list.
            for (const QString &range : listValues(setting.value)) {
                if (!isAddressWithPrefix(range)) {
                    return Result::failure(invalid(
                        QStringLiteral(
                            "an AllowedIPs entry in %1 (line %2) is not an IP address with an optional /prefix.")
                            .arg(where, QString::number(setting.line))));
                }
                result.allowedIps.append(range);
            }
        } else if (setting.key == QLatin1String("PersistentKeepalive")) {
            if (setting.value.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
                continue;
            }
            const std::optional<int> seconds = wholeNumber(setting.value, 0, 65535);
            if (!seconds) {
                return Result::failure(invalid(QStringLiteral("the PersistentKeepalive in %1 is not a number of "
                                                              "seconds from 0 to 65535 or \"off\".")
                                                   .arg(where)));
            }
            // 0 means the same as "off" and is stored as no value: "25" gives 25, "0" gives none.
            // Users of the result need not handle a zero interval.
            result.persistentKeepalive = *seconds > 0 ? seconds : std::nullopt;
        }
    }
    if (!hasPublicKey) {
        return Result::failure(invalid(QStringLiteral("%1 has no PublicKey.").arg(where)));
    }
    if (!hasEndpoint) {
        return Result::failure(invalid(QStringLiteral("%1 has no Endpoint.").arg(where)));
    }
    return Result::success(std::move(result));
}

} // namespace

// True for the base64 text of exactly 32 bytes. These fill ten groups of three with two bytes left
// over, so the text has 11 groups of 4 characters, 44 in all, and ends in a single "=".
bool isWireGuardKey(const QString &text)
{
    if (text.size() != 44 || !text.endsWith(QLatin1Char('='))) {
        return false;
    }
    // Without the abort option Qt skips characters outside the alphabet, and a damaged key could
    // still decode. Characters beyond Latin-1 do not survive toLatin1 as base64 and are refused as
    // well.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Only the one spelling of those bytes: a last character with bits beyond the 32 bytes set
    // is another text for the same key, which wg refuses (quoting it).
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.size() == 32
           && decoded.decoded.toBase64() == text.toLatin1();
}

// Sections may come in any order, but there must be exactly one [Interface] and at least one
// [Peer]. Structural problems anywhere in the text are reported before bad values, because all
// lines are split before the first value is checked.
engine::ParseResult<WgQuickConfig> parseWgQuickConfig(const QString &text)
{
    using Result = engine::ParseResult<WgQuickConfig>;
    if (text.trimmed().isEmpty()) {
        return Result::failure(invalid(QStringLiteral("the text is empty.")));
    }
    engine::ParseResult<QList<RawSection>> sections = readSections(text);
    if (!sections.ok()) {
        return Result::failure(sections.error);
    }

    // These pointers refer to elements of the list in `sections`, which must stay alive and
    // unchanged until the peers are read. The loop goes over a const view so that the list does
    // not detach and move its elements.
    const RawSection *interfaceSection = nullptr;
    QList<const RawSection *> peers;
    for (const RawSection &section : std::as_const(*sections.value)) {
        if (section.kind == SectionKind::peer) {
            peers.append(&section);
        } else if (interfaceSection) {
            return Result::failure(
                invalid(QStringLiteral("there is more than one [Interface] section (the second starts on line %1).")
                            .arg(section.line)));
        } else {
            interfaceSection = &section;
        }
    }
    if (!interfaceSection) {
        return Result::failure(invalid(QStringLiteral("there is no [Interface] section.")));
    }
    if (peers.isEmpty()) {
        return Result::failure(invalid(QStringLiteral("there is no [Peer] section.")));
    }

    WgQuickConfig config;
    // The interface is read first, so its problem is the one reported even when a faulty peer
    // stands earlier in the text.
    engine::ParseResult<WgInterfaceSection> local = readInterface(*interfaceSection);
    if (!local.ok()) {
        return Result::failure(local.error);
    }
    config.interfaceSection = std::move(*local.value);
    for (qsizetype index = 0; index < peers.size(); ++index) {
        // The total is known by now, which lets the label carry a number only when there are
        // several peers. One bad peer fails the whole configuration, and good ones keep the order
        // of the text.
        engine::ParseResult<WgPeerSection> peer = readPeer(*peers.at(index), peerLabel(index, peers.size()));
        if (!peer.ok()) {
            return Result::failure(peer.error);
        }
        config.peers.append(std::move(*peer.value));
    }
    return Result::success(std::move(config));
}

} // namespace plugins::wireguard
