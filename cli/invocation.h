#pragma once

#include "cli/command_table.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace cli {

// One run of zembrelvpn-cli as its command line asks for it.
struct Invocation {
    QString socketAddress; // empty: the installed client's socket
    const CommandDef *command = nullptr;
    QStringList arguments;         // the command's arguments, checked against its table entry
    QHash<QString, QString> given; // the command's options that were given, with their values

    [[nodiscard]] bool isSet(const QString &option) const { return given.contains(option); }
};

struct ParsedCommandLine {
    enum class Kind {
        Run,
        Print,  // print `text` (help, version) and exit 0
        Refuse, // print `text` (one line naming the problem) on standard error and exit 2
    };
    Kind kind = Kind::Run;
    QString text;
    Invocation invocation;
};

// The arguments after the program's path.
[[nodiscard]] ParsedCommandLine parseCommandLine(const QStringList &arguments);

[[nodiscard]] QString versionLine();

} // namespace cli
