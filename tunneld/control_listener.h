#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

#include <sys/types.h>

namespace tunneld {

// How long accepting pauses when the process is out of file descriptors and not even the spare
// one could make room.
inline constexpr std::chrono::milliseconds kAcceptPauseWhenExhausted{100};

// The helper's listening Unix socket. Made here rather than by QLocalServer, which closes its
// socket and deletes the file when accept fails for want of file descriptors: the helper would
// run on while nobody could reach it to stop the tunnel or lift the kill switch. Here the
// socket stays whatever happens; a connection that arrives while descriptors are exhausted is
// taken with a spare descriptor kept for that, told the helper is busy and closed, and
// accepting goes on.
class ControlListener final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlListener)
public:
    explicit ControlListener(QObject *parent = nullptr);
    ~ControlListener() override;

    // Listens on `path` (a stale socket file there is replaced); the file gets `mode` and, when
    // given, the group `group`. False with the reason in `error`.
    bool listen(const QString &path, mode_t mode, std::optional<gid_t> group, QString *error);

signals:
    // A connected socket, now the receiver's to close.
    void accepted(int descriptor);

private:
    enum class Shed { one, nothingWaiting, stuck };

    void acceptPending();
    void resumeAccepting();
    // Frees the spare descriptor to take one waiting connection and refuse it.
    [[nodiscard]] Shed shedOne();
    void closeListening();

    int m_descriptor = -1;
    int m_spare = -1;
    QSocketNotifier m_notifier;
    QTimer m_resume;
};

// What an over-full helper says to a connection it cannot serve, before it closes it.
[[nodiscard]] QByteArray busyLine();

// Writes `line` without waiting and closes `descriptor`.
void refuseAndClose(int descriptor, const QByteArray &line);

} // namespace tunneld
