/*
 * Sorts the DNS entries into servers and search domains, then hands them either to resolvectl or
 * to a rewritten resolv.conf. For the file, the earlier form is first written as a JSON record in
 * the state folder, and only then is the new file renamed into place. Restoring works from that
 * record alone: no record means there is no file to put back. The marker line ties both halves
 * together, since apply and restore each look for it to tell the helper's own file from one that
 * somebody else put there.
 */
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

constexpr auto kSavedFileName = "resolv.conf.saved";
// The resolver reads at most three servers.
constexpr qsizetype kMaxServers = 3;

void logLine(const QString &line) { std::fprintf(stderr, "zembrel-tunneld: %s\n", qPrintable(line)); }

// Replaces `path` in one step: a sibling written first, then renamed over it.
void replaceAtomically(const QString &path, const QByteArray &content)
{
    // The sibling sits in the same folder because rename() replaces a file in one step only within
    // one file system. If `path` is a symbolic link, the rename replaces the link itself and
    // leaves its target alone.
    const QString temporary = path + QStringLiteral(".zembrel-new");
    QFile file(temporary);
    QFile::remove(temporary);
    // flush() hands Qt's buffer to the system, so a write error such as a full disk shows up here,
    // before the old file is replaced.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush()) {
        throw TunnelError(QStringLiteral("The DNS settings could not be written (%1).").arg(file.errorString()));
    }
    // Programs look up names under their own users, so everyone must be able to read the file,
    // whatever the helper's umask is.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    file.close();
    // std::rename overwrites an existing target; QFile::rename would refuse to.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw TunnelError(QStringLiteral("The DNS settings could not be put in place."));
    }
}

// Whether the file at `path` is one the helper wrote and nobody has replaced since.
bool carriesMarker(const QString &path)
{
    // replaceAtomically leaves a regular file, so a link cannot be the helper's. This has to be
    // asked before opening, which would follow the link and read its target's first line.
    if (QFileInfo(path).isSymLink()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // readLine() keeps the line end, which trimmed() removes. A missing, unreadable or empty file
    // counts as not the helper's.
    return file.readLine().trimmed() == kResolvConfMarker;
}

bool namesResolvedStub(const QString &resolvConfPath)
{
    QFile file(resolvConfPath); // opening follows the link, as the resolver does
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words.at(0) == "nameserver"
            && (words.at(1) == "127.0.0.53" || words.at(1) == "127.0.0.54")) {
            return true;
        }
    }
    return false;
}

void linkAtomically(const QString &path, const QString &target)
{
    const QString temporary = path + QStringLiteral(".zembrel-new");
    // A link cannot be created over an existing name, so a leftover from an interrupted run has to
    // go first.
    QFile::remove(temporary);
    if (!QFile::link(target, temporary)
        || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw TunnelError(QStringLiteral("The DNS settings could not be put back."));
    }
}

} // namespace

DnsMethod chooseDnsMethod(const QString &resolvConfPath, const QString &resolvedSocketPath)
{
    return QFileInfo::exists(resolvedSocketPath) && namesResolvedStub(resolvConfPath) ? DnsMethod::resolved
                                                                                      : DnsMethod::resolvConfFile;
}

DnsSettings::DnsSettings(QString resolvConfPath, QString stateDirectory, QString resolvedSocketPath)
    : m_resolvConfPath(std::move(resolvConfPath)),
      m_stateDirectory(std::move(stateDirectory)),
      m_resolvedSocketPath(std::move(resolvedSocketPath))
{
}

bool DnsSettings::usesResolved() const
{
    // An explicit path rules out resolved. The answer is not stored: it follows from the socket
    // and the file as they are at the moment of the call.
    return m_resolvConfPath.isEmpty() && chooseDnsMethod(filePath(), m_resolvedSocketPath) == DnsMethod::resolved;
}

