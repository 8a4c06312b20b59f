/*
 * Reads one stored preference and turns an exception from opening or reading the store into false,
 * so a connect that awaits it does not fail here.
 */
#include "app/vpn/kill_switch_setting.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"

#include <exception>

namespace vpn {

QCoro::Task<bool> killSwitchEnabled()
{
    try {
        const storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        co_return preferences->getBool(QLatin1String(storage::keys::kKillSwitch)).value_or(false);
    } catch (...) {
        // The caller gets false either way; only this line tells an unreadable store from a switch
        // that is off.
        logSink(QStringLiteral("Could not read the kill switch setting (treated as off): ")
                + core::loggableErrorText(std::current_exception()));
    }
    co_return false;
}

} // namespace vpn
