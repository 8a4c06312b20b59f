#pragma once

#include "app/locations/icmp_echo.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace locations {

// The latency probe's view of the network: one ICMP echo to a host (an IPv4 address or a name
// resolved by the system), at most `maxConcurrent` echoes in flight across the process's
// users of one IcmpPing; further requests wait for a free slot.
class IcmpPing final {
public:
    struct Settings {
        icmp::EchoOptions echo;
        int maxConcurrent = 6;
    };

    IcmpPing();
    explicit IcmpPing(Settings settings);
    ~IcmpPing();
    IcmpPing(const IcmpPing &) = delete;
    IcmpPing &operator=(const IcmpPing &) = delete;

    // The round-trip time of one echo, or none when the host did not answer in time, could not
    // be resolved to an IPv4 address or the echo could not be sent (that is logged).
    [[nodiscard]] QCoro::Task<std::optional<std::chrono::nanoseconds>> ping(QString host);

    // Echoes in flight right now; never above maxConcurrent.
    [[nodiscard]] int inFlight() const;

private:
    struct SlotPool;

    Settings m_settings;
    std::shared_ptr<SlotPool> m_pool;
};

} // namespace locations
