#include "tunneld/command_runner.h"

#include "tunneld/tunnel_error.h"

#include <QProcess>
#include <QRegularExpression>

namespace tunneld {

CommandResult runCommand(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    CommandResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(static_cast<int>(kCommandLimit.count()))) {
        result.errorText = QStringLiteral("%1 could not be started (%2)").arg(program, process.errorString());
        return result;
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(static_cast<int>(kCommandLimit.count()))) {
        process.kill();
        process.waitForFinished();
        result.errorText = QStringLiteral("%1 did not finish in time").arg(program);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errorText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (result.errorText.isEmpty() && !result.ok()) {
        result.errorText = QStringLiteral("%1 failed with exit code %2").arg(program).arg(result.exitCode);
    }
    return result;
}

QByteArray runChecked(const QString &what, const QString &program, const QStringList &arguments,
                      const QByteArray &input)
{
    CommandResult result = runCommand(program, arguments, input);
    if (!result.ok()) {
        // A tool may quote what it was given (wg repeats a key it refuses); the message goes to
        // the user and the log, so anything shaped like a key is left out.
        static const QRegularExpression keyShaped(QStringLiteral("[A-Za-z0-9+/]{43}="));
        throw TunnelError(what + QStringLiteral(": ")
                          + QString(result.errorText).replace(keyShaped, QStringLiteral("(a key)")));
    }
    return result.output;
}

} // namespace tunneld
