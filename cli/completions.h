#pragma once

#include <QString>

namespace cli {

// The completion script for "bash", "zsh" or "fish", made from the command table.
[[nodiscard]] QString completionScript(const QString &shell);

} // namespace cli
