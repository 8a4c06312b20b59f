/*
 * Decides at start whether this process becomes the client or hands its activation line to one
 * already running. Both platform versions try to connect first: if that works, they send the line,
 * wait a limited time for an answer and report Forwarded. If nobody is there, Linux binds and
 * listens on the socket here, while Windows leaves creating the pipe to the caller. A start that
 * loses a race goes round again, up to kClaimAttempts times. The calls block, so no event loop is
 * needed.
 */
#include "control/instance_claim.h"

#include "control/peer_identity.h"

#include <QElapsedTimer>
#include <QFile>

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace control {

namespace {

// Two starts at the same moment: the one whose bind lost connects to the winner next time.
constexpr int kClaimAttempts = 3;

InstanceClaim unavailable(const QString &problem)
{
    return {.outcome = InstanceClaim::Outcome::Unavailable, .listeningSocket = -1, .problem = problem};
}

InstanceClaim forwarded()
{
    return {.outcome = InstanceClaim::Outcome::Forwarded, .listeningSocket = -1, .problem = {}};
}

InstanceClaim claimed(qintptr socket)
{
    // On Linux the caller now owns the descriptor and has to close it; on Windows the value is -1.
    return {.outcome = InstanceClaim::Outcome::Claimed, .listeningSocket = socket, .problem = {}};
}

#ifdef _WIN32

InstanceClaim claimOnWindows(const QString &address, const QByteArray &activation, std::chrono::milliseconds replyWait)
{
    // On Windows the address is a bare pipe name, completed here with the local pipe prefix.
    const std::wstring pipe = (QStringLiteral("\\\\.\\pipe\\") + address).toStdWString();
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        HANDLE handle = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(handle, activation.constData(), DWORD(activation.size()), &written, nullptr);
            QElapsedTimer waited;
            waited.start();
            DWORD available = 0;
            // PeekNamedPipe returns at once where a read would block, so the time limit holds. The
            // loop ends at the first byte of an answer, when the pipe breaks or when the wait is
            // over; the answer itself is not read.
            while (waited.elapsed() < replyWait.count()
                   && PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
                Sleep(20);
            }
            CloseHandle(handle);
            return forwarded();
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            // Nobody serves the pipe: the client creates it, with an access list naming the user.
            return claimed(-1);
        }
        // Busy means the pipe exists but has no free instance. Once one comes free the loop tries
        // to open it again, as another process may take it first.
        if (error != ERROR_PIPE_BUSY || !WaitNamedPipeW(pipe.c_str(), DWORD(replyWait.count()))) {
            return unavailable(
                QStringLiteral("The control pipe %1 cannot be opened (error %2).").arg(address).arg(error));
        }
    }
    return unavailable(QStringLiteral("The control pipe %1 stays busy.").arg(address));
}

#else

// Closes the descriptor it holds unless it was released.
class Descriptor final {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    // Each early return in claimOnLinux relies on this to close its sockets.
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Not copyable, because two holders would close the same descriptor twice.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    // Leaves -1 behind, so the destructor no longer closes what the caller took over.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Reads errno, so it must be called before another system call can overwrite it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

void sendAll(int fd, const QByteArray &data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send() may take just part of the data, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would end
        // the process.
        const ssize_t written = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        sent += written;
    }
}

// Reads until the answer's line ends, the other side closes or the wait is over.
void awaitReply(int fd, std::chrono::milliseconds replyWait)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < replyWait.count()) {
        // Each round waits just for the time left: with a limit of 2000 ms and 500 ms gone, poll
        // gets 1500. An answer arriving in pieces therefore cannot stretch the total wait.
        pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&readable, 1, int(replyWait.count() - waited.elapsed())) <= 0) {
            return;
        }
        char buffer[512];
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        // Looks for the line end only; the answer's content is dropped.
        if (received <= 0 || std::memchr(buffer, '\n', size_t(received))) {
            return;
        }
    }
}

