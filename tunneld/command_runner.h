#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tunneld {

// How long one tool (ip, wg, nft, resolvectl) may take before it counts as failed.
inline constexpr std::chrono::milliseconds kCommandLimit{5000};

struct CommandResult {
    bool finished = false; // started and exited by itself within the limit
    int exitCode = -1;
    QByteArray output;
    QString errorText; // standard error, or why the program did not run
    [[nodiscard]] bool ok() const { return finished && exitCode == 0; }
};

// iproute2's tool, which several parts of the helper run.
inline QString ipTool() { return QStringLiteral("ip"); }

// Runs a program with arguments, never through a shell, feeding `input` to its standard input,
// and waits for it. Blocking: the tunnel's work runs on a thread of its own (TunnelService), one
// step after the other, so the socket keeps answering meanwhile.
[[nodiscard]] CommandResult runCommand(const QString &program, const QStringList &arguments,
                                       const QByteArray &input = {});

// Runs it and throws TunnelError "`what`: <the tool's error>" unless it succeeded.
QByteArray runChecked(const QString &what, const QString &program, const QStringList &arguments,
                      const QByteArray &input = {});

// A "stop" must not wait for a start that is still running its tools. Each start is numbered
// as it is queued and runs inside an InterruptibleCommands scope with its number;
// interruptCommandsUpTo(n) (from any thread) ends the tool such a start with a number up to n
// runs now and makes its later tools fail at once. Everything else (a stop, the handshake
// polls, and the teardown of a start cut short, inside UninterruptibleCommands) always runs.
void interruptCommandsUpTo(quint64 operation);
// Whether the commands of this thread's current operation were interrupted.
[[nodiscard]] bool commandsInterrupted();

class InterruptibleCommands final {
public:
    explicit InterruptibleCommands(quint64 operation);
    ~InterruptibleCommands();
    InterruptibleCommands(const InterruptibleCommands &) = delete;
    InterruptibleCommands &operator=(const InterruptibleCommands &) = delete;
};

class UninterruptibleCommands final {
public:
    UninterruptibleCommands();
    ~UninterruptibleCommands();
    UninterruptibleCommands(const UninterruptibleCommands &) = delete;
    UninterruptibleCommands &operator=(const UninterruptibleCommands &) = delete;
};

} // namespace tunneld
