#include "tunneld/tunnel_controller.h"

#include "tunneld/command_runner.h"
#include "tunneld/kill_switch.h"
#include "tunneld/log_text.h"
#include "tunneld/tunnel_error.h"
#include "tunneld/tunnel_routes.h"

#include "plugins/wireguard/tunnel_backend.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

namespace tunneld {

namespace stage = plugins::wireguard::stage;

namespace {

void logLine(const QString &line) { std::fprintf(stderr, "zembrel-tunneld: %s\n", qPrintable(line)); }

} // namespace

TunnelController::TunnelController(TunnelSettings settings, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_dns(m_settings.resolvConfPath, m_settings.stateDirectory),
      m_stage(QString::fromLatin1(stage::kDisconnected))
{
    connect(&m_poll, &QTimer::timeout, this, &TunnelController::pollHandshake);
}

TunnelController::~TunnelController()
{
    // The helper's own shutdown takes everything down, the kill switch included: nobody would
    // be left to lift the block.
    tearDown();
    try {
        KillSwitch::release();
    } catch (const TunnelError &error) {
        logLine(error.message());
    }
}

void TunnelController::start(const StartRequest &request, QObject *owner)
{
    const TunnelPlan plan = planTunnel(request.wgQuickConfig);
    tearDown();
    m_owner = owner;
    m_killSwitch = request.killSwitch;
    if (m_killSwitch) {
        KillSwitch::engage(m_settings.interfaceName, plan.endpoints);
    } else {
        KillSwitch::release();
    }
    setStage(stage::kPreparing);
    logLine(QStringLiteral("starting the tunnel to %1 (kill switch %2)")
                .arg(logSafe(request.serverAddress), m_killSwitch ? QStringLiteral("on") : QStringLiteral("off")));
    QElapsedTimer bringUp;
    bringUp.start();
    try {
        m_interface = std::make_unique<WireGuardInterface>(m_settings.interfaceName);
        m_interface->bringUp(plan);
        m_dns.apply(m_settings.interfaceName, plan.config.interfaceSection.dns);
    } catch (const TunnelError &) {
        tearDown();
        throw;
    }
    logLine(QStringLiteral("the tunnel interface is up after %1 ms; waiting for the first handshake")
                .arg(bringUp.elapsed()));
    setStage(stage::kConnecting);
    m_poll.start(m_settings.handshakePollConnecting);
    pollHandshake();
}

void TunnelController::stop()
{
    if (m_interface) {
        setStage(stage::kDisconnecting);
    }
    tearDown();
    KillSwitch::release();
    m_killSwitch = false;
    m_owner.clear();
}

void TunnelController::ownerLeft(QObject *owner)
{
    if (!m_interface || m_owner != owner) {
        return;
    }
    if (m_killSwitch) {
        logLine(QStringLiteral("the client went away; the kill switch keeps the tunnel and its block"));
        return;
    }
    logLine(QStringLiteral("the client went away without stopping the tunnel; taking it down"));
    tearDown();
}

void TunnelController::recoverLeftovers()
{
    WireGuardInterface::removeLeftover(m_settings.interfaceName);
    TunnelRoutes::removeRules();
    m_dns.restore(m_settings.interfaceName);
}

void TunnelController::pollHandshake()
{
    if (!m_interface) {
        return;
    }
    const std::optional<qint64> latest = m_interface->latestHandshake();
    if (!latest) {
        // The interface vanished under us (wireguard-go ended). The kill switch, if on, stays.
        logLine(QStringLiteral("the tunnel interface disappeared"));
        m_poll.stop();
        m_interface.reset();
        m_dns.restore(m_settings.interfaceName);
        setStage(stage::kDisconnected);
        return;
    }
    const qint64 age = QDateTime::currentSecsSinceEpoch() - *latest;
    const bool fresh = *latest > 0 && age <= kHandshakeStaleAfter.count();
    setStage(fresh ? stage::kConnected : stage::kConnecting);
    const auto interval = fresh ? m_settings.handshakePollConnected : m_settings.handshakePollConnecting;
    if (m_poll.intervalAsDuration() != interval) {
        m_poll.start(interval);
    }
}

void TunnelController::tearDown()
{
    // Also when a stop cut the start short: what the start set up comes down.
    const UninterruptibleCommands teardownRunsToTheEnd;
    m_poll.stop();
    if (m_interface) {
        QElapsedTimer removal;
        removal.start();
        m_interface->remove();
        m_interface.reset();
        logLine(QStringLiteral("the tunnel interface was removed in %1 ms").arg(removal.elapsed()));
    }
    m_dns.restore(m_settings.interfaceName);
    setStage(stage::kDisconnected);
}

void TunnelController::setStage(const char *stage)
{
    if (m_stage == QLatin1String(stage)) {
        return;
    }
    m_stage = QString::fromLatin1(stage);
    emit stageChanged(m_stage);
}

} // namespace tunneld
