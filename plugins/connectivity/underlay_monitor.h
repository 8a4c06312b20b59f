#pragma once

#include "plugins/connectivity/interface_kinds.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace engine {
class Channel;
}

namespace plugins::connectivity {

// One interface of the network underneath the tunnels as far as a tunnel cares: up and
// running, with these addresses (sorted), holding a default route or not.
struct UnderlayLink {
    QString name;
    QStringList addresses;
    bool defaultRoute = false;

    friend bool operator==(const UnderlayLink &, const UnderlayLink &) = default;
};

// The underlay in `interfaces`: every interface that is up and running and neither loopback
// nor a tunnel, in name order.
[[nodiscard]] QList<UnderlayLink> underlayOf(const QList<InterfaceFacts> &interfaces);

// Pushes "underlayChanged" on the channel once the underlay has changed and then stayed put for
// the settle time. Tunnels coming, going or readdressed are not part of the underlay, so they
// never count; a burst that ends where it began (a link that drops and comes straight back
// the same) is no change either.
class UnderlayMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnderlayMonitor)
public:
    // `interfaces` is the reading the next ones are compared with.
    UnderlayMonitor(engine::Channel &channel, std::chrono::milliseconds settle, const QList<InterfaceFacts> &interfaces,
                    QObject *parent = nullptr);

    // A new reading of the machine's interfaces.
    void observe(const QList<InterfaceFacts> &interfaces);

private:
    void settled();

    QPointer<engine::Channel> m_channel;
    QTimer m_settle;
    QList<UnderlayLink> m_seen;
    QList<UnderlayLink> m_reported;
};

} // namespace plugins::connectivity
