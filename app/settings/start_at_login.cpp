/*
 * Keeps the login entry and the stored preference in step. load() treats the preference as the
 * truth and adjusts the entry to it; setEnabled() changes the entry first and the preference
 * second. m_enabled follows only when both steps have succeeded.
 */
#include "app/settings/start_at_login.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"

#include <QPointer>

namespace settings {

namespace {
const QString kPreference = QLatin1String(storage::keys::kStartAtLogin);
}

StartAtLogin::StartAtLogin(core::StateGraph &) : StartAtLogin(AutostartEntry::forCurrentUser()) {}

StartAtLogin::StartAtLogin(AutostartEntry entry, QObject *parent) : QObject(parent), m_entry(std::move(entry)) {}

QCoro::Task<> StartAtLogin::load()
{
    QPointer<StartAtLogin> self(this);
    try {
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        // The object may be destroyed while the store opens, so this test must come before any use
        // of a member.
        if (!self) {
            co_return;
        }
        const bool enabled = preferences->getBool(kPreference).value_or(false);
        if (enabled) {
            m_entry.install();
        } else if (m_entry.isInstalled()) {
            m_entry.remove();
        }
        // m_enabled starts as false, so a first load that finds the choice off sends no
        // enabledChanged.
        if (enabled != m_enabled) {
            m_enabled = enabled;
            emit enabledChanged();
        }
    } catch (const std::exception &error) {
        if (!self) {
            co_return;
        }
        logSink(QStringLiteral("StartAtLogin: %1").arg(QString::fromUtf8(error.what())));
        emit failed(QString::fromUtf8(error.what()));
    }
    // Also reached after a reported failure: loaded means the attempt is over, not that it
    // succeeded.
    m_loaded = true;
    emit loadedChanged();
}

QCoro::Task<> StartAtLogin::setEnabled(bool enabled)
{
    QPointer<StartAtLogin> self(this);
    try {
        // If this step throws, the preference is not written and keeps the earlier choice.
        if (enabled) {
            m_entry.install();
        } else {
            m_entry.remove();
        }
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        auto stored = preferences->setBool(kPreference, enabled);
        co_await std::move(stored);
    } catch (const std::exception &error) {
        if (!self) {
            co_return;
        }
        logSink(QStringLiteral("StartAtLogin: %1").arg(QString::fromUtf8(error.what())));
        emit failed(QString::fromUtf8(error.what()));
        co_return;
    }
    // The write needs no member, so it finishes even if the object is gone; only this update
    // depends on it.
    if (self && enabled != m_enabled) {
        m_enabled = enabled;
        emit enabledChanged();
    }
}

void StartAtLogin::requestEnabled(bool enabled)
{
    core::startDetached(setEnabled(enabled), QStringLiteral("StartAtLogin"));
}

} // namespace settings
