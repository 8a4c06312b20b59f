#pragma once

#include "cli/command_table.h"

#include <QString>

namespace cli {

// zembrelvpn-cli --help: usage, every command, the options and the exit statuses.
[[nodiscard]] QString mainHelp();
// zembrelvpn-cli COMMAND --help.
[[nodiscard]] QString commandHelp(const CommandDef &command);
// "connect [LOCATION] [--fastest] [--wait] [--json]"
[[nodiscard]] QString commandSynopsis(const CommandDef &command);

} // namespace cli
