#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Every command of zembrelvpn-cli in one table: parsing, --help, the shell completions and the
// man page are all made from it, so they cannot disagree.
namespace cli {

// Whether a command needs the running client.
enum class ClientNeed {
    None,     // answered by the command line alone
    Running,  // reads the client's state: without a client there is nothing to say
    StartsOne // changes state: a client is started (window hidden) where there is a display
};

struct OptionDef {
    QString name;      // without the dashes
    QString valueName; // empty for a switch
    QString description;
};

struct ArgumentDef {
    QString name; // as --help shows it, e.g. "LOCATION"
    QString description;
    QStringList choices; // the only values accepted; empty for any
    bool required = false;
};

struct CommandDef {
    QString name;
    QString summary;
    std::vector<ArgumentDef> arguments;
    std::vector<OptionDef> options;
    ClientNeed need = ClientNeed::None;
};

[[nodiscard]] const std::vector<CommandDef> &commandTable();
[[nodiscard]] const CommandDef *findCommand(const QString &name);

// Options that come before the command.
[[nodiscard]] const std::vector<OptionDef> &globalOptions();

// Exit statuses, documented in --help.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoClient = 3;

} // namespace cli
