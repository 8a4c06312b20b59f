#include "tunneld/tunnel_plan.h"

#include "tunneld/tunnel_error.h"

#include "plugins/wireguard/command_key_filter.h"

#include <QHostInfo>

#include <cstdio>

namespace tunneld {

namespace {

using plugins::wireguard::WgPeerSection;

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
    throw TunnelError(QStringLiteral("The tunnel server \"%1\" could not be found (%2).")
                          .arg(peer.endpoint.host, info.errorString()));
}

QString endpointText(const ResolvedEndpoint &endpoint)
{
    const QString host = endpoint.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(endpoint.address.toString())
                             : endpoint.address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(endpoint.port);
}

} // namespace

TunnelPlan planTunnel(const QString &wgQuickConfig)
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
    TunnelPlan plan{std::move(*parsed.value), {}};
    for (const WgPeerSection &peer : std::as_const(plan.config.peers)) {
        plan.endpoints.append(resolve(peer));
    }
    return plan;
}

QByteArray setconfText(const TunnelPlan &plan)
{
    QString text = QStringLiteral("[Interface]\nPrivateKey = %1\nFwMark = %2\n")
                       .arg(plan.config.interfaceSection.privateKey)
                       .arg(kTunnelRoutingTable);
    if (plan.config.interfaceSection.listenPort) {
        text += QStringLiteral("ListenPort = %1\n").arg(*plan.config.interfaceSection.listenPort);
    }
    for (qsizetype index = 0; index < plan.config.peers.size(); ++index) {
        const WgPeerSection &peer = plan.config.peers.at(index);
        text += QStringLiteral("\n[Peer]\nPublicKey = %1\n").arg(peer.publicKey);
        if (!peer.presharedKey.isEmpty()) {
            text += QStringLiteral("PresharedKey = %1\n").arg(peer.presharedKey);
        }
        text += QStringLiteral("Endpoint = %1\n").arg(endpointText(plan.endpoints.at(index)));
        if (!peer.allowedIps.isEmpty()) {
            text += QStringLiteral("AllowedIPs = %1\n").arg(peer.allowedIps.join(QStringLiteral(", ")));
        }
    }
    return text.toUtf8();
}

} // namespace tunneld
