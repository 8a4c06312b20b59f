/*
 * Runs one command line from start to exit status: it parses the arguments, prints a help or
 * version text to standard output or a refusal to standard error, or hands the invocation to
 * cli::run, whose result becomes the exit status.
 */
#include "cli/command_run.h"
#include "cli/invocation.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Qt Core only: no display, no window system, whatever the command.
    QCoreApplication application(argc, argv);
    // Drops the program's path, which parseCommandLine does not expect.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const cli::ParsedCommandLine parsed = cli::parseCommandLine(arguments);
    switch (parsed.kind) {
    case cli::ParsedCommandLine::Kind::Print:
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return cli::kExitOk;
    case cli::ParsedCommandLine::Kind::Refuse:
        std::fprintf(stderr, "%s\n", parsed.text.toLocal8Bit().constData());
        return cli::kExitUsage;
    case cli::ParsedCommandLine::Kind::Run:
        break;
    }
    return cli::run(parsed.invocation);
}
