/*
 * Turns the environment's count and seed into settings, draws disconnect moments from a seed, and
 * drives a VPN controller through one connect and disconnect per call. A moment from CycleMoments
 * is what runCycle takes, and the same seed gives the same series of moments. Failures surface as
 * exceptions that quote the controller's record.
 */
#include "connect_cycles.h"

#include "support/test_support.h"

#include <QTest>

#include <limits>
#include <stdexcept>

namespace cycletest {

namespace {

constexpr quint32 kFixedSeed = 20261218;

// A whole number from the environment; none when the variable is not set.
std::optional<qint64> wholeNumberFrom(const char *variable)
{
    const QByteArray text = qgetenv(variable);
    // An empty variable counts as not set, since qgetenv gives an empty array for both.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool isNumber = false;
    const qint64 value = text.toLongLong(&isNumber);
    if (!isNumber || value < 0) {
        throw std::invalid_argument(std::string(variable) + " must be a whole number, not \"" + text.toStdString()
                                    + "\"");
    }
    return value;
}

QString recordText(const vpn::VpnController &vpn)
{
    return vpn.state() ? vpn.state()->toString() : QStringLiteral("no record yet");
}

} // namespace

SoakSettings soakSettings(int defaultCount)
{
    const qint64 count = wholeNumberFrom("ZEMBREL_SOAK_COUNT").value_or(defaultCount);
    // Zero passes wholeNumberFrom and is refused here, as is a `defaultCount` below 1; the upper
    // bound keeps the cast to int exact.
    if (count < 1 || count > std::numeric_limits<int>::max()) {
        throw std::invalid_argument("ZEMBREL_SOAK_COUNT must be at least 1");
    }
    const qint64 seed = wholeNumberFrom("ZEMBREL_SOAK_SEED").value_or(kFixedSeed);
    return {.count = static_cast<int>(count), .seed = static_cast<quint32>(seed)};
}

CycleMoments::CycleMoments(quint32 seed, std::chrono::milliseconds connectLength)
    : m_random(seed), m_connectLength(connectLength)
{
}

DisconnectMoment CycleMoments::next()
{
    if (m_random.bounded(3) == 0) {
        return std::nullopt;
    }
    // bounded() excludes its upper end, so the added 1 lets the full length come up: 40 ms gives 0
    // to 40.
    return std::chrono::milliseconds(m_random.bounded(static_cast<qint64>(m_connectLength.count()) + 1));
}

void runCycle(vpn::VpnController &vpn, const CycleTarget &target, DisconnectMoment moment,
              std::chrono::milliseconds limit)
{
    QCoro::Task<> connecting = vpn.connect(vpn::VpnProtocol::wireguard, target.domain, target.vpsId, false);
    if (moment) {
        // qWait runs the event loop, so the connect moves on during the wait.
        QTest::qWait(static_cast<int>(moment->count()));
        testsupport::await(vpn.disconnect(), limit);
        // The connect is awaited even after the disconnect, so it cannot run on into the next
        // cycle. How it ended is not checked, only the record below.
        testsupport::await(std::move(connecting), limit);
    } else {
        testsupport::await(std::move(connecting), limit);
        if (!vpn.state() || vpn.state()->status != vpn::VpnStatus::connected) {
            throw std::runtime_error("the connect to " + target.domain.toStdString()
                                     + " did not end connected: " + recordText(vpn).toStdString());
        }
        testsupport::await(vpn.disconnect(), limit);
    }
    if (!vpn.state() || vpn.state()->status != vpn::VpnStatus::disconnected) {
        throw std::runtime_error("the record did not end disconnected after a disconnect " + describe(moment).toStdString()
                                 + ": " + recordText(vpn).toStdString());
    }
}

QString describe(DisconnectMoment moment)
{
    if (!moment) {
        return QStringLiteral("once connected");
    }
    return moment->count() == 0 ? QStringLiteral("at once") : QStringLiteral("after %1 ms").arg(moment->count());
}

} // namespace cycletest
