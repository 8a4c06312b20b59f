/*
 * Emits changed when the network may have changed, using the first source that works: kernel
 * netlink messages, then QNetworkInformation, then a polling timer. The first two go through the
 * single-shot settle timer, while the poll emits directly at its interval whether or not anything
 * changed. Receivers must therefore read the state again and compare it themselves.
 */
#include "plugins/connectivity/link_watcher.h"

#include <QNetworkInformation>
#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#endif

namespace plugins::connectivity {

LinkWatcher::LinkWatcher(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleTime);
    connect(&m_settle, &QTimer::timeout, this, &LinkWatcher::changed);
    if (listenToNetlink() || followNetworkInformation()) {
        return;
    }
    m_poll.setInterval(kPollInterval);
    connect(&m_poll, &QTimer::timeout, this, &LinkWatcher::changed);
    m_poll.start();
}

LinkWatcher::~LinkWatcher()
{
#ifdef Q_OS_LINUX
    if (m_socket >= 0) {
        ::close(m_socket);
    }
#endif
}

bool LinkWatcher::listenToNetlink()
{
#ifdef Q_OS_LINUX
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_socket < 0) {
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Links, their addresses and the routes: a new default route is a new way out too.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(m_socket);
        // Back to -1 so that the destructor does not close the descriptor a second time.
        m_socket = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LinkWatcher::drainNetlink);
    return true;
#else
    return false;
#endif
}

void LinkWatcher::drainNetlink()
{
#ifdef Q_OS_LINUX
    // The messages themselves are not needed: the interfaces are read afresh after settling.
    std::array<char, 8192> buffer{};
    // The socket is non-blocking, so the loop ends once the queue is empty. Messages left unread
    // would make the notifier fire again straight away.
    while (::recv(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
    }
    // Starting a running timer restarts it: messages at 0, 100 and 200 ms give one changed at
    // about 450 ms.
    m_settle.start();
#endif
}

bool LinkWatcher::followNetworkInformation()
{
    if (!QNetworkInformation::loadDefaultBackend()) {
        return false;
    }
    // instance() stays null until a backend has been loaded, hence the load first.
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information) {
        return false;
    }
    connect(information, &QNetworkInformation::reachabilityChanged, this, [this] { m_settle.start(); });
    connect(information, &QNetworkInformation::transportMediumChanged, this, [this] { m_settle.start(); });
    return true;
}

} // namespace plugins::connectivity
