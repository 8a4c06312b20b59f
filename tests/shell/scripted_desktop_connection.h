#pragma once

#include "app/shell/desktop_connection.h"

#include "engine/async.h"

#include <QStringList>

#include <chrono>
#include <optional>

namespace desktoptest {

// A connection whose state the test sets. Its disconnect records that it began, then takes
// the tunnel down after `stopDelay` (publishing disconnecting, then disconnected) — or never,
// when the stop hangs.
class ScriptedDesktopConnection final : public shell::DesktopConnection {
    Q_OBJECT
public:
    struct Behaviour {
        std::chrono::milliseconds stopDelay{50};
        bool stopHangs = false;
    };

    explicit ScriptedDesktopConnection(Behaviour behaviour, QObject *parent = nullptr);

    [[nodiscard]] std::optional<shell::ConnectionView> view() const override { return m_view; }
    [[nodiscard]] QCoro::Task<> disconnect() override;

    // A connection with just that status (none: not known yet).
    void setStatus(std::optional<vpn::VpnStatus> status);
    void setView(std::optional<shell::ConnectionView> view);

    // "disconnect started", "tunnel stopped", in the order they happened.
    [[nodiscard]] const QStringList &events() const { return m_events; }

signals:
    void eventRecorded(const QString &event);

private:
    void record(const QString &event);

    Behaviour m_behaviour;
    std::optional<shell::ConnectionView> m_view;
    QStringList m_events;
    engine::SharedCompletion<> m_neverStops;
};

} // namespace desktoptest
