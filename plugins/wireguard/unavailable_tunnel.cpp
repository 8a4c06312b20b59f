#include "plugins/wireguard/unavailable_tunnel.h"

#include "engine/channel_error.h"

namespace plugins::wireguard {

QCoro::Task<> UnavailableTunnel::initialize(TunnelInitialization) { co_return; }

QCoro::Task<> UnavailableTunnel::start(TunnelStartRequest)
{
    throw engine::ChannelError(QString::fromLatin1(kTunnelUnavailableMessage));
    co_return;
}

QCoro::Task<> UnavailableTunnel::stop(TunnelStopRequest) { co_return; }

QCoro::Task<> UnavailableTunnel::setKillSwitch(bool) { co_return; }

QString UnavailableTunnel::stage() const { return QString::fromLatin1(stage::kDisconnected); }

} // namespace plugins::wireguard
