#pragma once

#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QStringList>

namespace plugins::connectivity {

// What the connectivity check needs to know about one network interface.
struct InterfaceFacts {
    QString name;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    bool up = false;      // administratively up
    bool running = false; // has a carrier / link
    bool loopback = false;
    bool pointToPoint = false; // no link layer: a tunnel device (WireGuard, tun, PPP)
    QStringList addresses;     // its IP addresses, as text
    bool defaultRoute = false; // a default route (IPv4 or IPv6) leaves through it

    friend bool operator==(const InterfaceFacts &, const InterfaceFacts &) = default;
};

// Whether the interface carries a tunnel: this client's own ("zembrel0") or any of kind "vpn",
// which every point-to-point interface is, whatever its name.
[[nodiscard]] bool isTunnel(const InterfaceFacts &facts);

// The connection kinds of the interfaces that are up and running, each kind once, in a fixed
// order; ["none"] when there is no such interface besides loopback.
[[nodiscard]] QStringList connectionKinds(const QList<InterfaceFacts> &interfaces);

// The machine's interfaces as the operating system reports them now.
[[nodiscard]] QList<InterfaceFacts> currentInterfaces();

} // namespace plugins::connectivity
