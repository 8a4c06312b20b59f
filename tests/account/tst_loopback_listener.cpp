/*
 * Tests two separate things: finding a connection's owner in Linux socket tables, and a real
 * listener on the loopback addresses. The table tests open no socket; each row hands fixed text
 * and two endpoints to socketOwnerInTable. The binding test holds one loopback address first and
 * expects an error. The last test needs root: it forks children that connect as a chosen user,
 * then checks both the child's exit status and how many redirects the handler heard.
 */
#include "app/account/connection_owner.h"
#include "app/account/loopback_listener.h"
#include "app/backend/backend_errors.h"

#include <QTcpServer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using account::TcpEndpoint;

// Lets QTest::addColumn and QFETCH carry endpoints, which Qt stores by meta-type.
Q_DECLARE_METATYPE(TcpEndpoint)

namespace {

// Lines as a little-endian machine prints them: 127.0.0.1 is 0100007F, ::1 is
// 00000000000000000000000001000000.
const QByteArray kTcpTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1F40 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
    "   1: 0100007F:A1B2 0100007F:1F40 01 00000000:00000000 00:00000000 00000000  1001        0 2 1\n"
    "   2: 0100007F:1F40 0100007F:A1B2 01 00000000:00000000 00:00000000 00000000  1000        0 3 1\n";
const QByteArray kTcp6Table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:C350 00000000000000000000000001000000:1F40 01 00000000:00000000 "
    "00:00000000 00000000   0        0 4 1\n"
    "   1: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:1F40 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 5 1\n";

TcpEndpoint endpoint(const char *address, quint16 port) { return {QHostAddress(QString::fromLatin1(address)), port}; }

// Connects from a child process running as `uid` and sends a redirect with a code; the child's
// exit status is 0 when it was answered 404.
pid_t redirectFromUser(uid_t uid, quint16 port)
{
    // The child leaves only through _exit, so the exit handlers it inherited from the test process
    // do not run a second time.
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    // The group has to change first: once setuid has given up root, setgid to another group would
    // be refused.
    if (setgid(uid) != 0 || setuid(uid) != 0) {
        _exit(3);
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        _exit(4);
    }
    const char request[] = "GET /?code=THEIRS&state=S HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    if (write(fd, request, sizeof request - 1) != static_cast<ssize_t>(sizeof request - 1)) {
        _exit(5);
    }
    // Zero-filled and read one byte short, so strstr finds a terminator even when the answer fills
    // the buffer.
    char answer[64] = {};
    const ssize_t got = read(fd, answer, sizeof answer - 1);
    _exit(got > 0 && std::strstr(answer, " 404 ") != nullptr ? 0 : 6);
}

} // namespace

// The loopback listener of the Google sign-in: which addresses it must hold, and that it hears
// only this user's programs.
class LoopbackListenerTest final : public QObject {
    Q_OBJECT

private slots:
    void findsTheOwnerOfAConnectionInTheSocketTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<TcpEndpoint>("local");
        QTest::addColumn<TcpEndpoint>("remote");
        QTest::addColumn<int>("owner"); // -1: not found

        QTest::newRow("IPv4 peer") << kTcpTable << endpoint("127.0.0.1", 0xA1B2) << endpoint("127.0.0.1", 8000) << 1001;
        // The same connection has a row for each end. Swapping local and remote must pick the
        // other row, with uid 1000 instead of 1001.
        QTest::newRow("the listener's own end is not the peer")
            << kTcpTable << endpoint("127.0.0.1", 8000) << endpoint("127.0.0.1", 0xA1B2) << 1000;
        QTest::newRow("IPv6 peer") << kTcp6Table << endpoint("::1", 50000) << endpoint("::1", 8000) << 0;
        // The caller asks with a plain IPv4 address, yet the match is the IPv6-mapped row, so both
        // notations must compare equal.
        QTest::newRow("IPv4 peer on a dual-stack socket")
            << kTcp6Table << endpoint("127.0.0.1", 0xD431) << endpoint("127.0.0.1", 8000) << 1002;
        QTest::newRow("another port") << kTcpTable << endpoint("127.0.0.1", 0xA1B3) << endpoint("127.0.0.1", 8000)
                                      << -1;
        QTest::newRow("a listening socket")
            << kTcpTable << endpoint("127.0.0.1", 8000) << endpoint("0.0.0.0", 0) << 1000;
        QTest::newRow("a garbled table") << QByteArray("1: zz:1F40 0100007F:1F40 01 0 0 0 1000\n\n")
                                         << endpoint("127.0.0.1", 8000) << endpoint("127.0.0.1", 8000) << -1;
    }

    void findsTheOwnerOfAConnectionInTheSocketTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(TcpEndpoint, local);
        QFETCH(TcpEndpoint, remote);
        QFETCH(int, owner);
        const std::optional<uint> found = account::socketOwnerInTable(table, local, remote);
        // Uid 0 is a real owner, expected by the IPv6 row, so a missing owner needs a value
        // outside the uids used here.
        QCOMPARE(found ? static_cast<int>(*found) : -1, owner);
    }

    void eitherLoopbackAddressHeldFailsTheBinding_data()
    {
        QTest::addColumn<QHostAddress>("held");
        QTest::newRow("::1") << QHostAddress(QHostAddress::LocalHostIPv6);
        QTest::newRow("127.0.0.1") << QHostAddress(QHostAddress::LocalHost);
    }

    // Whoever holds the other address would receive the browser's redirect.
    void eitherLoopbackAddressHeldFailsTheBinding()
    {
        QFETCH(QHostAddress, held);
        QTcpServer holder;
        // Port 0 lets the system pick a free port, which the listener is then asked to bind as
        // well.
        if (!holder.listen(held, 0)) {
            QSKIP("this machine has no such loopback address");
        }
        try {
            account::LoopbackListenerHandle listener = account::bindLoopbackListener(QString(), holder.serverPort());
            QFAIL("the listener should not bind beside someone else");
        } catch (const backend::ApiMessageError &error) {
            QCOMPARE(error.message(), QStringLiteral("Port 8000 is in use. Close the app using it and try again."));
        }
    }

    void answersOnlyThisUsersPrograms()
    {
        if (geteuid() != 0) {
            QSKIP("connecting as another user needs root");
        }
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        // The probe only finds a free port number. It must let go of it before the listener binds,
        // since a held loopback address makes the binding fail.
        probe.close();
        account::LoopbackListenerHandle listener = account::bindLoopbackListener(QString(), port);
        int heard = 0;
        listener->setRedirectHandler({
            .classify =
                [&heard](const QUrlQuery &) {
                    ++heard;
                    return account::RedirectOutcome::Completed;
                },
            .report = {},
        });

        const auto exitStatusOf = [](pid_t child) {
            int status = -1;
            // Polls with WNOHANG while qWaitFor runs the event loop. A blocking waitpid would stop
            // this thread while the child waits for this process to answer it. A timeout or a
            // death by signal gives -1, which matches no exit status.
            const bool ended = QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 5000);
            return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        QCOMPARE(exitStatusOf(redirectFromUser(65534, port)), 0);
        QCOMPARE(heard, 0);
        // The same request from this user is heard, so the refusal above was about the user.
        QCOMPARE(exitStatusOf(redirectFromUser(geteuid(), port)), 6);
        // Status 6 also covers a connection closed without an answer, so the count is what proves
        // that the request reached the handler.
        QCOMPARE(heard, 1);
    }
};

QTEST_MAIN(LoopbackListenerTest)
#include "tst_loopback_listener.moc"
