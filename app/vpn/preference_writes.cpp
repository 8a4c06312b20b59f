/*
 * Runs one write or removal on the preferences store and turns an exception into a log line. The
 * public functions only choose the operation; writeMarker() opens the store, awaits the operation
 * and catches.
 */
#include "app/vpn/preference_writes.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"

#include <functional>

namespace vpn {

namespace {

using Write = std::function<QCoro::Task<>(storage::PreferencesStore &preferences, QString key)>;

QCoro::Task<> writeMarker(QString key, Write write)
{
    try {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        // The key is passed as a copy, because the catch block still needs it for the log.
        QCoro::Task<> writing = write(*preferences, key);
        co_await std::move(writing);
    } catch (...) {
        logSink(QStringLiteral("Could not store \"%1\": ").arg(key)
                + core::loggableErrorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<> storeMarker(const char *name, QString value)
{
    // The name becomes a QString before this returns, and the value is captured by copy, so the
    // task depends on nothing of the caller's while it is suspended.
    return writeMarker(QLatin1String(name), [value](storage::PreferencesStore &preferences, QString key) {
        return preferences.setString(std::move(key), value);
    });
}

QCoro::Task<> storeMarker(const char *name, qint64 value)
{
    return writeMarker(QLatin1String(name), [value](storage::PreferencesStore &preferences, QString key) {
        return preferences.setInt(std::move(key), value);
    });
}

QCoro::Task<> removeMarker(const char *name)
{
    return writeMarker(QLatin1String(name), [](storage::PreferencesStore &preferences, QString key) {
        return preferences.remove(std::move(key));
    });
}

} // namespace vpn
