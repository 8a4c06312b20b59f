#pragma once

#include <QString>
#include <QStringList>

namespace plugins::wireguard {

// A configuration with the settings that would make wg-quick run something removed.
struct CommandKeyFilterResult {
    QString config;          // the text without those lines; every other line kept exactly
    QStringList droppedKeys; // the canonical key name of each dropped line, in order (never a value)
};

// Drops every line that sets PreUp, PostUp, PreDown, PostDown (shell commands run with full
// rights) or SaveConfig (writes the live interface back to disk), in any section, whatever
// the letter case and the white space inside or around the key. A configuration comes from
// the network, so a tunnel of this client never runs or saves anything it says. Shared by
// the plug-in and the privileged tunnel helper.
[[nodiscard]] CommandKeyFilterResult dropCommandKeys(const QString &config);

} // namespace plugins::wireguard
