#pragma once

#include "app/storage/secure_store.h"
#include "engine/async.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace storage {
class PreferencesStore;
}

namespace core {
class StateGraph;
}

namespace profile {

// Finds, adopts or creates the install device id, keeps it for the process and shares one load
// between everyone who asks while it runs. The secure store holds the authoritative copy; the
// preference "device_id" mirrors it (older versions kept only that).
class DeviceIdService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceIdService)
public:
    using StoreProvider = std::function<storage::SecureStore()>;
    using OpenPreferences = std::function<QCoro::Task<storage::PreferencesStore *>()>;

    // The store is asked for anew at each load, so a service made early still finds the app's.
    DeviceIdService(StoreProvider store, OpenPreferences openPreferences, QObject *parent = nullptr);

    // The service of the graph's program: its store and its preferences.
    explicit DeviceIdService(core::StateGraph &graph);

    // The cached id, or the result of the load under way (started when none is).
    [[nodiscard]] QCoro::Task<QString> getDeviceId();

    // Before a sign-in: waits for a load under way, forgets the cached id and loads it again,
    // this time replacing an unusable legacy id even while a token is stored.
    [[nodiscard]] QCoro::Task<QString> refreshDeviceId();

    // One load; `force` replaces an unusable legacy id even while signed in.
    [[nodiscard]] QCoro::Task<QString> loadOrCreateDeviceId(bool force) const;

    // Writes the id to the secure store (a failure is logged) and to the preference mirror.
    [[nodiscard]] QCoro::Task<> persistDeviceId(QString id) const;

    // Whether the secure store holds a non-empty access token; any failure reads as no.
    [[nodiscard]] QCoro::Task<bool> hasStoredAccessToken() const;

private:
    engine::SharedCompletion<QString> startLoad(bool force);
    static QCoro::Task<> runLoad(QPointer<DeviceIdService> self, quint64 generation, QCoro::Task<QString> load,
                                 engine::SharedCompletion<QString> completion);
    static QCoro::Task<QString> refresh(QPointer<DeviceIdService> self);

    StoreProvider m_store;
    OpenPreferences m_openPreferences;
    std::optional<QString> m_cachedId;
    std::optional<engine::SharedCompletion<QString>> m_pending;
    quint64 m_loadGeneration = 0;
};

// Reads the install device id of the graph's program (the refresher reloads it first, as before a
// sign-in). A reader called after its graph has gone fails instead of reaching into it.
using DeviceIdReader = std::function<QCoro::Task<QString>()>;
[[nodiscard]] DeviceIdReader deviceIdReader(core::StateGraph &graph);
[[nodiscard]] DeviceIdReader deviceIdRefresher(core::StateGraph &graph);

} // namespace profile