InstanceClaim claimOnLinux(const QString &address, const QByteArray &activation, std::chrono::milliseconds replyWait)
{
    if (address.isEmpty()) {
        return unavailable(QStringLiteral("There is no private runtime folder for the control socket."));
    }
    const QByteArray path = QFile::encodeName(address);
    // Zeroed, so the path copied in below is followed by a null byte.
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    // ">=" keeps one byte for that null: with Linux's 108-byte sun_path, the longest path accepted
    // is 107 bytes.
    if (size_t(path.size()) >= sizeof socketAddress.sun_path) {
        return unavailable(QStringLiteral("The control socket's path %1 is too long.").arg(address));
    }
    std::memcpy(socketAddress.sun_path, path.constData(), size_t(path.size()));
    const auto *generic = reinterpret_cast<const sockaddr *>(&socketAddress);

    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        // A new socket for each attempt; the previous one is closed when its round ends.
        Descriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (client.get() < 0) {
            return unavailable(systemError());
        }
        if (::connect(client.get(), generic, sizeof socketAddress) == 0) {
            // Checked before sending, so the arguments do not reach a process of another user.
            if (!peerIsThisUser(client.get())) {
                return unavailable(QStringLiteral("The control socket %1 belongs to another user.").arg(address));
            }
            sendAll(client.get(), activation);
            awaitReply(client.get(), replyWait);
            return forwarded();
        }
        // ENOENT means there is no socket file, ECONNREFUSED that one exists with nobody
        // listening. Both lead on to creating a socket; other errors end the attempt.
        if (errno != ECONNREFUSED && errno != ENOENT) {
            return unavailable(
                QStringLiteral("The control socket %1 cannot be reached: %2").arg(address, systemError()));
        }
        // Nobody listens: what is left there is the socket of a client that ended abruptly.
        struct stat existing {};
        // lstat looks at the path itself and does not follow a symbolic link, so a link counts as
        // being in the way. What is not a socket is left in place.
        if (::lstat(path.constData(), &existing) == 0) {
            if (!S_ISSOCK(existing.st_mode)) {
                return unavailable(QStringLiteral("%1 is in the way of the control socket.").arg(address));
            }
            ::unlink(path.constData());
        }
        Descriptor server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (server.get() < 0) {
            return unavailable(systemError());
        }
        // Owner-only from the moment it exists (nothing else runs in the process yet).
        const mode_t previousMask = ::umask(0077);
        // bind creates the socket file, and the mask removes the rights of group and others: 0777
        // without 0077 leaves 0700.
        const int bound = ::bind(server.get(), generic, sizeof socketAddress);
        ::umask(previousMask);
        if (bound != 0) {
            // Another start created the file after the check above. The next round's connect can
            // then reach that start and forward to it.
            if (errno == EADDRINUSE) {
                continue;
            }
            return unavailable(
                QStringLiteral("The control socket %1 cannot be created: %2").arg(address, systemError()));
        }
        if (::listen(server.get(), SOMAXCONN) != 0) {
            // Kept before unlink, which may change errno.
            const QString problem = systemError();
            ::unlink(path.constData());
            return unavailable(QStringLiteral("The control socket %1 cannot listen: %2").arg(address, problem));
        }
        // Without release() the destructor would close the listening socket on return.
        return claimed(server.release());
    }
    // Reached only when bind found the address taken in each of the three rounds.
    return unavailable(QStringLiteral("Another start holds the control socket %1.").arg(address));
}

#endif

} // namespace

// The address is a file path on Linux and a pipe name on Windows.
InstanceClaim claimInstance(const QString &address, const QByteArray &activation, std::chrono::milliseconds replyWait)
{
#ifdef _WIN32
    return claimOnWindows(address, activation, replyWait);
#else
    return claimOnLinux(address, activation, replyWait);
#endif
}

} // namespace control
