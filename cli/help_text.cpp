/*
 * Lays out the help texts as strings from the command table; printing is left to the caller.
 * mainHelp lists the commands and global options, commandHelp describes one command under the
 * usage line from commandSynopsis, and both set their lists in two columns through row.
 */
#include "cli/help_text.h"

namespace cli {

namespace {

constexpr int kColumn = 24;
// Both count characters. Each word is counted with one space, so text fills at most 79 of the 80
// columns.
constexpr int kWidth = 80;

// The description wrapped at word boundaries into the column after the name.
QString row(const QString &name, const QString &description)
{
    // Padded to 23, not 24, because each word brings its own leading space. leftJustified does not
    // cut, so a name over 21 characters just pushes its first line to the right.
    QString text = (QStringLiteral("  ") + name).leftJustified(kColumn - 1);
    qsizetype lineLength = 0;
    for (const QString &word : description.split(QLatin1Char(' '))) {
        // With lineLength 50, a word of 5 gives 24 + 50 + 1 + 5 = 80 and stays; a word of 6 gives
        // 81 and wraps. The test for 0 keeps a word too long for any line from leaving an empty
        // line before it.
        if (lineLength > 0 && kColumn + lineLength + 1 + word.size() > kWidth) {
            text += QLatin1Char('\n') + QString(kColumn - 1, QLatin1Char(' '));
            lineLength = 0;
        }
        text += QLatin1Char(' ') + word;
        lineLength += word.size() + 1;
    }
    return text + QLatin1Char('\n');
}

QString shownOption(const OptionDef &option)
{
    // An option without a value name is a flag and shows its name alone.
    QString text = QStringLiteral("--") + option.name;
    if (!option.valueName.isEmpty()) {
        text += QLatin1Char(' ') + option.valueName;
    }
    return text;
}

} // namespace

QString commandSynopsis(const CommandDef &command)
{
    QStringList parts{command.name};
    for (const ArgumentDef &argument : command.arguments) {
        // Brackets mark what may be left out. Options are bracketed without a test, since
        // parseCommand requires none of them.
        parts.append(argument.required ? argument.name : QLatin1Char('[') + argument.name + QLatin1Char(']'));
    }
    for (const OptionDef &option : command.options) {
        parts.append(QLatin1Char('[') + shownOption(option) + QLatin1Char(']'));
    }
    return parts.join(QLatin1Char(' '));
}

QString mainHelp()
{
    QString text =
        QStringLiteral("Usage: zembrelvpn-cli [--socket PATH] COMMAND [ARGUMENTS] [OPTIONS]\n"
                       "\n"
                       "Drives the running Zembrel VPN client from a terminal, a script or a status bar. Every\n"
                       "answer and every message comes from the client; a command that changes something starts\n"
                       "the client (window hidden) when none runs and there is a display.\n"
                       "\n"
                       "Commands:\n");
    for (const CommandDef &command : commandTable()) {
        text += row(command.name, command.summary);
    }
    text += QStringLiteral("\nOptions:\n");
    for (const OptionDef &option : globalOptions()) {
        text += row(shownOption(option), option.description);
    }
    // The exit statuses are written out by hand, so a change to the exit codes must be repeated
    // here.
    text += QStringLiteral("\n"
                           "Every command takes --help.\n"
                           "\n"
                           "Exit status:\n"
                           "  0  done\n"
                           "  1  the client could not do it; its message is on standard error\n"
                           "  2  bad usage: an unknown command or option, a missing or malformed argument\n"
                           "  3  no client is running, and none was started\n");
    return text;
}

QString commandHelp(const CommandDef &command)
{
    QString text = QStringLiteral("Usage: zembrelvpn-cli ") + commandSynopsis(command) + QStringLiteral("\n\n")
                   + command.summary + QLatin1Char('\n');
    // Tested first so that a command without arguments gets no bare heading; the options below are
    // treated the same way.
    if (!command.arguments.empty()) {
        text += QStringLiteral("\nArguments:\n");
        for (const ArgumentDef &argument : command.arguments) {
            text += row(argument.name, argument.description);
        }
    }
    if (!command.options.empty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const OptionDef &option : command.options) {
            text += row(shownOption(option), option.description);
        }
    }
    return text;
}

} // namespace cli
