#pragma once

#include "app/locations/locations_panel_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace locations {

// Measures and remembers the latency of probe hosts for the locations panel: one pass at a
// time, hosts in batches started together, a host never twice at once, and each probe given up
// after a fixed limit. A failed probe leaves an entry without a value.
class LatencyProber final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LatencyProber)
public:
    // One echo to the host: its round trip, or none when nothing came back.
    using Ping = std::function<QCoro::Task<std::optional<std::chrono::nanoseconds>>(QString host)>;

    struct Settings {
        Ping ping;
        int batchSize = 6;
        std::chrono::milliseconds probeLimit{4000};
    };

    explicit LatencyProber(Settings settings, QObject *parent = nullptr);

    [[nodiscard]] const panel::LatencyTable &table() const { return m_table; }
    [[nodiscard]] bool isProbing() const { return m_probing; }
    [[nodiscard]] bool isBeingProbed(const QString &host) const { return m_inProgress.contains(host); }

    // One pass over `hosts` (distinct, in order). Without force, hosts already measured are
    // skipped. Does nothing while another pass runs.
    QCoro::Task<> probeHosts(QStringList hosts, bool force);

signals:
    void tableChanged();
    void probingChanged();

private:
    QCoro::Task<> probeOne(QString host, bool force);
    void store(const QString &host, std::optional<int> milliseconds);
    void setProbing(bool probing);

    Settings m_settings;
    panel::LatencyTable m_table;
    QSet<QString> m_inProgress;
    bool m_probing = false;
};

} // namespace locations
