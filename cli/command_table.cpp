/*
 * Holds the commands with their arguments, options and need of a client as plain data, and looks
 * them up by name. The tables are built on first use and then stay the same until the program
 * ends, so callers may keep references and pointers into them. An entry only describes a command;
 * what it does is decided where its name is compared, so a new entry needs code there too.
 */
#include "cli/command_table.h"

#include "control/control_protocol.h"

namespace cli {

namespace {

// Shared by the commands that offer it, so the wording stays the same. The empty value name makes
// it a switch.
OptionDef jsonOption() { return {QStringLiteral("json"), {}, QStringLiteral("Print the answer as one JSON object.")}; }

// The name is what help shows, while the choices are the values accepted. It is required because
// building the kill switch and auto-connect requests reads the first argument without checking
// that there is one.
ArgumentDef onOff(const QString &what)
{
    return {QStringLiteral("on|off"),
            QStringLiteral("Turn %1 on or off.").arg(what),
            {QStringLiteral("on"), QStringLiteral("off")},
            true};
}

std::vector<CommandDef> buildTable()
{
    using namespace control::commands;
    // Fields go in the order of CommandDef: name, summary, arguments, options, need. Most names
    // are the protocol's own constants, since the name is also what is sent to the client;
    // "completion" is answered locally and is a plain literal. An argument cannot be marked as
    // required only after another one, so the ID of devices is optional here and checked when the
    // request is built.
    return {
        {QLatin1String(kStatus),
         QStringLiteral("Show the connection: state, location, machine, exit IP, elapsed time, kill switch and the "
                        "signed-in e-mail."),
         {},
         {jsonOption()},
         ClientNeed::Running},
        {QLatin1String(kLocations),
         QStringLiteral("List the locations with their nodes and latency; favourites are marked with *."),
         {},
         {jsonOption(),
          {QStringLiteral("search"), QStringLiteral("TEXT"),
           QStringLiteral("Only locations, or nodes, whose name contains TEXT.")}},
         ClientNeed::Running},
        {QLatin1String(kConnect),
         QStringLiteral("Select a location (a name, a unique start of one, or an id) and connect; without one, "
                        "connect to the selected location."),
         {{QStringLiteral("LOCATION"), QStringLiteral("The location to connect to."), {}, false}},
         {{QStringLiteral("fastest"), {}, QStringLiteral("Connect to the fastest location.")},
          {QStringLiteral("wait"), {}, QStringLiteral("Wait until connected or failed; a failure exits with 1.")},
          jsonOption()},
         ClientNeed::StartsOne},
        {QLatin1String(kDisconnect),
         QStringLiteral("Take the connection down."),
         {},
         {{QStringLiteral("wait"), {}, QStringLiteral("Wait until the tunnel is down.")}, jsonOption()},
         ClientNeed::StartsOne},
        {QLatin1String(kKillSwitch),
         QStringLiteral("Block traffic outside the tunnel from the next connect on, or stop doing so."),
         {onOff(QStringLiteral("the kill switch"))},
         {},
         ClientNeed::StartsOne},
        {QLatin1String(kAutoConnect),
         QStringLiteral("Connect when the client starts, or stop doing so."),
         {onOff(QStringLiteral("auto-connect"))},
         {},
         ClientNeed::StartsOne},
        {QLatin1String(kLogin),
         QStringLiteral("Sign in with e-mail and password (asked for without echo), or with Google in the browser."),
         {{QStringLiteral("EMAIL"), QStringLiteral("The account's e-mail; asked for when left out."), {}, false}},
         {{QStringLiteral("password-stdin"), {}, QStringLiteral("Read the password from standard input.")},
          {QStringLiteral("google"), {}, QStringLiteral("Sign in with Google in the browser.")}},
         ClientNeed::StartsOne},
        {QLatin1String(kLogout),
         QStringLiteral("Sign out (the connection goes down first)."),
         {},
         {},
         ClientNeed::StartsOne},
        {QLatin1String(kDevices),
         QStringLiteral("List the account's devices (this one marked CURRENT), or sign one out: devices remove ID."),
         {{QStringLiteral("remove"), QStringLiteral("Sign the device ID out."), {QStringLiteral("remove")}, false},
          {QStringLiteral("ID"), QStringLiteral("The device to sign out, as the list shows it."), {}, false}},
         {jsonOption()},
         ClientNeed::Running},
        {QLatin1String(kVersion),
         QStringLiteral("Show this program's version, and the running client's."),
         {},
         {},
         ClientNeed::None},
        {QStringLiteral("completion"),
         QStringLiteral("Print the completion script for a shell."),
         {{QStringLiteral("bash|zsh|fish"),
           QStringLiteral("The shell."),
           {QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")},
           true}},
         {},
         ClientNeed::None},
    };
}

} // namespace

const std::vector<CommandDef> &commandTable()
{
    // A local static is built once, on the first call, even if several threads make it, and does
    // not depend on the order in which other files' globals are set up.
    static const std::vector<CommandDef> table = buildTable();
    return table;
}

// The match is exact and case-sensitive: "connect" is not found as "Connect" or "conn". An unknown
// name gives null, which the caller has to check before using the result.
const CommandDef *findCommand(const QString &name)
{
    for (const CommandDef &command : commandTable()) {
        if (command.name == name) {
            // Points into the static table, so it stays valid until the program ends and must not
            // be deleted.
            return &command;
        }
    }
    return nullptr;
}

const std::vector<OptionDef> &globalOptions()
{
    // Only socket takes a value, shown as PATH; help and version have an empty value name and so
    // are switches. This version option is separate from the version command in the table above.
    static const std::vector<OptionDef> options{
        {QStringLiteral("socket"), QStringLiteral("PATH"),
         QStringLiteral("The control socket of another profile's client (default: the installed client's).")},
        {QStringLiteral("help"), {}, QStringLiteral("Show this help, or a command's with COMMAND --help.")},
        {QStringLiteral("version"), {}, QStringLiteral("Show the version.")},
    };
    return options;
}

} // namespace cli
