/*
 * Runs a helper program as a child process inside a named network namespace and controls its life
 * from a test. The constructor only prepares the child: its log, search path and resolv.conf.
 * start() launches it and returns once its socket file exists; crash() and stop() wait for it to
 * end, so the same object can start it again. Liveness is read from /proc instead of QProcess's
 * own state.
 */
#include "tunnel_helper_process.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <stdexcept>

#include <unistd.h>

#ifndef ZEMBREL_TUNNELD
#error "ZEMBREL_TUNNELD must name the helper program"
#endif

namespace tunneltest {

namespace {

// 150 polls, 20 ms apart, give the helper about 3 seconds to open its socket.
constexpr int kStartPolls = 150;
constexpr unsigned long kStartPollMs = 20;
constexpr int kStopLimitMs = 5000;

} // namespace

TunnelHelperProcess::TunnelHelperProcess(QString clientNamespace, QString folder, QString interfaceName,
                                         QString allowedGroup, TunnelHelperOptions options)
    : m_namespace(std::move(clientNamespace)),
      m_folder(std::move(folder)),
      m_interface(std::move(interfaceName)),
      m_group(std::move(allowedGroup)),
      m_options(std::move(options))
{
    // The helper gets no descriptor but the standard three, as a service manager starts it: one
    // inherited from whatever ran the tests would sit among its own and skew any count of them.
    // Marked close-on-exec rather than closed, so QProcess's own pipe still works until the exec.
    m_process.setChildProcessModifier([] { ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC); });
    // Append keeps the lines of earlier runs when the same object starts the helper again after
    // crash() or stop().
    if (m_options.logFile.isEmpty()) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        m_process.setStandardErrorFile(m_options.logFile, QIODevice::Append);
    }
    // Written here and not in start(), so a restarted helper finds the file as the previous run
    // left it.
    if (!m_options.resolvConf.isEmpty()) {
        QFile file(resolvConfPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(m_options.resolvConf) != m_options.resolvConf.size()) {
            throw std::runtime_error("cannot write the helper's resolv.conf");
        }
    }
    if (!m_options.toolFolder.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           m_options.toolFolder + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        m_process.setProcessEnvironment(environment);
    }
}

TunnelHelperProcess::~TunnelHelperProcess() { stop(); }

QString TunnelHelperProcess::socketPath() const { return QDir(m_folder).filePath(QStringLiteral("tunneld.sock")); }

QString TunnelHelperProcess::resolvConfPath() const { return QDir(m_folder).filePath(QStringLiteral("resolv.conf")); }

void TunnelHelperProcess::start()
{
    QFile::remove(socketPath()); // a crashed run's socket file would look like this one's
    const QStringList arguments{QStringLiteral("netns"),
                                QStringLiteral("exec"),
                                m_namespace,
                                QStringLiteral(ZEMBREL_TUNNELD),
                                QStringLiteral("--socket"),
                                socketPath(),
                                QStringLiteral("--group"),
                                m_group,
                                QStringLiteral("--interface"),
                                m_interface,
                                QStringLiteral("--state-dir"),
                                QDir(m_folder).filePath(QStringLiteral("state")),
                                QStringLiteral("--resolv-conf"),
                                resolvConfPath(),
                                QStringLiteral("--poll-ms"),
                                QStringLiteral("20")};
    // ip netns exec replaces itself with the helper instead of staying as its parent, so the pid
    // and signals of m_process are the helper's own.
    m_process.start(QStringLiteral("ip"), arguments + m_options.extraArguments);
    for (int poll = 0; poll < kStartPolls; ++poll) {
        if (QFile::exists(socketPath())) {
            return;
        }
        if (m_process.state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(kStartPollMs);
    }
    // After a timeout the child may still be running; stop() or the destructor ends it.
    throw std::runtime_error("zembrel-tunneld did not come up");
}

bool TunnelHelperProcess::isRunning() const
{
    if (m_process.processId() <= 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "pid (name) S ...": the state after the name; Z and X are a process that has ended.
    const QByteArray line = stat.readAll();
    // The name may contain parentheses itself, so the last one counts. In "812 (ip) S 1" it is at
    // index 7 and the state at 9. With no parenthesis, -1 + 2 gives 1, which the test below
    // rejects.
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state > 1 && state < line.size() && line.at(state) != 'Z' && line.at(state) != 'X';
}

void TunnelHelperProcess::crash()
{
    m_process.kill();
    // Waiting also lets QProcess notice the end without an event loop, which start() needs before
    // it can launch again.
    m_process.waitForFinished(kStopLimitMs);
}

void TunnelHelperProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    // SIGTERM leaves the helper 5 seconds for its own teardown before SIGKILL ends it without any.
    if (!m_process.waitForFinished(kStopLimitMs)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace tunneltest
