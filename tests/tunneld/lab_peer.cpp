/*
 * Turns the lab's keys and addresses into the peer description and echo URL that a client rig is
 * built with.
 */
#include "lab_peer.h"

#include <QString>

namespace tunneltest {

devbackend::RealPeer labPeer(const NetworkLab &lab, int peer)
{
    // Any index other than the first is treated as the second peer. labPeer() needs a lab that is
    // set up, since the keys are made there.
    const bool first = peer == NetworkLab::kFirstPeer;
    return {
        .clientPrivateKey = lab.clientPrivateKey().toStdString(),
        .clientAddress =
            QStringLiteral("%1/32")
                .arg(QLatin1String(first ? NetworkLab::kClientTunnelAddress : NetworkLab::kSecondClientTunnelAddress))
                .toStdString(),
        .peerPublicKey = lab.peerPublicKey(peer).toStdString(),
        .endpoint = QStringLiteral("%1:%2")
                        .arg(QLatin1String(first ? NetworkLab::kPeerUnderlay : NetworkLab::kSecondPeerUnderlay))
                        .arg(NetworkLab::kPeerPort)
                        .toStdString(),
        .dns = NetworkLab::kPeerTunnelAddress,
    };
}

QUrl labPublicIpEchoUrl()
{
    // One URL serves both peers: each has the same tunnel address in its own namespace.
    return QUrl(QStringLiteral("http://%1:%2/ip")
                    .arg(QLatin1String(NetworkLab::kPeerTunnelAddress))
                    .arg(NetworkLab::kEchoPort));
}

} // namespace tunneltest
