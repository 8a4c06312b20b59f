/*
 * Checks the client's command line and composes its help, version and refusal texts. The parser
 * and the help are both fed from everyOption, so an option is known to the parser exactly when the
 * help lists it. checkCommandLine prints nothing and does not exit: it returns an action with its
 * text and leaves both to the caller. Syntax is judged first, then --help and --version, then
 * stray arguments, and the plug-ins' own values last.
 */
#include "runner/client_options.h"

#include "engine/module_options.h"
#include "runner/plugin_registration.h"

#include <QCommandLineParser>

#include <vector>

namespace runner {

namespace {

// The runner's plug-in options; each plug-in reads its own values from the arguments.
constexpr std::array<engine::OptionSpec, 6> kPluginOptions{{
    {"tunnel", "NAME", "The tunnel back-end: system, simulated or unavailable (default: system on Linux)."},
    {"tunnel-socket", "PATH", "The tunnel helper's socket (default: /run/zembrel-tunneld.sock)."},
    {"tunnel-delay-ms", "N", "Every stage delay of the simulated tunnel, in milliseconds."},
    {"tunnel-refuse-permission", "", "The simulated tunnel refuses every start."},
    {"secure-store-dir", "DIR", "Keep the encrypted store and its key file in DIR."},
    {"secure-store-key", "SOURCE", "Where the store's key lives with --secure-store-dir: file or keyring."},
}};

// The empty value name marks a flag that takes no value. These two are named constants because
// namesOf and checkCommandLine look for them by name.
constexpr engine::OptionSpec kHelpOption{"help", "", "Show this help and exit."};
constexpr engine::OptionSpec kVersionOption{"version", "", "Show the version and exit."};

// The order here is the order of the help text: help and version, then the plug-ins' options, then
// the modules'.
std::vector<engine::OptionSpec> everyOption()
{
    std::vector<engine::OptionSpec> options{kHelpOption, kVersionOption};
    options.insert(options.end(), kPluginOptions.begin(), kPluginOptions.end());
    options.insert(options.end(), engine::kModuleOptions.begin(), engine::kModuleOptions.end());
    return options;
}

// --help and --version have the one-letter forms people try first.
QStringList namesOf(const engine::OptionSpec &option)
{
    const QString name = QLatin1String(option.name);
    if (name == QLatin1String(kHelpOption.name) || name == QLatin1String(kVersionOption.name)) {
        // The short form is the first letter: "help" gives "h" and "help", "version" gives "v" and
        // "version".
        return {name.left(1), name};
    }
    return {name};
}

// "-h, --help", "--config=FILE".
QString shownNames(const engine::OptionSpec &option)
{
    QStringList shown;
    for (const QString &alias : namesOf(option)) {
        shown.append((alias.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + alias);
    }
    QString text = shown.join(QStringLiteral(", "));
    // Reads the first character of a C string, so valueName must be "" for a flag and never null.
    // "tunnel" with "NAME" becomes "--tunnel=NAME".
    if (*option.valueName) {
        text += QLatin1Char('=') + QLatin1String(option.valueName);
    }
    return text;
}

// Ends in a newline, as the help text does; refusal below adds none, so the two kinds of text
// differ for whoever prints them.
QString versionText() { return QStringLiteral("zembrelvpn %1\n").arg(QLatin1String(ZEMBREL_VERSION)); }

QString refusal(const QString &problem) { return QStringLiteral("zembrelvpn: %1").arg(problem); }

} // namespace

QString helpText()
{
    QString text =
        QStringLiteral("Usage: zembrelvpn [OPTIONS]\n"
                       "\n"
                       "Zembrel VPN, the desktop VPN client. One client runs per profile: a second start hands\n"
                       "its options to the running client, which brings its window to the front (unless\n"
                       "--start-in-tray was given), and exits. zembrelvpn-cli drives the running client from a\n"
                       "terminal.\n"
                       "\n"
                       "Options:\n");
    constexpr int kColumn = 30;
    for (const engine::OptionSpec &option : everyOption()) {
        // Names are padded to 29 characters and one space follows, so descriptions start at column
        // 30, counted from 0. "  -h, --help" has 12 characters and gets 17 of padding. A longer
        // entry is not cut: its description moves right, and the extra space still separates them.
        text += (QStringLiteral("  ") + shownNames(option)).leftJustified(kColumn - 1) + QLatin1Char(' ')
                + QLatin1String(option.description) + QLatin1Char('\n');
    }
    text += QStringLiteral("\n"
                           "Exit status:\n"
                           "  0  the client ran and was quit, the options were handed to the running client, or\n"
                           "     --help or --version was answered\n"
                           "  1  the client could not start\n"
                           "  2  an unknown option, a missing or malformed value, or a stray argument\n");
    return text;
}

CommandLineCheck checkCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Makes "-help" mean --help; by default Qt would read it as the short options h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const engine::OptionSpec &option : everyOption()) {
        // With an empty value name the parser refuses a value, as in "--help=x"; with any other it
        // requires one.
        parser.addOption(
            QCommandLineOption(namesOf(option), QLatin1String(option.description), QLatin1String(option.valueName)));
    }
    // The parser skips the first entry as the program's name, so one is put in front; without it
    // the first real argument would go unchecked. parse() only reports errors, whereas process()
    // would print them and end the program itself.
    if (!parser.parse(QStringList{QStringLiteral("zembrelvpn")} + arguments)) {
        return {.action = CommandLineCheck::Action::Refuse, .text = refusal(parser.errorText())};
    }
    // Help comes before version, stray arguments and the plug-ins' checks, so "--help stray" still
    // prints the help. An unknown option next to --help has already been refused above.
    if (parser.isSet(QLatin1String(kHelpOption.name))) {
        return {.action = CommandLineCheck::Action::Print, .text = helpText()};
    }
    if (parser.isSet(QLatin1String(kVersionOption.name))) {
        return {.action = CommandLineCheck::Action::Print, .text = versionText()};
    }
    // Only the first stray argument is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        return {.action = CommandLineCheck::Action::Refuse,
                .text = refusal(
                    QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()))};
    }
    // The plug-ins judge their own values (a tunnel name, a delay, a folder).
    if (const auto plugins = parsePluginOptions(arguments); !plugins.ok()) {
        return {.action = CommandLineCheck::Action::Refuse, .text = refusal(plugins.error)};
    }
    return {};
}

} // namespace runner
