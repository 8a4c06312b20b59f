/*
 * Answers every tunnel operation at once without touching the system: start, probe and
 * openForSignIn throw a ChannelError with a plain-language text, and the rest complete with
 * nothing done.
 */
#include "plugins/wireguard/unavailable_tunnel.h"

#include "engine/channel_error.h"

namespace plugins::wireguard {

QCoro::Task<> UnavailableTunnel::initialize(TunnelInitialization) { co_return; }

QCoro::Task<> UnavailableTunnel::start(TunnelStartRequest)
{
    throw engine::ChannelError(QString::fromLatin1(kTunnelUnavailableMessage));
    // Never reached, but it makes the function a coroutine, so the error travels in the returned
    // task and shows when that is awaited instead of leaving the call itself.
    co_return;
}

QCoro::Task<> UnavailableTunnel::stop(TunnelStopRequest) { co_return; }

QCoro::Task<> UnavailableTunnel::setKillSwitch(bool) { co_return; }

QCoro::Task<std::optional<TunnelTraffic>> UnavailableTunnel::traffic() { co_return std::nullopt; }

QCoro::Task<> UnavailableTunnel::probe()
{
    throw engine::ChannelError(QStringLiteral("No tunnel is up to send a probe through: this build cannot bring up a "
                                              "real WireGuard tunnel."));
    co_return;
}

QCoro::Task<> UnavailableTunnel::openForSignIn(int)
{
    throw engine::ChannelError(QStringLiteral("This build cannot bring up a real WireGuard tunnel and never blocks "
                                              "traffic, so nothing needs to be lifted for signing in to a network."));
    co_return;
}

QString UnavailableTunnel::stage() const { return QString::fromLatin1(stage::kDisconnected); }

} // namespace plugins::wireguard
