/*
 * Runs a probe pass over a list of hosts and keeps the outcome in a table, announcing changes by
 * signal. probeHosts() filters the list, starts one batch of probeOne() coroutines and waits for
 * all of them before the next batch. Each probe marks its host as in progress, pings under a time
 * limit and stores the result. The object can be destroyed during any wait, so members are touched
 * afterwards only behind a QPointer check.
 */
#include "app/locations/latency_prober.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "engine/async.h"

#include <QPointer>

#include <vector>

namespace locations {

LatencyProber::LatencyProber(Settings settings, QObject *parent) : QObject(parent), m_settings(std::move(settings)) {}

QCoro::Task<> LatencyProber::probeHosts(QStringList hosts, bool force)
{
    if (m_probing) {
        co_return;
    }
    if (!force) {
        // A failed probe also leaves an entry, so a host that did not answer is tried again only
        // with force.
        hosts.removeIf([this](const QString &host) { return m_table.contains(host); });
    }
    if (hosts.isEmpty()) {
        co_return;
    }
    const QPointer<LatencyProber> self(this);
    setProbing(true);
    // A step of zero would keep the loop below from advancing.
    const qsizetype batchSize = std::max(1, m_settings.batchSize);
    try {
        for (qsizetype start = 0; start < hosts.size(); start += batchSize) {
            if (!self) {
                co_return;
            }
            // Probes start at once when called; awaiting them in turn waits for the whole batch.
            std::vector<QCoro::Task<>> batch;
            for (const QString &host : hosts.mid(start, batchSize)) {
                batch.push_back(probeOne(host, force));
            }
            for (QCoro::Task<> &probe : batch) {
                co_await std::move(probe);
            }
        }
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Latency probe failed: ") + core::loggableErrorText(error));
    }
    if (self) {
        setProbing(false);
    }
}

QCoro::Task<> LatencyProber::probeOne(QString host, bool force)
{
    if (host.isEmpty() || m_inProgress.contains(host) || (!force && m_table.contains(host))) {
        co_return;
    }
    const QPointer<LatencyProber> self(this);
    m_inProgress.insert(host);
    // The outer level says whether an echo came back, the inner one whether its time was
    // plausible.
    std::optional<std::optional<int>> reply;
    try {
        auto echo = engine::withTimeout(m_settings.ping(host), m_settings.probeLimit, QStringLiteral("ping ") + host);
        const auto roundTrip = co_await std::move(echo);
        if (roundTrip) {
            reply = panel::latencyFromRoundTrip(*roundTrip);
        }
    } catch (const std::exception &) {
        // Nothing came back in time: the same as no reply.
    }
    if (!self) {
        co_return;
    }
    m_inProgress.remove(host);
    if (reply) {
        store(host, *reply);
    } else {
        // A missing reply also replaces an older number, so a forced pass does not leave a stale
        // latency behind.
        const auto entry = m_table.constFind(host);
        if (entry == m_table.cend() || entry->has_value()) {
            store(host, std::nullopt);
        }
    }
}

void LatencyProber::store(const QString &host, std::optional<int> milliseconds)
{
    const auto entry = m_table.constFind(host);
    if (entry != m_table.cend() && *entry == milliseconds) {
        return;
    }
    m_table.insert(host, milliseconds);
    emit tableChanged();
}

void LatencyProber::setProbing(bool probing)
{
    if (m_probing != probing) {
        m_probing = probing;
        emit probingChanged();
    }
}

} // namespace locations
