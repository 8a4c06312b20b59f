#pragma once

#include "tunneld/interface_record.h"
#include "tunneld/tunnel_plan.h"
#include "tunneld/tunnel_traffic.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tunneld {

// How long wireguard-go may take to open its interface.
inline constexpr std::chrono::milliseconds kUserspaceStartLimit{3000};

// One WireGuard network interface: the kernel's where the kernel has WireGuard, otherwise
// wireguard-go running as this helper's child. The interface name is the helper's own
// setting, checked at start. Only an interface this helper created (recorded in its state
// folder) is ever removed.
class WireGuardInterface final {
public:
    WireGuardInterface(QString name, QString stateDirectory);
    ~WireGuardInterface(); // removes the interface
    WireGuardInterface(const WireGuardInterface &) = delete;
    WireGuardInterface &operator=(const WireGuardInterface &) = delete;

    // Creates the interface, down and without keys, so nothing passes through it yet. Where
    // wireguard-go provides it, it may still be starting when this returns: configure() waits
    // for it, so other set-up can run meanwhile. Throws TunnelError, also when an interface of
    // that name exists that this helper did not create.
    void create();

    // Configures keys, peers, addresses and routes, brings the interface up and sends the first
    // keepalive so the handshake starts at once. Throws TunnelError; what was done so far stays
    // for remove().
    void configure(const TunnelPlan &plan);

    // What the tunnel carried and its latest handshake with any peer (`wg show NAME dump`, one
    // run of wg for all three); none when the interface is gone.
    [[nodiscard]] std::optional<TunnelTraffic> traffic() const;

    // Removes rules, routes and the interface, and ends wireguard-go. Safe to call twice.
    void remove();

    // Removes the interface of that name when an earlier run of the helper created it.
    static void removeLeftover(const QString &name, const QString &stateDirectory);

private:
    void waitForUserspace();

    QString m_name;
    QString m_stateDirectory;
    std::unique_ptr<QProcess> m_userspace;
};

} // namespace tunneld
