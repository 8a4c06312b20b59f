/*
 * Lets a root test talk to the helper as some other user. connectAs() forks a child that drops to
 * the wanted credentials, connects, and passes the open descriptor back over a socket pair.
 * HelperLines then wraps that descriptor and exchanges JSON lines, with blocking waits built on
 * waitFor(). Lines that a wait does not want are thrown away, so replies must be awaited in the
 * order they arrive.
 */
#include "helper_caller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tunneltest {

namespace {

// How long the child in connectAs may take before it gives up.
constexpr unsigned kChildLimitSeconds = 3;

QString key(const char *name) { return QLatin1String(name); }

} // namespace

// Only the child changes identity, so the test process keeps its root rights. An `error` of -1,
// which is no errno, means the child ended without reporting.
CallerSocket connectAs(uid_t uid, gid_t gid, const QString &socketPath, const std::vector<gid_t> &groups)
{
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        return {-1, errno};
    }
    // Encoded before the fork, so the child only has to read the bytes.
    const QByteArray path = QFile::encodeName(socketPath);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(kChildLimitSeconds); // a helper that never accepts must not hang the test
        // Groups first and the user last: once setuid() has given up root, the other two calls
        // would be refused.
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(2);
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure is zeroed and one byte is left over, so the path always ends in a
        // terminator.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        int error = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? 0 : errno;
        // The errno travels as ordinary data even on success, because a descriptor on a stream
        // socket needs at least one byte of data to go with it.
        iovec data{&error, sizeof error};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        if (error == 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr *header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            // CMSG_LEN is the header plus the payload; the buffer above uses CMSG_SPACE, which
            // also counts the padding.
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
        }
        // _exit() skips the exit handlers and buffered output inherited from the test. A
        // descriptor already sent stays open in the message after the child is gone.
        _exit(sendmsg(channel[1], &message, 0) == sizeof error ? 0 : 4);
    }
    // With this copy left open, recvmsg() would never see the end of the stream when the child
    // dies without sending, for example when its alarm goes off.
    close(channel[1]);
    CallerSocket caller{-1, -1};
    int error = -1;
    iovec data{&error, sizeof error};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(channel[0], &message, MSG_CMSG_CLOEXEC) == sizeof error) {
        caller.error = error;
        // A failed connect carries no control message, so the header is null and the descriptor
        // stays -1.
        if (const cmsghdr *header = CMSG_FIRSTHDR(&message); header && header->cmsg_type == SCM_RIGHTS) {
            std::memcpy(&caller.descriptor, CMSG_DATA(header), sizeof caller.descriptor);
        }
    }
    close(channel[0]);
    int status = 0;
    // Reaps the child; its result has already come through the channel.
    waitpid(child, &status, 0);
    return caller;
}

HelperLines::HelperLines(const CallerSocket &caller)
{
    // After a failed connect the socket stays unconnected, and waitFor() returns an empty object
    // without waiting.
    if (caller.descriptor >= 0) {
        m_socket.setSocketDescriptor(caller.descriptor);
    }
}

void HelperLines::send(const QJsonObject &message)
{
    // Compact JSON holds no raw line break, so the newline can mark the end of a message. The
    // flush is needed as no event loop runs to write it out.
    m_socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
}

QJsonObject HelperLines::waitFor(const std::function<bool(const QJsonObject &)> &wanted, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (true) {
        qsizetype end = 0;
        // With `{"id":1}` and a newline followed by `{"id"` in the buffer, `end` is 8: eight bytes
        // are parsed, nine removed, and the unfinished rest waits for more data.
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
            if (wanted(line)) {
                return line;
            }
        }
        // The limit covers the whole wait, not each read: 1200 ms into a limit of 3000, the next
        // read may take 1800.
        const qint64 left = limitMs - waited.elapsed();
        if (left <= 0 || m_socket.state() != QLocalSocket::ConnectedState
            || !m_socket.waitForReadyRead(static_cast<int>(left))) {
            // Data may have arrived just before the time ran out or the helper hung up, so a
            // complete line still gets its chance.
            m_buffer += m_socket.readAll();
            if (!m_buffer.contains('\n')) {
                return {};
            }
            continue;
        }
        m_buffer += m_socket.readAll();
    }
}

QJsonObject HelperLines::greeting(int limitMs)
{
    return waitFor([](const QJsonObject &line) { return line.contains(key("event")) || line.contains(key("ok")); },
                   limitMs);
}

QJsonObject HelperLines::reply(int id, int limitMs)
{
    // A line without an ID, such as an event, counts as -1 and so cannot match a request numbered
    // from 0 up.
    return waitFor([id](const QJsonObject &line) { return line.value(key("id")).toInt(-1) == id; }, limitMs);
}

QJsonObject HelperLines::request(int id, const QString &operation, QJsonObject arguments, int limitMs)
{
    // Inserted last, so these two win over entries of the same name in `arguments`.
    arguments.insert(key("id"), id);
    arguments.insert(key("op"), operation);
    send(arguments);
    return reply(id, limitMs);
}

} // namespace tunneltest
