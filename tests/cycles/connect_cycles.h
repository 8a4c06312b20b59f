#pragma once

#include "app/vpn/vpn_controller.h"

#include <QRandomGenerator>
#include <QString>

#include <chrono>
#include <optional>

namespace cycletest {

// How many cycles a run makes and the seed of its disconnect moments: ZEMBREL_SOAK_COUNT and
// ZEMBREL_SOAK_SEED when set (a soak run by hand), else `defaultCount` and a fixed seed, so a
// CI run repeats itself. Throws std::invalid_argument when either is set to something other
// than a whole number (a count of at least 1).
struct SoakSettings {
    int count = 0;
    quint32 seed = 0;
};
[[nodiscard]] SoakSettings soakSettings(int defaultCount);

// When a cycle's disconnect comes: this long after the connect was pressed, while it runs; none
// once the connect has ended.
using DisconnectMoment = std::optional<std::chrono::milliseconds>;

// The disconnect moments of a run, drawn from its seed: one cycle in three lets the connect end;
// the others disconnect somewhere within `connectLength` of the press, down to at once. A
// connect cut short is where a start that comes up after the disconnect must still be undone.
class CycleMoments final {
public:
    CycleMoments(quint32 seed, std::chrono::milliseconds connectLength);
    [[nodiscard]] DisconnectMoment next();

private:
    QRandomGenerator m_random;
    std::chrono::milliseconds m_connectLength;
};

// The machine a cycle connects to.
struct CycleTarget {
    QString domain;
    qint64 vpsId = 0;
};

// One cycle: connects to `target` outside failover mode, disconnects at `moment`, and waits
// for both to end, each within `limit`. Throws std::runtime_error saying what happened when a
// connect nothing cut short did not end connected or the record did not end disconnected.
void runCycle(vpn::VpnController &vpn, const CycleTarget &target, DisconnectMoment moment,
              std::chrono::milliseconds limit);

// "at once", "after 40 ms", "once connected": for messages about a cycle.
[[nodiscard]] QString describe(DisconnectMoment moment);

} // namespace cycletest
