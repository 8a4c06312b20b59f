// The configuration text of the backend's answer as the client prepares it, then as the tunnel
// plug-in reads what it is handed.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "app/vpn/prepare_config.h"
#include "plugins/wireguard/command_key_filter.h"
#include "plugins/wireguard/wireguard_config.h"

ZEMBREL_FUZZ_TARGET(prepare_config)
{
    const QString prepared = vpn::prepareConfig(fuzz::textOf(data, size));
    // A reconnect hands the prepared text back to the preparation.
    fuzz::require(vpn::prepareConfig(prepared) == prepared, "preparing a prepared configuration changes nothing");
    const plugins::wireguard::CommandKeyFilterResult filtered = plugins::wireguard::dropCommandKeys(prepared);
    const engine::ParseResult<plugins::wireguard::WgQuickConfig> parsed =
        plugins::wireguard::parseWgQuickConfig(filtered.config);
    if (!parsed.ok()) {
        return;
    }
    // The whole point of the preparation: whatever routes the backend named, all traffic goes
    // through the tunnel, as the tunnel reads the text.
    for (const plugins::wireguard::WgPeerSection &peer : std::as_const(parsed.value->peers)) {
        fuzz::require(peer.allowedIps.isEmpty()
                          || (peer.allowedIps.contains(QStringLiteral("0.0.0.0/0"))
                              && peer.allowedIps.contains(QStringLiteral("::/0"))),
                      "every peer with routes routes all traffic in a prepared configuration");
    }
}
