/*
 * Builds shell completion scripts as text from the command table and the global options, so a new
 * table entry needs no change here. completionScript picks the builder for the shell. The bash and
 * zsh scripts work alike: a loop finds the command word already typed, and a case statement offers
 * the words wordsAfter lists for it, or the command names and globalWords while there is none. The
 * fish script instead has one "complete" line per suggestion, each with the condition under which
 * fish shows it.
 */
#include "cli/completions.h"

#include "cli/command_table.h"

namespace cli {

namespace {

// What may follow a command: its arguments' fixed values, its options and --help.
QStringList wordsAfter(const CommandDef &command)
{
    QStringList words;
    for (const ArgumentDef &argument : command.arguments) {
        // An argument without fixed choices, such as free text, adds nothing.
        words += argument.choices;
    }
    for (const OptionDef &option : command.options) {
        words.append(QStringLiteral("--") + option.name);
    }
    // Added by hand because parseCommand handles --help for each command itself, outside the
    // command's own option list.
    words.append(QStringLiteral("--help"));
    return words;
}

QStringList globalWords()
{
    QStringList words;
    for (const OptionDef &option : globalOptions()) {
        words.append(QStringLiteral("--") + option.name);
    }
    return words;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. The text is taken by value because
// replace() changes it in place.
QString singleQuoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// The shells' loop that finds the command word, skipping options and --socket's value.
QString bash()
{
    // The --socket pattern must stand before -*, since case takes the first match. With "--socket
    // /tmp/s con" typed, i is 1 at --socket, the branch moves it to 2 and the loop to 3, the word
    // being completed, so command stays empty and command names are offered.
    QString text = QStringLiteral("# bash completion for zembrelvpn-cli\n"
                                  "_zembrelvpn_cli() {\n"
                                  "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" command=\"\" words i\n"
                                  "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                                  "        case \"${COMP_WORDS[i]}\" in\n"
                                  "            --socket) ((i++)) ;;\n"
                                  "            -*) ;;\n"
                                  "            *) command=\"${COMP_WORDS[i]}\"; break ;;\n"
                                  "        esac\n"
                                  "    done\n"
                                  "    case \"$command\" in\n");
    QStringList commands;
    for (const CommandDef &command : commandTable()) {
        commands.append(command.name);
    }
    text += QStringLiteral("        \"\") words=%1 ;;\n")
                .arg(singleQuoted((commands + globalWords()).join(QLatin1Char(' '))));
    for (const CommandDef &command : commandTable()) {
        // Both values go into one arg() call, so a percent sign inside the first is not taken for
        // a placeholder of the second.
        text += QStringLiteral("        %1) words=%2 ;;\n")
                    .arg(command.name, singleQuoted(wordsAfter(command).join(QLatin1Char(' '))));
    }
    // An unknown command matches no case, leaves words empty and so gets no suggestions. compgen
    // keeps the words that begin with what is typed so far.
    text += QStringLiteral("    esac\n"
                           "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
                           "}\n"
                           "complete -F _zembrelvpn_cli zembrelvpn-cli\n");
    return text;
}

QString zsh()
{
    QString text = QStringLiteral("#compdef zembrelvpn-cli\n\nlocal -a commands\ncommands=(\n");
    for (const CommandDef &command : commandTable()) {
        // A copy, because replace() below changes the string and the table entry is const.
        QString summary = command.summary;
        // _describe splits an entry into name and description at a colon, so colons in the summary
        // are escaped before the whole entry is quoted.
        text += QStringLiteral("  %1\n").arg(
            singleQuoted(command.name + QLatin1Char(':') + summary.replace(QLatin1Char(':'), QStringLiteral("\\:"))));
    }
    // zsh counts array elements from 1: words[1] is the program, so the search starts at 2 and
    // stops before CURRENT, the word being completed.
    text += QStringLiteral(")\n"
                           "local command i\n"
                           "for (( i = 2; i < CURRENT; i++ )); do\n"
                           "  case ${words[i]} in\n"
                           "    --socket) (( i++ )) ;;\n"
                           "    -*) ;;\n"
                           "    *) command=${words[i]}; break ;;\n"
                           "  esac\n"
                           "done\n"
                           "case $command in\n");
    text += QStringLiteral("  '') _describe 'command' commands; compadd -- %1 ;;\n")
                .arg(globalWords().join(QLatin1Char(' ')));
    for (const CommandDef &command : commandTable()) {
        // The "--" ends compadd's own options; without it, words such as --help would be read as
        // options to compadd.
        text +=
            QStringLiteral("  %1) compadd -- %2 ;;\n").arg(command.name, wordsAfter(command).join(QLatin1Char(' ')));
    }
    text += QStringLiteral("esac\n");
    return text;
}

QString fish()
{
    // No search loop is needed here: fish's own helper functions tell whether a command has been
    // typed yet and which one.
    const QString program = QStringLiteral("complete -c zembrelvpn-cli");
    // The -f line stops fish from offering file names.
    QString text = QStringLiteral("# fish completion for zembrelvpn-cli\n") + program + QStringLiteral(" -f\n");
    for (const OptionDef &option : globalOptions()) {
        // -r tells fish that the option needs a value; a plain flag leaves %3 empty.
        text += QStringLiteral("%1 -n __fish_use_subcommand -l %2%3 -d %4\n")
                    .arg(program, option.name, option.valueName.isEmpty() ? QString() : QStringLiteral(" -r"),
                         singleQuoted(option.description));
    }
    for (const CommandDef &command : commandTable()) {
        text += QStringLiteral("%1 -n __fish_use_subcommand -a %2 -d %3\n")
                    .arg(program, command.name, singleQuoted(command.summary));
        // Quoted because -n takes its condition, helper name and command together, as a single
        // word.
        const QString seen = QStringLiteral("'__fish_seen_subcommand_from %1'").arg(command.name);
        for (const ArgumentDef &argument : command.arguments) {
            if (!argument.choices.isEmpty()) {
                text += QStringLiteral("%1 -n %2 -a %3\n")
                            .arg(program, seen, singleQuoted(argument.choices.join(QLatin1Char(' '))));
            }
        }
        for (const OptionDef &option : command.options) {
            text += QStringLiteral("%1 -n %2 -l %3 -d %4\n")
                        .arg(program, seen, option.name, singleQuoted(option.description));
        }
    }
    return text;
}

} // namespace

// A name other than "bash" and "zsh", compared with case, gets the fish script, so a caller must
// have checked the name before.
QString completionScript(const QString &shell)
{
    if (shell == QLatin1String("bash")) {
        return bash();
    }
    if (shell == QLatin1String("zsh")) {
        return zsh();
    }
    return fish();
}

} // namespace cli
