#pragma once

#include "tunneld/tunnel_controller.h"
#include "tunneld/tunnel_owner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace tunneld {

// What an operation on the tunnel came to: nothing when it succeeded, else the reason.
using TunnelCompletion = std::function<void(std::optional<QString> error)>;

// The tunnel as the control socket sees it. The TunnelController runs on a thread of its own:
// a start may wait seconds for its server's name and its tools, and meanwhile every other
// caller is still greeted and answered, and a "stop" ends the start instead of queueing behind
// it. Operations reach the controller in the order they arrive; their completions run on the
// thread this object lives on. It also decides whose tunnel it is (TunnelOwner).
class TunnelService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TunnelService)
public:
    explicit TunnelService(TunnelSettings settings, QObject *parent = nullptr);
    // Takes the controller down on its thread (its own shutdown), then ends the thread.
    ~TunnelService() override;

    // Undoes what an earlier run left behind and returns when done; before the socket opens.
    void recoverLeftovers();

    [[nodiscard]] const QString &stage() const { return m_stage; }
    // Whether the kill switch's block is in place, as the controller last said.
    [[nodiscard]] bool isBlocking() const { return m_blocking; }
    // What the tunnel carried, as the controller last read it; none while no tunnel is up.
    [[nodiscard]] const std::optional<TunnelTraffic> &traffic() const { return m_traffic; }
    // When the sign-in window closes (seconds since the epoch); 0: none is open.
    [[nodiscard]] qint64 signInOpenUntil() const { return m_signInOpenUntil; }
    // Whether `caller` may start, stop or lift the tunnel now.
    [[nodiscard]] bool admits(uid_t caller) const { return m_owner.admits(caller); }
    // Whether `connection` started the tunnel that is in place.
    [[nodiscard]] bool isHeldBy(const QObject *connection) const { return m_holder && m_holder == connection; }

    // What `connection` starts is held by it: closing it without "stop" ends the tunnel unless
    // the kill switch is on. The caller must be admitted; a start or stop interrupts a start
    // still running.
    void start(StartRequest request, QObject *connection, uid_t caller, TunnelCompletion done);
    void stop(StopMode mode, TunnelCompletion done);
    // Turns the block on for the running tunnel, or lifts it.
    void setKillSwitch(bool on, TunnelCompletion done);
    // One packet through the tunnel that draws an answer (TunnelController::probe).
    void probe(TunnelCompletion done);
    // Lifts the block for `seconds` while no tunnel is up (TunnelController::openForSignIn).
    void openForSignIn(int seconds, TunnelCompletion done);
    void connectionClosed(const QObject *connection);

signals:
    void stageChanged(const QString &stage);
    void blockingChanged(bool blocking);
    void signInWindowChanged(qint64 openUntil);

private:
    struct Outcome {
        std::optional<QString> error;
        bool tunnelInPlace = false;
    };

    // Runs `step` on the tunnel's thread and settles the owner after it, then calls `done`.
    void run(std::function<void()> step, TunnelCompletion done);
    // Runs `job` on the tunnel's thread, then `finish` with its outcome on this one.
    void enqueue(std::function<Outcome()> job, std::function<void(const Outcome &)> finish);
    // After an operation: nobody owns a tunnel that is not in place, unless a start queued
    // after `claim` has claimed it meanwhile.
    void settleOwner(quint64 claim, bool tunnelInPlace);
    void updateStage(const QString &current);
    void updateBlocking(bool blocking);
    // On the tunnel's thread: runs `step`, then looks whether a tunnel or block is in place.
    [[nodiscard]] Outcome runGuarded(const std::function<void()> &step) const;
    [[nodiscard]] bool tunnelInPlace() const;

    QThread m_thread;
    QObject *m_anchor = nullptr;              // lives on m_thread: what jobs are sent to
    TunnelController *m_controller = nullptr; // made, used and destroyed on m_thread only
    QString m_stage;
    bool m_blocking = false;
    std::optional<TunnelTraffic> m_traffic;
    qint64 m_signInOpenUntil = 0;
    TunnelOwner m_owner;
    // The connection that started the tunnel, and the stand-in the controller knows it by:
    // the controller runs on another thread, so it never holds the connection itself.
    QPointer<QObject> m_holder;
    std::shared_ptr<QObject> m_holderToken;
    quint64 m_starts = 0; // numbers the starts, for interruption and claims
};

} // namespace tunneld
