// The control socket answers this user only. Even where the socket file and its folder were
// opened to everyone, a process of another user is turned away by the kernel's word on who
// connected. Needs root to become another user.
#include "client_process.h"
#include "control/control_protocol.h"
#include "support/backend_fixture.h"

#include <QFile>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

using testsupport::ClientProcess;

// The uid and gid of "nobody" on Debian.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

enum PeerOutcome { Answered = 10, TurnedAway = 11, CannotConnect = 12, CannotBecomeOther = 13 };

// Runs in the child: asks the client for its version as `user`, tells how that went.
[[noreturn]] void askAs(uid_t user, gid_t group, const QByteArray &path, const QByteArray &request)
{
    if (user != getuid() && (setgid(group) != 0 || setuid(user) != 0)) {
        _exit(CannotBecomeOther);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        _exit(CannotConnect);
    }
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) < 0) {
        _exit(TurnedAway);
    }
    pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
    char buffer[256];
    const bool answered = ::poll(&readable, 1, 5000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0;
    _exit(answered ? Answered : TurnedAway);
}

int outcomeFor(uid_t user, gid_t group, const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    const QByteArray request =
        control::encodeRequest({.id = 1, .command = QLatin1String(control::commands::kVersion), .arguments = {}});
    const pid_t child = fork();
    if (child == 0) {
        askAs(user, group, path, request);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class ControlPeerTest final : public QObject {
    Q_OBJECT
private slots:
    void onlyThisUserIsAnswered()
    {
        if (geteuid() != 0) {
            QSKIP("becoming another user needs root");
        }
        testsupport::BackendFixture backend;
        ClientProcess client(backend.baseUrl());
        QVERIFY(client.start());
        // Everyone may reach the socket file now; only the peer check stands in the way.
        QVERIFY(QFile::setPermissions(client.runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                               | QFile::ExeGroup | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(client.socketPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                               | QFile::WriteGroup | QFile::ReadOther
                                                               | QFile::WriteOther));

        QCOMPARE(outcomeFor(getuid(), getgid(), client.socketPath()), int(Answered));
        QCOMPARE(outcomeFor(kOtherUser, kOtherGroup, client.socketPath()), int(TurnedAway));
        QTRY_VERIFY_WITH_TIMEOUT(client.log().contains(QLatin1String("refused a connection from another user")), 5000);
        // The client goes on serving its own user.
        QVERIFY(client.cli({QStringLiteral("version")}).out.contains(QLatin1String("client ")));
    }
};

QTEST_GUILESS_MAIN(ControlPeerTest)
#include "tst_control_peer.moc"
