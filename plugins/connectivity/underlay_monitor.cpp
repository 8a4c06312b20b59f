/*
 * Reduces interface readings to the links beneath the tunnels and pushes one event when those have
 * changed for good. observe records each differing reading in m_seen and restarts the timer;
 * settled compares it with m_reported, the state last announced or, at first, the starting one.
 */
#include "plugins/connectivity/underlay_monitor.h"

#include "engine/channel.h"
#include "engine/channels/connectivity_channel.h"

#include <algorithm>

namespace plugins::connectivity {

QList<UnderlayLink> underlayOf(const QList<InterfaceFacts> &interfaces)
{
    QList<UnderlayLink> links;
    for (const InterfaceFacts &facts : interfaces) {
        if (!facts.up || !facts.running || facts.loopback || facts.type == QNetworkInterface::Loopback
            || isTunnel(facts)) {
            continue;
        }
        QStringList addresses = facts.addresses;
        // Sorted, like the links below, because operator== compares lists in order: the same
        // addresses listed differently must not look like a change.
        addresses.sort();
        links.append(UnderlayLink{.name = facts.name, .addresses = addresses, .defaultRoute = facts.defaultRoute});
    }
    std::sort(links.begin(), links.end(),
              [](const UnderlayLink &left, const UnderlayLink &right) { return left.name < right.name; });
    return links;
}

// m_reported copies m_seen, so m_seen must stay declared before it in the class.
UnderlayMonitor::UnderlayMonitor(engine::Channel &channel, std::chrono::milliseconds settle,
                                 const QList<InterfaceFacts> &interfaces, QObject *parent)
    : QObject(parent), m_channel(&channel), m_seen(underlayOf(interfaces)), m_reported(m_seen)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settle);
    connect(&m_settle, &QTimer::timeout, this, &UnderlayMonitor::settled);
}

void UnderlayMonitor::observe(const QList<InterfaceFacts> &interfaces)
{
    QList<UnderlayLink> underlay = underlayOf(interfaces);
    if (underlay == m_seen) {
        return;
    }
    m_seen = std::move(underlay);
    // Every further change starts the wait again: one event for the whole burst.
    m_settle.start();
}

void UnderlayMonitor::settled()
{
    // With a 2000 ms wait, a link lost at 0 ms and back unchanged at 1000 ms lets the timer fire
    // at 3000 ms, when m_seen equals m_reported again and nothing is pushed.
    if (m_seen == m_reported || !m_channel) {
        return;
    }
    m_reported = m_seen;
    m_channel->pushEvent(engine::channels::connectivity::kUnderlayChangedEvent);
}

} // namespace plugins::connectivity
