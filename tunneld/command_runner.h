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

// Runs a program with arguments, never through a shell, feeding `input` to its standard input,
// and waits for it. Blocking on purpose: the helper does one thing at a time.
[[nodiscard]] CommandResult runCommand(const QString &program, const QStringList &arguments,
                                       const QByteArray &input = {});

// Runs it and throws TunnelError "`what`: <the tool's error>" unless it succeeded.
QByteArray runChecked(const QString &what, const QString &program, const QStringList &arguments,
                      const QByteArray &input = {});

} // namespace tunneld
