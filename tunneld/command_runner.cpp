/*
 * Runs command-line tools one at a time and waits for them, while another thread may cut them
 * short. The two sides meet in the recorded process, its operation number and the highest
 * interrupted number; the scope objects set, per thread, whether a command can be interrupted at
 * all. Failures come back in the result, and the checked variant turns them into exceptions.
 */
#include "tunneld/command_runner.h"

#include "tunneld/tunnel_error.h"

#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <mutex>

#include <csignal>

namespace tunneld {

namespace {

// The tool an interruption may end: at most one runs at a time, on the tunnel's thread.
std::mutex g_runningMutex;
qint64 g_runningPid = 0;
quint64 g_runningOperation = 0;
// Only ever rises, so operation numbers must grow: at 7, operation 5 is cut off and 8 still runs.
// It is atomic because commandsInterrupted() reads it without the mutex.
std::atomic<quint64> g_interruptedUpTo{0};
thread_local quint64 t_operation = 0; // 0: not an interruptible operation
// A depth rather than a flag, so that leaving an inner scope does not end the outer one's
// protection.
thread_local int t_uninterruptibleDepth = 0;

bool interruptible() { return t_operation != 0 && t_uninterruptibleDepth == 0; }

QString interruptedText() { return QStringLiteral("the start was stopped"); }

// Records the tool as the one an interruption ends; false when the interruption came first.
bool registerRunning(qint64 pid)
{
    // The check and the recording share one lock with interruptCommandsUpTo(). Either the
    // interruption finds this process, or this check finds the interruption; a tool cannot slip
    // between them.
    const std::lock_guard lock(g_runningMutex);
    if (t_operation <= g_interruptedUpTo.load()) {
        return false;
    }
    g_runningPid = pid;
    g_runningOperation = t_operation;
    return true;
}

void unregisterRunning()
{
    const std::lock_guard lock(g_runningMutex);
    g_runningPid = 0;
    g_runningOperation = 0;
}

} // namespace

void interruptCommandsUpTo(quint64 operation)
{
    const std::lock_guard lock(g_runningMutex);
    if (operation > g_interruptedUpTo.load()) {
        g_interruptedUpTo.store(operation);
    }
    // Comparing the numbers spares a newer start: interrupting up to 7 leaves a tool of operation
    // 8 running.
    if (g_runningPid > 0 && g_runningOperation <= operation) {
        ::kill(static_cast<pid_t>(g_runningPid), SIGKILL);
    }
}

bool commandsInterrupted() { return interruptible() && t_operation <= g_interruptedUpTo.load(); }

InterruptibleCommands::InterruptibleCommands(quint64 operation) { t_operation = operation; }

// Resets to 0, not to an earlier number, so these scopes must not be nested on one thread.
InterruptibleCommands::~InterruptibleCommands() { t_operation = 0; }

UninterruptibleCommands::UninterruptibleCommands() { ++t_uninterruptibleDepth; }

UninterruptibleCommands::~UninterruptibleCommands() { --t_uninterruptibleDepth; }

CommandResult runCommand(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    CommandResult result;
    if (commandsInterrupted()) {
        result.errorText = interruptedText();
        return result;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(static_cast<int>(kCommandLimit.count()))) {
        result.errorText = QStringLiteral("%1 could not be started (%2)").arg(program, process.errorString());
        return result;
    }
    // Decided once, so that registering and unregistering stay paired.
    const bool watched = interruptible();
    // Catches an interruption that came after the check at the top, while the tool was starting.
    if (watched && !registerRunning(process.processId())) {
        process.kill();
        process.waitForFinished();
        result.errorText = interruptedText();
        return result;
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Gives the tool end of input; one that reads until then would otherwise wait until the time
    // limit.
    process.closeWriteChannel();
    // Starting and finishing each get the full 5000 ms, so a slow tool may take nearly 10 seconds
    // before it is killed.
    const bool finishedInTime = process.waitForFinished(static_cast<int>(kCommandLimit.count()));
    if (watched) {
        unregisterRunning();
    }
    // Tested before the time limit and the exit status, so a tool killed by an interruption is
    // reported as stopped, not as crashed. A tool that had just succeeded counts as stopped too.
    if (watched && commandsInterrupted()) {
        process.kill();
        process.waitForFinished();
        result.errorText = interruptedText();
        return result;
    }
    if (!finishedInTime) {
        process.kill();
        process.waitForFinished();
        result.errorText = QStringLiteral("%1 did not finish in time").arg(program);
        return result;
    }
    // A tool ended by a signal is not a normal exit, so ok() is false whatever its exit code.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errorText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // Gives a tool that failed silently a message of its own, so callers have something to show.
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
