#pragma once

#include "tunneld/tunnel_service.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <chrono>

#include <sys/types.h>

namespace tunneld {

// One accepted client: reads its request lines, answers each one, and passes stage changes on.
// A client that stays silent for `idleTimeout` is let go, unless it holds the tunnel or waits
// for an answer.
class ClientConnection final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientConnection)
public:
    // Takes over `socket`; `caller` is its peer's user id.
    ClientConnection(QLocalSocket *socket, TunnelService &tunnel, uid_t caller, std::chrono::milliseconds idleTimeout,
                     QObject *parent = nullptr);

private:
    void readRequests();
    void handle(const QJsonObject &request);
    [[nodiscard]] TunnelCompletion replyWhenDone(const QJsonValue &id);
    // An answer that something was done, or why not, with whether the kill switch blocks now and
    // the sign-in window.
    [[nodiscard]] QJsonObject success(const QJsonValue &id) const;
    [[nodiscard]] QJsonObject refusal(const QJsonValue &id, const QString &error) const;
    [[nodiscard]] QJsonObject withTunnelState(QJsonObject message) const;
    void send(const QJsonObject &message);
    void sendStage(const QString &stage);
    void idle();
    void closed();

    QLocalSocket *m_socket;
    TunnelService &m_tunnel;
    uid_t m_caller;
    QByteArray m_buffer;
    QTimer m_idle;
    int m_awaitingAnswers = 0;
};

} // namespace tunneld
