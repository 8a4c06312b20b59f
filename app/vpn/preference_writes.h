#pragma once

#include "app/storage/preferences_store.h"

#include <QCoroTask>
#include <QString>

namespace vpn {

// Plain (non-coroutine) starters for the connection's preference writes, so a coroutine can
// await them without temporaries inside its co_await expression (GCC 12 may destroy those
// twice). `name` is one of storage::keys.
[[nodiscard]] inline QCoro::Task<> storeText(storage::PreferencesStore &preferences, const char *name,
                                             const QString &value)
{
    return preferences.setString(QLatin1String(name), value);
}

[[nodiscard]] inline QCoro::Task<> storeNumber(storage::PreferencesStore &preferences, const char *name, qint64 value)
{
    return preferences.setInt(QLatin1String(name), value);
}

[[nodiscard]] inline QCoro::Task<> removeStored(storage::PreferencesStore &preferences, const char *name)
{
    return preferences.remove(QLatin1String(name));
}

} // namespace vpn
