#pragma once

#include "app/locations/latency_prober.h"
#include "app/locations/locations_panel_timings.h"
#include "app/vpn/screen_connection.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>

namespace core {
class StateGraph;
}

namespace locations {

// What the locations panel uses of the rest of the program.
struct LocationsPanelServices {
    // Opens a URL; `external` asks for an external application, otherwise the default mode.
    // Completes with false when the launcher reports failure.
    using UrlLauncher = std::function<QCoro::Task<bool>(QUrl url, bool external)>;

    vpn::ScreenConnection connection;
    LatencyProber::Ping ping;
    std::function<void(QString errorText)> showErrorNotice;
    UrlLauncher launchUrl;
    QUrl contactPageUrl;
    LocationsPanelTimings timings;
};

// The running program's services for panels, kept in the state graph so that a test can put
// its own in place before a panel is created from QML.
class LocationsPanelEnvironment final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocationsPanelEnvironment)
public:
    explicit LocationsPanelEnvironment(core::StateGraph &graph);
    explicit LocationsPanelEnvironment(LocationsPanelServices services);

    [[nodiscard]] const LocationsPanelServices &services() const { return m_services; }

private:
    LocationsPanelServices m_services;
};

} // namespace locations
