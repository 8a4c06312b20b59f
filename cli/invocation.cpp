/*
 * Turns the command line into one of three outcomes, to run a command, print a text or refuse,
 * without printing or running anything itself. parseCommandLine reads the global options by hand
 * up to the first word without a dash, looks that word up as the command and passes the rest to
 * parseCommand. That checks it against the command's table entry and completes the Invocation
 * begun by the first. The first problem met ends the parsing.
 */
#include "cli/invocation.h"

#include "cli/help_text.h"

#include <QCommandLineParser>

namespace cli {

namespace {

ParsedCommandLine refuse(const QString &problem)
{
    // The text has no line end; main adds it when it prints a refusal.
    return {.kind = ParsedCommandLine::Kind::Refuse,
            .text = QStringLiteral("zembrelvpn-cli: ") + problem,
            .invocation = {}};
}

ParsedCommandLine print(const QString &text)
{
    // The text must bring its own line end, because main prints it unchanged.
    return {.kind = ParsedCommandLine::Kind::Print, .text = text, .invocation = {}};
}

ParsedCommandLine parseCommand(const CommandDef &command, const QStringList &rest, Invocation invocation)
{
    QCommandLineParser parser;
    // Makes -json mean --json; by default Qt would read it as the short options j, s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    for (const OptionDef &option : command.options) {
        parser.addOption(QCommandLineOption(option.name, option.description, option.valueName));
    }
    // parse() skips the first element as the program's name, so one is put in front. Unlike
    // process(), it leaves errors to the caller instead of ending the program.
    if (!parser.parse(QStringList{QStringLiteral("zembrelvpn-cli")} + rest)) {
        return refuse(parser.errorText());
    }
    // Comes before the argument checks, so --help works even when a required argument is missing.
    if (parser.isSet(help)) {
        return print(commandHelp(command));
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() > qsizetype(command.arguments.size())) {
        // The index equals the number of expected arguments, which is the first one too many: with
        // one expected and two given, at(1).
        return refuse(QStringLiteral("Unexpected argument '%1' for %2.")
                          .arg(arguments.at(qsizetype(command.arguments.size())), command.name));
    }
    // Walks the table's arguments, not the given ones, so that a missing required one is noticed.
    for (qsizetype i = 0; i < qsizetype(command.arguments.size()); ++i) {
        const ArgumentDef &expected = command.arguments.at(size_t(i));
        if (i >= arguments.size()) {
            if (expected.required) {
                return refuse(QStringLiteral("%1 needs %2.").arg(command.name, expected.name));
            }
            continue;
        }
        if (!expected.choices.isEmpty() && !expected.choices.contains(arguments.at(i))) {
            return refuse(QStringLiteral("'%1' is not %2 for %3.").arg(arguments.at(i), expected.name, command.name));
        }
    }
    for (const OptionDef &option : command.options) {
        if (parser.isSet(option.name)) {
            // A flag is stored with an empty value; its presence in the hash is what isSet tests.
            invocation.given.insert(option.name, option.valueName.isEmpty() ? QString() : parser.value(option.name));
        }
    }
    // Keeps a pointer, not a copy, so the table entry must outlive the invocation.
    invocation.command = &command;
    invocation.arguments = arguments;
    return {.kind = ParsedCommandLine::Kind::Run, .text = {}, .invocation = std::move(invocation)};
}

} // namespace

QString versionLine() { return QStringLiteral("zembrelvpn-cli %1\n").arg(QLatin1String(ZEMBREL_VERSION)); }

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    Invocation invocation;
    qsizetype next = 0;
    // In "--socket /tmp/s status --json" the loop stops at status, and --json is left for the
    // command's own parser.
    for (; next < arguments.size() && arguments.at(next).startsWith(QLatin1Char('-')); ++next) {
        const QString &option = arguments.at(next);
        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            return print(mainHelp());
        }
        if (option == QLatin1String("--version")) {
            return print(versionLine());
        }
        if (option == QLatin1String("--socket")) {
            if (next + 1 >= arguments.size()) {
                return refuse(QStringLiteral("Missing value after '--socket'."));
            }
            // Steps onto the value, and the loop's own increment then steps past it: from --socket
            // at 0 to the path at 1, then on to 2.
            invocation.socketAddress = arguments.at(++next);
        } else if (option.startsWith(QLatin1String("--socket="))) {
            invocation.socketAddress = option.mid(int(qstrlen("--socket=")));
        } else {
            return refuse(QStringLiteral("Unknown option '%1'.").arg(option));
        }
        // An empty address stands for the installed client's socket, so an empty value is refused
        // rather than silently reaching that client.
        if (invocation.socketAddress.isEmpty()) {
            return refuse(QStringLiteral("--socket needs the path of a client's control socket."));
        }
    }
    if (next == arguments.size()) {
        return refuse(QStringLiteral("Name a command; zembrelvpn-cli --help lists them."));
    }
    const CommandDef *command = findCommand(arguments.at(next));
    if (!command) {
        return refuse(
            QStringLiteral("Unknown command '%1'; zembrelvpn-cli --help lists them.").arg(arguments.at(next)));
    }
    return parseCommand(*command, arguments.mid(next + 1), std::move(invocation));
}

} // namespace cli
