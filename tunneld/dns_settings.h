#pragma once

#include <QString>
#include <QStringList>

namespace tunneld {

inline constexpr auto kSystemResolvConf = "/etc/resolv.conf";
inline constexpr auto kResolvedSocket = "/run/systemd/resolve/io.systemd.Resolve";
// The first line of every resolv.conf the helper writes: only a file that still starts with it
// is the helper's to put back.
inline constexpr auto kResolvConfMarker =
    "# Written by zembrel-tunneld while the VPN is connected; restored on disconnect.";

enum class DnsMethod { resolved, resolvConfFile };

// systemd-resolved only when the system's lookups really go to it: resolved runs (its socket
// `resolvedSocketPath` exists) and resolv.conf (followed through its link) names resolved's
// stub listener, 127.0.0.53 or 127.0.0.54, as a nameserver. Anything else (resolved running
// beside a resolv.conf of other servers, its non-stub file, a missing file) is the file's.
[[nodiscard]] DnsMethod chooseDnsMethod(const QString &resolvConfPath, const QString &resolvedSocketPath);

// Points name resolution at the tunnel's DNS servers while the tunnel is up, and puts it back.
// Through systemd-resolved (resolvectl, per interface) where the system uses it; otherwise by
// replacing a resolv.conf file atomically, with its earlier form (content, symbolic link or
// absence) saved in the state folder first, so that a helper that died before restoring it
// restores it at its next start. The earlier form goes back only while the file is still the
// helper's (kResolvConfMarker): a file someone changed meanwhile (a new network's servers, a
// reboot) is left as it is and the saved form dropped.
class DnsSettings final {
public:
    // `resolvConfPath` empty: /etc/resolv.conf, or systemd-resolved when chooseDnsMethod says
    // so. A path: always that file (tests point it into a folder of their own).
    DnsSettings(QString resolvConfPath, QString stateDirectory,
                QString resolvedSocketPath = QLatin1String(kResolvedSocket));

    // `entries` as the configuration's DNS line lists them: addresses are servers, anything
    // else a search domain. Nothing to do without a server. Throws TunnelError.
    void apply(const QString &interfaceName, const QStringList &entries);
    // Undoes apply (and a crashed helper's apply). Never throws; failures go to the log.
    void restore(const QString &interfaceName);

private:
    [[nodiscard]] bool usesResolved() const;
    [[nodiscard]] QString filePath() const;
    [[nodiscard]] QString savedPath() const;
    void applyToFile(const QStringList &servers, const QStringList &domains);
    void restoreFile();

    QString m_resolvConfPath;
    QString m_stateDirectory;
    QString m_resolvedSocketPath;
};

} // namespace tunneld