QString DnsSettings::filePath() const
{
    return m_resolvConfPath.isEmpty() ? QLatin1String(kSystemResolvConf) : m_resolvConfPath;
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
        // This lets resolved use the interface's servers for names that match no link's configured
        // domain.
        runChecked(what, QStringLiteral("resolvectl"),
                   {QStringLiteral("default-route"), interfaceName, QStringLiteral("yes")});
        return;
    }
    applyToFile(servers, domains);
}

void DnsSettings::applyToFile(const QStringList &servers, const QStringList &domains)
{
    const QString path = filePath();
    // An earlier form saved and not yet restored is the real original while the file is still
    // ours (a helper that died with the tunnel up); once someone replaced the file, that file
    // is the one to come back to.
    if (QFileInfo::exists(savedPath()) && !carriesMarker(path)) {
        QFile::remove(savedPath());
    }
    // A record that is still here holds the true original and must not be overwritten, or the
    // helper's own marked file would be saved in its place. The record has a "link", a "content",
    // or neither, which means that no file existed.
    if (!QFileInfo::exists(savedPath())) {
        const QFileInfo current(path);
        QJsonObject saved{{QStringLiteral("path"), path}};
        // The link is tested first because exists() follows links and is false for a dangling one,
        // which would then be recorded as no file.
        if (current.isSymLink()) {
            saved.insert(QStringLiteral("link"), current.symLinkTarget());
        } else if (current.exists()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw TunnelError(QStringLiteral("The DNS settings could not be read (%1).").arg(file.errorString()));
            }
            // Base64 carries the bytes unchanged through JSON, whose strings can hold only text.
            saved.insert(QStringLiteral("content"), QString::fromLatin1(file.readAll().toBase64()));
        }
        // The record appears whole at commit() or not at all, and a failure throws while
        // resolv.conf is still untouched.
        QSaveFile record(savedPath());
        if (!record.open(QIODevice::WriteOnly) || record.write(QJsonDocument(saved).toJson()) < 0 || !record.commit()) {
            throw TunnelError(QStringLiteral("The DNS settings could not be saved before changing them."));
        }
    }
    // The marker must stay the first line, the only one carriesMarker reads.
    QByteArray content = QByteArray(kResolvConfMarker) + '\n';
    for (const QString &server : servers.mid(0, kMaxServers)) {
        content += "nameserver " + server.toLatin1() + '\n';
    }
    if (!domains.isEmpty()) {
        // The domains share one line because a later "search" line would override an earlier one.
        content += "search " + domains.join(QLatin1Char(' ')).toUtf8() + '\n';
    }
    replaceAtomically(path, content);
}

void DnsSettings::restore(const QString &interfaceName)
{
    // This asks less than usesResolved(): resolv.conf may have changed since apply, so its content
    // is no guide to which way was taken, and both are undone.
    if (m_resolvConfPath.isEmpty() && QFileInfo::exists(m_resolvedSocketPath)) {
        // Fails harmlessly when the interface is already gone, which resets it as well, or when
        // the tunnel's DNS went into resolv.conf instead.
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
    // Text that is not valid JSON gives an empty object, so it ends at the empty path check below.
    const QJsonObject saved = QJsonDocument::fromJson(record.readAll()).object();
    record.close();
    const QString path = saved.value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        throw TunnelError(QStringLiteral("The saved DNS settings are unreadable; they were left in place."));
    }
    // The path comes from the record, not from filePath(). A file that was deleted or turned into
    // a link meanwhile also counts as changed.
    if (!carriesMarker(path)) {
        logLine(QStringLiteral("%1 changed while the tunnel was up (or since the computer started); left as it is")
                    .arg(path));
        QFile::remove(savedPath());
        return;
    }
    if (saved.contains(QStringLiteral("link"))) {
        linkAtomically(path, saved.value(QStringLiteral("link")).toString());
    } else if (saved.contains(QStringLiteral("content"))) {
        replaceAtomically(path, QByteArray::fromBase64(saved.value(QStringLiteral("content")).toString().toLatin1()));
    } else {
        QFile::remove(path);
    }
    // The record goes last: if putting the link or content back throws, it is still there for
    // another try.
    QFile::remove(savedPath());
}

} // namespace tunneld
