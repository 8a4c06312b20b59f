#include "plugins/power/logind_sleep_watch.h"

#include "plugins/power/power_plugin.h"
#include "plugins/power/sleep_watch.h"

namespace plugins {

bool watchLogindSleep(const QDBusConnection &bus, PowerPlugin &plugin)
{
    if (!bus.isConnected()) {
        return false;
    }
    // A copy: connect() is not const, the connection itself is shared.
    QDBusConnection connection = bus;
    return connection.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                              &plugin, SLOT(prepareForSleep(bool)));
}

void watchSystemSleep(PowerPlugin &plugin)
{
    // A machine without a system bus (a container, a minimal session) simply never reports sleep.
    watchLogindSleep(QDBusConnection::systemBus(), plugin);
}

} // namespace plugins
