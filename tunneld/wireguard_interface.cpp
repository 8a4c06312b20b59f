#include "tunneld/wireguard_interface.h"

#include "tunneld/command_runner.h"
#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_routes.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

namespace tunneld {

namespace {

constexpr std::chrono::milliseconds kUserspacePoll{2};
constexpr auto kUserspaceSocketDirectory = "/var/run/wireguard";

QString wg() { return QStringLiteral("wg"); }

// wireguard-go's control socket exists a moment before it listens, and wg(8) deletes a socket
// that refuses it as left over from a dead process: wg may only run once this answers.
bool acceptsConnections(const QString &socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool accepted = probe.waitForConnected(static_cast<int>(kUserspacePoll.count()));
    probe.abort();
    return accepted;
}

// The kernel lists every interface of the helper's network namespace there; reading it costs
// no run of ip on the way to a tunnel.
bool interfaceExists(const QString &name) { return QFileInfo::exists(QStringLiteral("/sys/class/net/") + name); }

} // namespace

WireGuardInterface::WireGuardInterface(QString name, QString stateDirectory)
    : m_name(std::move(name)), m_stateDirectory(std::move(stateDirectory))
{
}

WireGuardInterface::~WireGuardInterface() { remove(); }

void WireGuardInterface::create()
{
    removeLeftover(m_name, m_stateDirectory);
    if (interfaceExists(m_name)) {
        throw TunnelError(
            QStringLiteral("A network interface named ") + m_name
            + QStringLiteral(" exists that the tunnel helper did not create, so no tunnel was started; it "
                             "was left as it is. Give the helper another name with --interface."));
    }
    const InterfaceRecord record(m_stateDirectory);
    // Recorded before it exists: a helper that dies right after creating it still removes it.
    record.remember(m_name);
    // Asked once: a kernel that could not load WireGuard will not later in this helper's life.
    static bool kernelLacksWireGuard = false;
    if (!kernelLacksWireGuard
        && runCommand(ipTool(), {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("dev"), m_name,
                                 QStringLiteral("type"), QStringLiteral("wireguard")})
               .ok()) {
        return;
    }
    if (commandsInterrupted()) {
        // A stop cut the start short: that says nothing about the kernel.
        throw TunnelError(QStringLiteral("The tunnel interface was not created: the start was stopped."));
    }
    kernelLacksWireGuard = true;
    // No WireGuard in this kernel: the userspace implementation, kept in the foreground as
    // our child so that it ends with the tunnel.
    m_userspace = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WG_PROCESS_FOREGROUND"), QStringLiteral("1"));
    m_userspace->setProcessEnvironment(environment);
    m_userspace->setStandardOutputFile(QProcess::nullDevice());
    m_userspace->start(QStringLiteral("wireguard-go"), {QStringLiteral("-f"), m_name});
    if (!m_userspace->waitForStarted(static_cast<int>(kUserspaceStartLimit.count()))) {
        m_userspace.reset();
        throw TunnelError(QStringLiteral("WireGuard is not available: the kernel has no WireGuard and wireguard-go "
                                         "could not be started. Install the wireguard-go package."));
    }
}

void WireGuardInterface::waitForUserspace()
{
    if (!m_userspace) {
        return;
    }
    const QString socket = QDir(QLatin1String(kUserspaceSocketDirectory)).filePath(m_name + QStringLiteral(".sock"));
    QElapsedTimer waited;
    waited.start();
    while (!acceptsConnections(socket)) {
        if (m_userspace->state() == QProcess::NotRunning || waited.elapsed() > kUserspaceStartLimit.count()) {
            const QString said = QString::fromLocal8Bit(m_userspace->readAllStandardError()).trimmed();
            m_userspace->kill();
            m_userspace->waitForFinished();
            m_userspace.reset();
            throw TunnelError(QStringLiteral("wireguard-go could not create the tunnel interface: %1").arg(said));
        }
        QThread::msleep(static_cast<unsigned long>(kUserspacePoll.count()));
    }
}

void WireGuardInterface::configure(const TunnelPlan &plan)
{
    waitForUserspace();
    // Addresses, link and routes in one run of ip per address family: every run of a tool
    // costs the user waiting time. Each line is joined from checked values (addresses without
    // zones, the helper's own interface name), never substituted into text that holds them.
    const auto &local = plan.config.interfaceSection;
    QStringList allowed;
    for (const auto &peer : plan.config.peers) {
        allowed += peer.allowedIps;
    }
    QStringList ipv4;
    QStringList ipv6;
    for (QString address : local.addresses) {
        const bool v6 = address.contains(QLatin1Char(':'));
        if (!address.contains(QLatin1Char('/'))) {
            address += v6 ? QStringLiteral("/128") : QStringLiteral("/32");
        }
        (v6 ? ipv6 : ipv4).append(QStringLiteral("address add ") + address + QStringLiteral(" dev ") + m_name);
    }
    if (local.mtu) {
        ipv4.append(QStringLiteral("link set dev ") + m_name + QStringLiteral(" mtu ") + QString::number(*local.mtu));
    }
    // The IPv4 run goes first and brings the link up before any route goes onto it.
    ipv4.append(QStringLiteral("link set dev ") + m_name + QStringLiteral(" up"));
    const TunnelRoutes::Commands routes = TunnelRoutes::commands(m_name, allowed, TunnelRoutes::onLinkRoutes());
    ipv4 += routes.ipv4;
    ipv6 += routes.ipv6;
    for (const auto &[family, lines] : {std::pair{QStringLiteral("-4"), ipv4}, std::pair{QStringLiteral("-6"), ipv6}}) {
        if (!lines.isEmpty()) {
            runChecked(QStringLiteral("The tunnel's addresses and routes could not be set"), ipTool(),
                       {family, QStringLiteral("-batch"), QStringLiteral("-")},
                       lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
    }
    // The keys and peers go last, onto the link that is up: their keepalive then starts the
    // handshake at once. Until then the routes lead into an interface without peers, which
    // sends nothing anywhere. The keys reach wg through a pipe, never a file.
    runChecked(QStringLiteral("The tunnel keys and peers could not be set"), wg(),
               {QStringLiteral("setconf"), m_name, QStringLiteral("/dev/stdin")}, setconfText(plan));
}

std::optional<TunnelTraffic> WireGuardInterface::traffic() const
{
    const CommandResult result = runCommand(wg(), {QStringLiteral("show"), m_name, QStringLiteral("dump")});
    if (!result.ok()) {
        return std::nullopt;
    }
    return parseWgDump(result.output);
}

void WireGuardInterface::remove()
{
    TunnelRoutes::removeRules();
    removeLeftover(m_name, m_stateDirectory);
    if (m_userspace) {
        // Deleting the interface ends wireguard-go; make sure of it.
        if (!m_userspace->waitForFinished(static_cast<int>(kUserspaceStartLimit.count()))) {
            m_userspace->kill();
            m_userspace->waitForFinished();
        }
        m_userspace.reset();
    }
}

void WireGuardInterface::removeLeftover(const QString &name, const QString &stateDirectory)
{
    const InterfaceRecord record(stateDirectory);
    if (!record.isOurs(name)) {
        return;
    }
    if (interfaceExists(name)) {
        (void)runCommand(ipTool(), {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("dev"), name});
    }
    if (!interfaceExists(name)) {
        record.forget();
    }
}

} // namespace tunneld
