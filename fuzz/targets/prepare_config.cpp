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
    (void)plugins::wireguard::parseWgQuickConfig(filtered.config);
}
