#pragma once

#include "tunneld/tunnel_controller.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>

namespace tunneld {

// One accepted client: reads its request lines, answers each one, and passes stage changes on.
class ClientConnection final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientConnection)
public:
    // Takes over `socket`.
    ClientConnection(QLocalSocket *socket, TunnelController &tunnel, QObject *parent = nullptr);

private:
    void readRequests();
    [[nodiscard]] QJsonObject answer(const QJsonObject &request);
    void send(const QJsonObject &message);
    void sendStage(const QString &stage);
    void closed();

    QLocalSocket *m_socket;
    TunnelController &m_tunnel;
    QByteArray m_buffer;
};

} // namespace tunneld
