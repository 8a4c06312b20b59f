#pragma once

#include "app/servers/server.h"

#include <QList>
#include <QString>

#include <optional>

namespace servers {

// The catalogue in memory and the user's choice of location, published by HomeController.
// The indices are never checked against a fresh list: selectedServer and selectedSubServer
// are the only validation, and an out-of-range choice reads as no selection.
struct HomeState {
    bool isLoading = true;
    QList<Server> servers;          // shared locations
    QList<Server> dedicatedServers; // dedicated locations
    int selectedServerIndex = 0;
    int selectedSubServerIndex = 0;
    bool selectedIsDedicatedServer = false;
    bool isFastestSelected = true;
    QString userId; // the install device identifier
    std::optional<QString> error;

    // dedicatedServers when the dedicated flag is set, else servers.
    [[nodiscard]] const QList<Server> &activeList() const;
    [[nodiscard]] std::optional<Server> selectedServer() const;
    [[nodiscard]] std::optional<SubServer> selectedSubServer() const;

    // For logs and state dumps.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const HomeState &, const HomeState &) = default;
};

} // namespace servers
