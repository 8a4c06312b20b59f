#pragma once

#include "app/storage/preferences_store.h"

#include <QCoroTask>
#include <QString>

namespace vpn {

// Plain (non-coroutine) starters for the connection's preference writes, so a coroutine can
// await them without temporaries inside its co_await expression (GCC 12 may destroy those
// twice). `name` is one of storage::keys. A failure is passed on: disconnect reports it.
[[nodiscard]] inline QCoro::Task<> storeText(storage::PreferencesStore &preferences, const char *name,
                                             const QString &value)
{
    return preferences.setString(QLatin1String(name), value);
}

[[nodiscard]] inline QCoro::Task<> removeStored(storage::PreferencesStore &preferences, const char *name)
{
    return preferences.remove(QLatin1String(name));
}

// The connection's markers ("duration", "connectTime", "current_server", ...) are bookkeeping
// that no connect, time-out or status synchronisation may fail over: these open the store
// themselves, log a failure as "Could not store "NAME": ..." and never fail. Await them
// through a local task, like the starters above.
[[nodiscard]] QCoro::Task<> storeMarker(const char *name, QString value);
[[nodiscard]] QCoro::Task<> storeMarker(const char *name, qint64 value);
[[nodiscard]] QCoro::Task<> removeMarker(const char *name);

} // namespace vpn
