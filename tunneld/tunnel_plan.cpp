#include "tunneld/tunnel_plan.h"

#include "tunneld/tunnel_error.h"

#include "plugins/wireguard/command_key_filter.h"

#include <QHostInfo>

#include <cstdio>

namespace tunneld {

namespace {

using plugins::wireguard::WgPeerSection;

// A keepalive when the configuration names none: it also starts the first handshake.
constexpr int kDefaultKeepaliveSeconds = 25;

ResolvedEndpoint resolve(const WgPeerSection &peer)
{
    QHostAddress literal;
    if (literal.setAddress(peer.endpoint.host)) {
        return {literal, peer.endpoint.port};
    }
    const QHostInfo info = QHostInfo::fromName(peer.endpoint.host);
    // IPv4 first: it is the family every underlay here has.
    for (const QAbstractSocket::NetworkLayerProtocol family :
         {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == family) {
                return {address, peer.endpoint.port};
            }
        }
    }
    // The message names no host: the configuration's text never reaches the user unchecked.
    throw TunnelError(QStringLiteral("The tunnel server's address could not be found."));
}

QString endpointText(const ResolvedEndpoint &endpoint)
{
    // Printed from the parsed address: an IPv6 zone was checked to be an interface name.
    const QString address = endpoint.address.toString();
    const QString host = endpoint.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address + QLatin1Char(']')
                             : address;
    return host + QLatin1Char(':') + QString::number(endpoint.port);
}

} // namespace

plugins::wireguard::WgQuickConfig readTunnelConfig(const QString &wgQuickConfig)
{
    // Any caller may hand us a configuration: nothing in it is ever run or saved, whatever
    // the client already filtered.
    const plugins::wireguard::CommandKeyFilterResult filtered = plugins::wireguard::dropCommandKeys(wgQuickConfig);
    for (const QString &key : filtered.droppedKeys) {
        std::fprintf(stderr, "zembrel-tunneld: dropped the configuration's %s setting\n", qPrintable(key));
    }
    engine::ParseResult<plugins::wireguard::WgQuickConfig> parsed =
        plugins::wireguard::parseWgQuickConfig(filtered.config);
    if (!parsed.ok()) {
        throw TunnelError(parsed.error);
    }
    if (parsed.value->peers.size() > kMaxPeers) {
        // Each peer costs a name lookup and tool runs; a tunnel to one server needs a few.
        throw TunnelError(QStringLiteral("The configuration has more than %1 peers.").arg(kMaxPeers));
    }
    return std::move(*parsed.value);
}

TunnelPlan planTunnel(const QString &wgQuickConfig)
{
    TunnelPlan plan{readTunnelConfig(wgQuickConfig), {}};
    for (const WgPeerSection &peer : std::as_const(plan.config.peers)) {
        plan.endpoints.append(resolve(peer));
    }
    return plan;
}

QByteArray setconfText(const TunnelPlan &plan)
{
    // Built by joining checked values, never by substituting into text that holds them.
    QString text = QStringLiteral("[Interface]\nPrivateKey = ") + plan.config.interfaceSection.privateKey
                   + QStringLiteral("\nFwMark = ") + QString::number(kTunnelRoutingTable) + QLatin1Char('\n');
    if (plan.config.interfaceSection.listenPort) {
        text += QStringLiteral("ListenPort = ") + QString::number(*plan.config.interfaceSection.listenPort)
                + QLatin1Char('\n');
    }
    for (qsizetype index = 0; index < plan.config.peers.size(); ++index) {
        const WgPeerSection &peer = plan.config.peers.at(index);
        text += QStringLiteral("\n[Peer]\nPublicKey = ") + peer.publicKey + QLatin1Char('\n');
        if (!peer.presharedKey.isEmpty()) {
            text += QStringLiteral("PresharedKey = ") + peer.presharedKey + QLatin1Char('\n');
        }
        text += QStringLiteral("Endpoint = ") + endpointText(plan.endpoints.at(index)) + QLatin1Char('\n');
        if (!peer.allowedIps.isEmpty()) {
            text += QStringLiteral("AllowedIPs = ") + peer.allowedIps.join(QStringLiteral(", ")) + QLatin1Char('\n');
        }
        text += QStringLiteral("PersistentKeepalive = ")
                + QString::number(peer.persistentKeepalive.value_or(kDefaultKeepaliveSeconds)) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace tunneld
