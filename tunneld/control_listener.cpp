#include "tunneld/control_listener.h"

#include "tunneld/tunnel_protocol.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The sanitizer build's check of an object's dynamic type probes memory through a pipe of its
// own; out of descriptors, that probe fails and the check reports a sound object as corrupt.
// The code that can run exactly then goes without it. The notifier is a member, never deleted
// through a pointer, because a library template's delete would carry the check regardless.
#if defined(__GNUC__)
#define WITHOUT_TYPE_CHECK __attribute__((no_sanitize("vptr")))
#else
#define WITHOUT_TYPE_CHECK
#endif

namespace tunneld {

namespace {

constexpr int kBacklog = 64;

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

int openSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

} // namespace

QByteArray busyLine()
{
    const QJsonObject busy{{QLatin1String(protocol::kOk), false},
                           {QLatin1String(protocol::kError),
                            QStringLiteral("The tunnel helper is serving too many connections; try again shortly.")}};
    return QJsonDocument(busy).toJson(QJsonDocument::Compact) + '\n';
}

void refuseAndClose(int descriptor, const QByteArray &line)
{
    // A few bytes into an empty socket buffer: never blocks, and a caller that does not read
    // cannot hold the descriptor.
    (void)!::send(descriptor, line.constData(), static_cast<size_t>(line.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(descriptor);
}

ControlListener::ControlListener(QObject *parent) : QObject(parent), m_notifier(QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &ControlListener::acceptPending);
    m_resume.setSingleShot(true);
    m_resume.setInterval(kAcceptPauseWhenExhausted);
    connect(&m_resume, &QTimer::timeout, this, &ControlListener::resumeAccepting);
}

WITHOUT_TYPE_CHECK ControlListener::~ControlListener()
{
    closeListening();
    if (m_spare >= 0) {
        ::close(m_spare);
    }
}

bool ControlListener::listen(const QString &path, mode_t mode, std::optional<gid_t> group, QString *error)
{
    closeListening();
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (file.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        *error = QStringLiteral("the path is too long for a socket");
        return false;
    }
    std::memcpy(address.sun_path, file.constData(), static_cast<size_t>(file.size()));
    m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_descriptor < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::unlink(file.constData());
    // Made with no access at all, then opened to the allowed group: there is no moment in
    // which anyone else could connect.
    const mode_t previousMask = ::umask(0777);
    const int bound = ::bind(m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::umask(previousMask);
    if (bound != 0 || (group && ::chown(file.constData(), static_cast<uid_t>(-1), *group) != 0)
        || ::chmod(file.constData(), mode) != 0 || ::listen(m_descriptor, kBacklog) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        closeListening();
        return false;
    }
    if (m_spare < 0) {
        m_spare = openSpare();
    }
    m_notifier.setSocket(m_descriptor);
    m_notifier.setEnabled(true);
    return true;
}

WITHOUT_TYPE_CHECK void ControlListener::resumeAccepting()
{
    if (m_descriptor >= 0) {
        m_notifier.setEnabled(true);
        acceptPending();
    }
}

WITHOUT_TYPE_CHECK void ControlListener::acceptPending()
{
    while (m_descriptor >= 0) {
        const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) {
            emit accepted(connection);
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED) {
            continue;
        }
        if (!outOfDescriptors(error)) {
            return; // EAGAIN: nothing more waiting
        }
        switch (shedOne()) {
        case Shed::one:
            continue;
        case Shed::nothingWaiting:
            return;
        case Shed::stuck:
            // Not even the spare descriptor let one in: wait for a client to leave rather
            // than spin on the same error.
            m_notifier.setEnabled(false);
            m_resume.start();
            return;
        }
    }
}

WITHOUT_TYPE_CHECK ControlListener::Shed ControlListener::shedOne()
{
    if (m_spare < 0) {
        m_spare = openSpare();
        return Shed::stuck;
    }
    ::close(m_spare);
    const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    const int error = errno;
    if (connection >= 0) {
        refuseAndClose(connection, busyLine());
    }
    m_spare = openSpare();
    if (connection >= 0) {
        return Shed::one;
    }
    return error == EAGAIN || error == EWOULDBLOCK ? Shed::nothingWaiting : Shed::stuck;
}

WITHOUT_TYPE_CHECK void ControlListener::closeListening()
{
    m_notifier.setEnabled(false);
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

} // namespace tunneld
