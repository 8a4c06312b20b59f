// What zembrelvpn and zembrelvpn-cli say about their own command lines: help, version and
// refusals, with no display and no client, and the completions and man page made from them.
#include "cli/command_table.h"
#include "cli/completions.h"
#include "cli/help_text.h"
#include "cli/invocation.h"
#include "client_process.h"
#include "engine/module_options.h"
#include "runner/client_options.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

using testsupport::ClientProcess;

// No display of any kind: a program that touched the window system would abort.
QProcessEnvironment withoutDisplay(const QString &runtimeDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Set explicitly, because an inherited value such as offscreen would let a GUI application
    // start without a display, and a program that opens the window system too early would go
    // unnoticed.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A directory of the test's own hides what the user's session keeps in the real one. The rows
    // that expect no client to be running depend on this, as a developer may well have one open.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return environment;
}

ClientProcess::Result runWithoutDisplay(const QString &program, const QStringList &arguments, const QString &runtimeDir)
{
    QProcess process;
    process.setProcessEnvironment(withoutDisplay(runtimeDir));
    process.start(ClientProcess::executable(program), arguments);
    return ClientProcess::finish(process);
}

// Reads a file the build made. One that cannot be opened gives an empty string, not an error, so
// callers must check for text they know is there.
QString generated(const QString &name)
{
    QFile file(QStringLiteral(ZEMBREL_CLI_GENERATED "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Two kinds of test share this class. Some start the built programs and look at exit code and
// streams; the others call the parser, the help and the completion functions directly. A function
// ending in _data fills a table, and Qt Test then runs its namesake once for each row.
class CliUsageTest final : public QObject {
    Q_OBJECT
private slots:
    void theClientAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // Looked for anywhere in standard output, while err below must match standard error to the
        // last character. An empty out is found in any text, so the refusal rows say nothing about
        // standard output.
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("Usage: zembrelvpn [OPTIONS]") << QString();
        QTest::newRow("short help") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("Exit status:")
                                    << QString();
        // The line break belongs to the expected text: with a ZEMBREL_VERSION of 1.2 the row looks
        // for "zembrelvpn 1.2" and the end of the line, so a longer version such as 1.2.1 does not
        // pass.
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("zembrelvpn " ZEMBREL_VERSION "\n") << QString();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                        << QStringLiteral("zembrelvpn: Unknown option 'bogus'.\n");
        QTest::newRow("missing value") << QStringList{QStringLiteral("--config")} << 2 << QString()
                                       << QStringLiteral("zembrelvpn: Missing value after '--config'.\n");
        QTest::newRow("stray argument") << QStringList{QStringLiteral("now")} << 2 << QString()
                                        << QStringLiteral("zembrelvpn: Unexpected argument 'now'.\n");
        QTest::newRow("malformed delay") << QStringList{QStringLiteral("--tunnel=simulated"),
                                                        QStringLiteral("--tunnel-delay-ms=soon")}
                                         << 2 << QString()
                                         << QStringLiteral("zembrelvpn: --tunnel-delay-ms needs a whole number of "
                                                           "milliseconds, not \"soon\".\n");
    }

    void theClientAnswersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir runtime;
        const ClientProcess::Result result = runWithoutDisplay(QStringLiteral("zembrelvpn"), arguments, runtime.path());
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
        QVERIFY2(result.out.contains(out), qPrintable(result.out));
        // Holds for the rows with exit code 0 as well: their err is empty, so a stray warning from
        // Qt or the program fails them.
        QCOMPARE(result.err, err);
        QVERIFY(out.isEmpty() || !result.out.isEmpty());
    }

    // --help lists every option the runner, its plug-ins and the module take.
    void theClientsHelpListsEveryOption()
    {
        const QString help = runner::helpText();
        // Written out by hand, with the placeholders of their values, so a new option of this kind
        // has to be added here. The module's options below come from their table and are covered
        // without a change to the test.
        for (const char *option :
             {"--tunnel=NAME", "--tunnel-socket=PATH", "--tunnel-delay-ms=N", "--tunnel-refuse-permission",
              "--secure-store-dir=DIR", "--secure-store-key=SOURCE", "--help", "--version"}) {
            QVERIFY2(help.contains(QLatin1String(option)), option);
        }
        for (const engine::OptionSpec &option : engine::kModuleOptions) {
            QVERIFY2(help.contains(QStringLiteral("--") + QLatin1String(option.name)), option.name);
        }
        QCOMPARE(
            runner::checkCommandLine({QStringLiteral("--config"), QStringLiteral("x.json"), QStringLiteral("--log"),
                                      QStringLiteral("--start-in-tray"), QStringLiteral("--tunnel=simulated")})
                .action,
            runner::CommandLineCheck::Action::Run);
    }

    void theCommandLineRefusesBadUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no command") << QStringList{}
                                    << QStringLiteral("Name a command; zembrelvpn-cli --help lists them.");
        QTest::newRow("unknown command") << QStringList{QStringLiteral(
            "teleport")} << QStringLiteral("Unknown command 'teleport'; zembrelvpn-cli --help lists them.");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("status"), QStringLiteral("--loud")}
                                        << QStringLiteral("Unknown option 'loud'.");
        // The same unknown option as in the row above, but before the command. There it is quoted
        // as typed, '--loud'; after the command the refusal names it without dashes, 'loud'.
        QTest::newRow("unknown global option") << QStringList{QStringLiteral("--loud"), QStringLiteral("status")}
                                               << QStringLiteral("Unknown option '--loud'.");
        QTest::newRow("switch value") << QStringList{QStringLiteral("kill-switch"), QStringLiteral("maybe")}
                                      << QStringLiteral("'maybe' is not on|off for kill-switch.");
        QTest::newRow("switch missing") << QStringList{QStringLiteral("auto-connect")}
                                        << QStringLiteral("auto-connect needs on|off.");
        QTest::newRow("extra argument") << QStringList{QStringLiteral("status"), QStringLiteral("now")}
                                        << QStringLiteral("Unexpected argument 'now' for status.");
        QTest::newRow("search value") << QStringList{QStringLiteral("locations"), QStringLiteral("--search")}
                                      << QStringLiteral("Missing value after '--search'.");
        QTest::newRow("shell") << QStringList{QStringLiteral("completion"), QStringLiteral("tcsh")}
                               << QStringLiteral("'tcsh' is not bash|zsh|fish for completion.");
        QTest::newRow("socket value") << QStringList{QStringLiteral("--socket")}
                                      << QStringLiteral("Missing value after '--socket'.");
    }

    void theCommandLineRefusesBadUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, refusal);
        const cli::ParsedCommandLine parsed = cli::parseCommandLine(arguments);
        // The kind is checked first because it tells what text holds: a refusal for Refuse, the
        // help asked for with Print.
        QCOMPARE(parsed.kind, cli::ParsedCommandLine::Kind::Refuse);
        // No line break at the end, unlike the message the program writes to standard error for
        // the same mistake.
        QCOMPARE(parsed.text, QStringLiteral("zembrelvpn-cli: ") + refusal);
    }

    void theCommandLineReadsItsCommands()
    {
        // One line with four kinds of word: a global option before the command, the command, its
        // argument and its option.
        const cli::ParsedCommandLine parsed =
            cli::parseCommandLine({QStringLiteral("--socket=/run/x.sock"), QStringLiteral("connect"),
                                   QStringLiteral("Ger"), QStringLiteral("--wait")});
        QCOMPARE(parsed.kind, cli::ParsedCommandLine::Kind::Run);
        QCOMPARE(parsed.invocation.socketAddress, QStringLiteral("/run/x.sock"));
        // command is a pointer. QCOMPARE leaves the function when it fails, so this line is
        // reached only once the kind is known to be Run.
        QCOMPARE(parsed.invocation.command->name, QStringLiteral("connect"));
        QCOMPARE(parsed.invocation.arguments, QStringList{QStringLiteral("Ger")});
        QVERIFY(parsed.invocation.isSet(QStringLiteral("wait")));
        // fastest is an option connect does have, but it was not given, so it must read as not
        // set.
        QVERIFY(!parsed.invocation.isSet(QStringLiteral("fastest")));
        const cli::ParsedCommandLine help =
            cli::parseCommandLine({QStringLiteral("devices"), QStringLiteral("--help")});
        QCOMPARE(help.kind, cli::ParsedCommandLine::Kind::Print);
        QVERIFY2(help.text.startsWith(QLatin1String("Usage: zembrelvpn-cli devices [remove] [ID] [--json]")),
                 qPrintable(help.text));
    }

    // The help, the completions of each shell and the man page all come from the one table.
    void everyCommandIsDocumentedEverywhere()
    {
        const QString help = cli::mainHelp();
        const QString manPage = generated(QStringLiteral("zembrelvpn-cli.1"));
        // Fails here when the file is missing, since generated() then returns an empty string.
        QVERIFY(manPage.startsWith(QLatin1String(".TH ZEMBRELVPN-CLI 1")));
        const QStringList scripts{cli::completionScript(QStringLiteral("bash")),
                                  cli::completionScript(QStringLiteral("zsh")),
                                  cli::completionScript(QStringLiteral("fish"))};
        // Compares the file from the build with what the linked code produces now, so a stale or
        // differently made file shows.
        QCOMPARE(generated(QStringLiteral("zembrelvpn-cli.bash")), scripts.at(0));
        for (const cli::CommandDef &command : cli::commandTable()) {
            // The line break and two spaces in front and the space behind tie the match to an
            // entry in the command list. For status it looks for a line starting with two spaces,
            // status and another space, so the word in a sentence does not count.
            QVERIFY2(help.contains(QStringLiteral("\n  ") + command.name + QLatin1Char(' ')), qPrintable(command.name));
            // .SS is the man macro for a subsection heading. The line break after the name keeps a
            // command whose name is the beginning of another's from passing on that one's heading.
            QVERIFY2(manPage.contains(QStringLiteral(".SS ") + command.name + QLatin1Char('\n')),
                     qPrintable(command.name));
            QVERIFY2(manPage.contains(cli::commandSynopsis(command)), qPrintable(command.name));
            for (const QString &script : scripts) {
                QVERIFY2(script.contains(command.name), qPrintable(command.name));
                for (const cli::OptionDef &option : command.options) {
                    QVERIFY2(script.contains(option.name), qPrintable(command.name + QLatin1Char(' ') + option.name));
                }
            }
        }
    }

    void theCompletionScriptsParse_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QStringList>("check");
        QTest::newRow("bash") << QStringLiteral("bash") << QStringList{QStringLiteral("-n")};
        QTest::newRow("zsh") << QStringLiteral("zsh") << QStringList{QStringLiteral("-n")};
        QTest::newRow("fish") << QStringLiteral("fish") << QStringList{QStringLiteral("--no-execute")};
    }

    void theCompletionScriptsParse()
    {
        QFETCH(QString, shell);
        QFETCH(QStringList, check);
        // Only the row of the missing shell is skipped; the others still run.
        if (QStandardPaths::findExecutable(shell).isEmpty()) {
            QSKIP(qPrintable(shell + QStringLiteral(" is not installed here")));
        }
        QTemporaryDir folder;
        QFile script(folder.filePath(QStringLiteral("completion")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(cli::completionScript(shell).toUtf8());
        // Closing writes out what is still buffered. Without it the shell could read a cut-off or
        // empty script and find no error in it.
        script.close();
        QProcess process;
        // The switch goes before the file, giving for example bash -n and then the path; after the
        // path it would be an argument of the script.
        process.start(shell, check + QStringList{script.fileName()});
        const ClientProcess::Result result = ClientProcess::finish(process);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    }

    void theCommandLineSaysWhenNoClientRuns_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("status") << QStringList{QStringLiteral("status")} << cli::kExitNoClient
                                << QStringLiteral("Zembrel VPN is not running.\n");
        // connect goes a step further than status: it would start a client, and says so when there
        // is no display for it.
        QTest::newRow("connect without a display")
            << QStringList{QStringLiteral("connect"), QStringLiteral("--fastest")} << cli::kExitNoClient
            << QStringLiteral("Zembrel VPN is not running, and there is no display to start it on.\n");
        // Another profile's client is never started in its place.
        QTest::newRow("another profile's socket")
            << QStringList{QStringLiteral("--socket"), QStringLiteral("/nonexistent/zembrelvpn.sock"),
                           QStringLiteral("disconnect")}
            << cli::kExitNoClient << QStringLiteral("No Zembrel VPN client answers at /nonexistent/zembrelvpn.sock.\n");
        // Refused as bad usage though no client runs either, so the arguments are checked before a
        // client is looked for.
        QTest::newRow("bad argument") << QStringList{QStringLiteral("kill-switch"), QStringLiteral("maybe")}
                                      << cli::kExitUsage
                                      << QStringLiteral("zembrelvpn-cli: 'maybe' is not on|off for kill-switch.\n");
        QTest::newRow("version needs none") << QStringList{QStringLiteral("version")} << cli::kExitOk << QString();
        QTest::newRow("completion needs none")
            << QStringList{QStringLiteral("completion"), QStringLiteral("fish")} << cli::kExitOk << QString();
    }

    void theCommandLineSaysWhenNoClientRuns()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QTemporaryDir runtime;
        const ClientProcess::Result result =
            runWithoutDisplay(QStringLiteral("zembrelvpn-cli"), arguments, runtime.path());
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.err, err);
    }
};

// Runs on a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(CliUsageTest)
#include "tst_cli_usage.moc"
