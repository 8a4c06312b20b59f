#pragma once

#include "plugins/wireguard/tunnel_backend.h"

namespace plugins::wireguard {

// What "start" answers in a build without a real tunnel back-end.
inline constexpr auto kTunnelUnavailableMessage =
    "This build cannot bring up a real WireGuard tunnel, so no VPN protection was started and "
    "your traffic is not protected.";

// The back-end of a build that cannot bring up a real tunnel. It never pretends to protect the
// user: every "start" fails and says so, "stage" is always "disconnected", it never blocks,
// and "initialize", "stop" and the kill switch succeed because there is nothing to set up or
// take down. With no tunnel there is no traffic to report, nothing to probe and no block to
// lift for a sign-in: "traffic" answers nothing, "probe" and "openForSignIn" fail and say why.
class UnavailableTunnel final : public TunnelBackend {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnavailableTunnel)
public:
    using TunnelBackend::TunnelBackend;

    [[nodiscard]] QCoro::Task<> initialize(TunnelInitialization initialization) override;
    [[nodiscard]] QCoro::Task<> start(TunnelStartRequest request) override;
    [[nodiscard]] QCoro::Task<> stop(TunnelStopRequest request) override;
    [[nodiscard]] QCoro::Task<> setKillSwitch(bool on) override;
    [[nodiscard]] QString stage() const override;
    [[nodiscard]] std::optional<bool> isBlocking() const override { return false; }
    [[nodiscard]] QCoro::Task<std::optional<TunnelTraffic>> traffic() override;
    [[nodiscard]] QCoro::Task<> probe() override;
    [[nodiscard]] QCoro::Task<> openForSignIn(int seconds) override;
};

} // namespace plugins::wireguard
