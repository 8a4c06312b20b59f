/*
 * Writes the platform flags as JSON booleans, false ones included, so each key is present.
 */
#include "app/servers/server_platforms.h"

namespace servers {

QJsonObject ServerPlatforms::toJson() const
{
    return QJsonObject{
        {QStringLiteral("android"), android},
        {QStringLiteral("ios"), ios},
        {QStringLiteral("macos"), macos},
        {QStringLiteral("windows"), windows},
    };
}

} // namespace servers
