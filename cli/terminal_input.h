#pragma once

#include <QString>

#include <optional>

namespace cli {

// One line from standard input without its line end; none at the end of input.
[[nodiscard]] std::optional<QString> readInputLine();

// Asks on standard error and reads one line from standard input.
[[nodiscard]] std::optional<QString> askLine(const QString &prompt);

// Asks on standard error and reads one line from the terminal without showing what is typed;
// none when standard input is no terminal.
[[nodiscard]] std::optional<QString> readSecretLine(const QString &prompt);

} // namespace cli
