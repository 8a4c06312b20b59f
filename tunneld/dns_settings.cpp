#include "tunneld/dns_settings.h"

#include "tunneld/command_runner.h"
#include "tunneld/tunnel_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace tunneld {

namespace {

constexpr auto kSystemResolvConf = "/etc/resolv.conf";
constexpr auto kResolvedBusSocket = "/run/systemd/resolve/io.systemd.Resolve";
constexpr auto kSavedFileName = "resolv.conf.saved";
// The resolver reads at most three servers.
constexpr qsizetype kMaxServers = 3;

void logLine(const QString &line) { std::fprintf(stderr, "zembrel-tunneld: %s\n", qPrintable(line)); }

// Replaces `path` in one step: a sibling written first, then renamed over it.
void replaceAtomically(const QString &path, const QByteArray &content)
{
    const QString temporary = path + QStringLiteral(".zembrel-new");
    QFile file(temporary);
    QFile::remove(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush()) {
        throw TunnelError(QStringLiteral("The DNS settings could not be written (%1).").arg(file.errorString()));
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    file.close();
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw TunnelError(QStringLiteral("The DNS settings could not be put in place."));
    }
}

void linkAtomically(const QString &path, const QString &target)
{
    const QString temporary = path + QStringLiteral(".zembrel-new");
    QFile::remove(temporary);
    if (!QFile::link(target, temporary)
        || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw TunnelError(QStringLiteral("The DNS settings could not be put back."));
    }
}

} // namespace

DnsSettings::DnsSettings(QString resolvConfPath, QString stateDirectory)
    : m_resolvConfPath(std::move(resolvConfPath)), m_stateDirectory(std::move(stateDirectory))
{
}

bool DnsSettings::usesResolved() const
{
    return m_resolvConfPath.isEmpty() && QFileInfo::exists(QLatin1String(kResolvedBusSocket));
}

QString DnsSettings::savedPath() const { return QDir(m_stateDirectory).filePath(QLatin1String(kSavedFileName)); }

void DnsSettings::apply(const QString &interfaceName, const QStringList &entries)
{
    QStringList servers;
    QStringList domains;
    for (const QString &entry : entries) {
        (QHostAddress(entry).isNull() ? domains : servers).append(entry);
    }
    if (servers.isEmpty()) {
        return;
    }
    if (usesResolved()) {
        const QString what = QStringLiteral("The tunnel's DNS servers could not be set");
        runChecked(what, QStringLiteral("resolvectl"), QStringList{QStringLiteral("dns"), interfaceName} + servers);
        // "~." makes the tunnel's servers answer every name, not only the search domains.
        // "--": no domain is ever read as an option (the configuration's are checked as names too).
        runChecked(what, QStringLiteral("resolvectl"),
                   QStringList{QStringLiteral("domain"), QStringLiteral("--"), interfaceName, QStringLiteral("~.")}
                       + domains);
        runChecked(what, QStringLiteral("resolvectl"),
                   {QStringLiteral("default-route"), interfaceName, QStringLiteral("yes")});
        return;
    }
    applyToFile(servers, domains);
}

void DnsSettings::applyToFile(const QStringList &servers, const QStringList &domains)
{
    const QString path = m_resolvConfPath.isEmpty() ? QLatin1String(kSystemResolvConf) : m_resolvConfPath;
    // An earlier form saved and not yet restored is the real original: keep it.
    if (!QFileInfo::exists(savedPath())) {
        const QFileInfo current(path);
        QJsonObject saved{{QStringLiteral("path"), path}};
        if (current.isSymLink()) {
            saved.insert(QStringLiteral("link"), current.symLinkTarget());
        } else if (current.exists()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw TunnelError(QStringLiteral("The DNS settings could not be read (%1).").arg(file.errorString()));
            }
            saved.insert(QStringLiteral("content"), QString::fromLatin1(file.readAll().toBase64()));
        }
        QSaveFile record(savedPath());
        if (!record.open(QIODevice::WriteOnly) || record.write(QJsonDocument(saved).toJson()) < 0 || !record.commit()) {
            throw TunnelError(QStringLiteral("The DNS settings could not be saved before changing them."));
        }
    }
    QByteArray content("# Written by zembrel-tunneld while the VPN is connected; restored on disconnect.\n");
    for (const QString &server : servers.mid(0, kMaxServers)) {
        content += "nameserver " + server.toLatin1() + '\n';
    }
    if (!domains.isEmpty()) {
        content += "search " + domains.join(QLatin1Char(' ')).toUtf8() + '\n';
    }
    replaceAtomically(path, content);
}

void DnsSettings::restore(const QString &interfaceName)
{
    if (usesResolved()) {
        // Fails harmlessly when the interface is already gone, which resets it as well.
        (void)runCommand(QStringLiteral("resolvectl"), {QStringLiteral("revert"), interfaceName});
    }
    try {
        restoreFile();
    } catch (const TunnelError &error) {
        logLine(error.message());
    }
}

void DnsSettings::restoreFile()
{
    QFile record(savedPath());
    if (!record.exists()) {
        return;
    }
    if (!record.open(QIODevice::ReadOnly)) {
        throw TunnelError(QStringLiteral("The saved DNS settings could not be read."));
    }
    const QJsonObject saved = QJsonDocument::fromJson(record.readAll()).object();
    record.close();
    const QString path = saved.value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        throw TunnelError(QStringLiteral("The saved DNS settings are unreadable; they were left in place."));
    }
    if (saved.contains(QStringLiteral("link"))) {
        linkAtomically(path, saved.value(QStringLiteral("link")).toString());
    } else if (saved.contains(QStringLiteral("content"))) {
        replaceAtomically(path, QByteArray::fromBase64(saved.value(QStringLiteral("content")).toString().toLatin1()));
    } else {
        QFile::remove(path);
    }
    QFile::remove(savedPath());
}

} // namespace tunneld
