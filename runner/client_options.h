#pragma once

#include <QString>
#include <QStringList>

namespace runner {

// What the command line asks of this start, decided before anything touches the window system.
struct CommandLineCheck {
    enum class Action {
        Run,
        // Print `text` on standard output and end with 0.
        Print,
        // Print `text` (one line naming the option) on standard error and end with 2.
        Refuse,
    };
    Action action = Action::Run;
    QString text;
};

// Checks the arguments after the program path against every option of the runner, its plug-ins
// and the module: --help and --version are answered, an unknown option, a missing or malformed
// value or a stray argument is refused.
[[nodiscard]] CommandLineCheck checkCommandLine(const QStringList &arguments);

// The --help text: usage, every option with its description, and the exit codes.
[[nodiscard]] QString helpText();

} // namespace runner
