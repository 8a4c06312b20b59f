// Any configuration text the tunnel plug-in is handed: the filter of command keys, then the
// reader every tunnel back-end shares.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

#include "plugins/wireguard/command_key_filter.h"
#include "plugins/wireguard/wireguard_config.h"

#include <QRegularExpression>

ZEMBREL_FUZZ_TARGET(wireguard_config)
{
    const QString text = fuzz::textOf(data, size);
    const plugins::wireguard::CommandKeyFilterResult filtered = plugins::wireguard::dropCommandKeys(text);
    fuzz::require(plugins::wireguard::dropCommandKeys(filtered.config).droppedKeys.isEmpty(),
                  "a filtered configuration has no command key left");
    const engine::ParseResult<plugins::wireguard::WgQuickConfig> parsed =
        plugins::wireguard::parseWgQuickConfig(filtered.config);
    if (parsed.ok()) {
        fuzz::require(!parsed.value->peers.isEmpty(), "an accepted configuration has a peer");
        return;
    }
    fuzz::require(parsed.error.startsWith(QLatin1String("Invalid WireGuard configuration: ")),
                  "a refusal starts with its fixed words");
    // The reason is shown and logged: it never repeats a key of the text.
    static const QRegularExpression keyLike(QStringLiteral("[A-Za-z0-9+/]{43}="));
    for (const QRegularExpressionMatch &match : keyLike.globalMatch(filtered.config)) {
        fuzz::require(!plugins::wireguard::isWireGuardKey(match.captured()) || !parsed.error.contains(match.captured()),
                      "a refusal names no key");
    }
}
