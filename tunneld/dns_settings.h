#pragma once

#include <QString>
#include <QStringList>

namespace tunneld {

// Points name resolution at the tunnel's DNS servers while the tunnel is up, and puts it back.
// Through systemd-resolved (resolvectl, per interface) where it runs; otherwise by replacing a
// resolv.conf file atomically, with its earlier form (content, symbolic link or absence) saved
// in the state folder first, so that a helper that died before restoring it restores it at
// its next start.
class DnsSettings final {
public:
    // `resolvConfPath` empty: systemd-resolved when it runs, else /etc/resolv.conf. A path:
    // always that file (tests point it into a folder of their own).
    DnsSettings(QString resolvConfPath, QString stateDirectory);

    // `entries` as the configuration's DNS line lists them: addresses are servers, anything
    // else a search domain. Nothing to do without a server. Throws TunnelError.
    void apply(const QString &interfaceName, const QStringList &entries);
    // Undoes apply (and a crashed helper's apply). Never throws; failures go to the log.
    void restore(const QString &interfaceName);

private:
    [[nodiscard]] bool usesResolved() const;
    [[nodiscard]] QString savedPath() const;
    void applyToFile(const QStringList &servers, const QStringList &domains);
    void restoreFile();

    QString m_resolvConfPath;
    QString m_stateDirectory;
};

} // namespace tunneld
