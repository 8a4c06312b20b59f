/*
 * Moves the calling thread into a fresh network namespace and later back, using a descriptor of
 * the namespace it left. Entering opens that descriptor first, then unshares, then raises the
 * loopback. The returned object keeps the descriptor until its destructor hands it to setns, so it
 * has to be destroyed on the thread that entered.
 */
#include "network_namespace.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool bringLoopbackUp(QString *why)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = QStringLiteral("socket: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // The current flags are read first, so adding IFF_UP leaves the others as they were.
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // The message is built before close, which could overwrite errno.
    if (!up) {
        *why = QStringLiteral("loopback up: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(fd);
    return up;
}

} // namespace

std::unique_ptr<PrivateNetworkNamespace> PrivateNetworkNamespace::enter(QString *why)
{
    // thread-self, because unshare and setns move one thread and not the whole process.
    const int original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original < 0) {
        *why = QStringLiteral("cannot open the current network namespace: ")
               + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("creating a network namespace needs CAP_SYS_ADMIN: ")
               + QString::fromLocal8Bit(std::strerror(errno));
        ::close(original);
        return nullptr;
    }
    std::unique_ptr<PrivateNetworkNamespace> entered(new PrivateNetworkNamespace(original));
    if (!bringLoopbackUp(why)) {
        return nullptr; // the destructor goes back
    }
    return entered;
}

PrivateNetworkNamespace::~PrivateNetworkNamespace()
{
    ::setns(m_original, CLONE_NEWNET);
    ::close(m_original);
}

bool PrivateNetworkNamespace::setIpv4Setting(const QString &name, const QByteArray &value) const
{
    // The kernel resolves this path for the namespace of the thread that opens it.
    QFile setting(QStringLiteral("/proc/sys/net/ipv4/") + name);
    return setting.open(QIODevice::WriteOnly) && setting.write(value) == value.size();
}

} // namespace testsupport
