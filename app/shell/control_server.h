#pragma once

#include "control/control_protocol.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace shell {

// The running client's end of the profile's control socket: accepts connections from this
// user only (the kernel's word on the peer, never the peer's own), reads one request per line
// and answers each with one line once `answer` has finished, in whatever order they finish, so
// a slow command never holds up a quick one, on the same connection or another.
class ControlServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlServer)
public:
    using Answer = std::function<QCoro::Task<control::Reply>(control::Request request)>;

    explicit ControlServer(Answer answer, QObject *parent = nullptr);

    // Serves the socket the runner already listens on (`socketDescriptor` >= 0), or listens at
    // `address` itself, owner-only. False, after logging why, when neither works.
    bool listen(const QString &address, qintptr socketDescriptor);

private:
    void accept();
    void readRequests(QLocalSocket *socket);
    static QCoro::Task<> answerRequest(QPointer<ControlServer> self, QPointer<QLocalSocket> socket,
                                       control::Request request);

    Answer m_answer;
    QLocalServer *m_server;
};

} // namespace shell
