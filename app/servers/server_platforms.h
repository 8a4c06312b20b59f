#pragma once

#include <QJsonObject>

namespace servers {

// Where a location may be used. Carried only: the backend already filters by platform.
struct ServerPlatforms {
    bool android = false;
    bool ios = false;
    bool macos = false;
    bool windows = false;

    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const ServerPlatforms &, const ServerPlatforms &) = default;
};

} // namespace servers
