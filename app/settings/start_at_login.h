#pragma once

#include "app/settings/autostart_entry.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace core {
class StateGraph;
}

namespace settings {

// "Start at login": whether the desktop session starts the client (in the tray, when a
// connection is expected) at login. The choice is a preference; the login entry follows it.
// A settings screen reads `enabled` and calls `setEnabled`; a failure leaves the old value
// and says why through `failed`.
class StartAtLogin final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartAtLogin)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)
public:
    explicit StartAtLogin(core::StateGraph &graph);
    explicit StartAtLogin(AutostartEntry entry, QObject *parent = nullptr);

    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    [[nodiscard]] bool isLoaded() const { return m_loaded; }

    // Reads the stored choice and brings the login entry in line with it (the executable may
    // have moved since it was written). Never fails; a problem is reported through `failed`.
    [[nodiscard]] QCoro::Task<> load();
    // Writes or removes the login entry, then stores the choice.
    [[nodiscard]] QCoro::Task<> setEnabled(bool enabled);
    // The same, for a screen: started and not awaited.
    Q_INVOKABLE void requestEnabled(bool enabled);

signals:
    void enabledChanged();
    void loadedChanged();
    void failed(const QString &message);

private:
    AutostartEntry m_entry;
    bool m_enabled = false;
    bool m_loaded = false;
};

} // namespace settings
