/*
 * Runs a dbus-daemon of the test's own on a socket in a temporary folder, apart from the user's
 * session bus. A failed start does not throw; the constructor leaves the reason in `m_problem` and
 * returns.
 */
#include "support/private_bus.h"

#include <QStandardPaths>

namespace testsupport {

PrivateBus::PrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_problem = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    if (!m_folder.isValid()) {
        m_problem = QStringLiteral("no temporary folder for the bus socket");
        return;
    }
    const QString address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("bus"));
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon stays the direct child of QProcess, so the destructor's terminate()
    // and kill() reach it.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                            QStringLiteral("--address=") + address, QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    if (!m_daemon.waitForStarted(3000) || !m_daemon.waitForReadyRead(3000)) {
        m_problem = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon.errorString());
        return;
    }
    m_address = QString::fromUtf8(m_daemon.readAllStandardOutput()).trimmed();
    if (m_address.isEmpty()) {
        m_problem = QStringLiteral("dbus-daemon did not say where it listens");
    }
}

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(2000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(2000);
        }
    }
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    // Qt keeps connections by name and returns the existing one for a name already in use, so
    // separate connections need different names.
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace testsupport
