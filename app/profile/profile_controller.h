#pragma once

#include "app/core/session_generation.h"
#include "app/core/state_holder.h"
#include "app/profile/profile_state.h"
#include "app/storage/secure_storage_service.h"

#include "engine/async.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace storage {
class PreferencesStore;
}

namespace profile {

// The profile state container (profileProvider): the signed-in user's object, first from the
// cached copy, then refreshed from the backend at most every 5 minutes unless forced. Its build
// raises the profile-ready flag once the first refresh is done. It lives for the whole process:
// sign-out empties it instead of discarding it, so its build (and with it the ready flag that
// auto-connect waits for) happens once per run. A refresh that a sign-out overtook neither stores
// nor shows what it fetched.
class ProfileController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileController)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap userData READ userDataMap NOTIFY stateChanged)
    Q_PROPERTY(bool hasUserData READ hasUserData NOTIFY stateChanged)
public:
    struct Dependencies {
        std::function<QCoro::Task<storage::PreferencesStore *>()> openPreferences;
        std::function<QCoro::Task<QJsonObject>(QString accessToken)> fetchUser;
        std::function<qint64()> now; // milliseconds since the Unix epoch
        std::function<void(bool ready)> setProfileReady;
        std::chrono::milliseconds freshness;
        // Taken when a build or a refresh starts; its writes stop once a sign-out has begun.
        std::function<core::SessionTicket()> sessionTicket;
        // Where the tokens are; by default a store that is not there.
        storage::SecureStorageService secureStorage{storage::SecureStore(nullptr)};
    };

    // Starts the build at once.
    explicit ProfileController(core::StateGraph &graph);
    explicit ProfileController(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] const ProfileState &state() const { return m_state.value(); }
    [[nodiscard]] const core::StateHolder<ProfileState> &stateHolder() const { return m_state; }
    [[nodiscard]] bool isLoading() const { return m_state.value().isLoading; }
    [[nodiscard]] QVariantMap userDataMap() const { return m_state.value().userData.value_or(QVariantMap()); }
    [[nodiscard]] bool hasUserData() const { return m_state.value().userData.has_value(); }

    // Fetches the user unless the last fetch is younger than 5 minutes (`force` skips that
    // test). Never throws; without a token or network the state keeps its user object.
    QCoro::Task<> refreshUserData(bool force = false);
    // Sign-out: tokens and the cached user gone, the state without a user. Never throws.
    QCoro::Task<> clearProfileData();
    // Completes when the build (cache, first refresh, ready flag) has finished.
    [[nodiscard]] QCoro::Task<> whenBuilt() const;
    // Why the build failed, once it has; absent while it runs and after a build that worked.
    [[nodiscard]] const std::optional<QString> &buildFailure() const { return m_buildFailure; }

signals:
    void stateChanged();

private:
    static QCoro::Task<> build(QPointer<ProfileController> self);
    static QCoro::Task<> refresh(QPointer<ProfileController> self, bool force, core::SessionTicket session);
    static QCoro::Task<> clear(QPointer<ProfileController> self);
    void setLoading(bool loading);

    Dependencies m_dependencies;
    core::StateHolder<ProfileState> m_state;
    engine::SharedCompletion<> m_built;
    std::optional<QString> m_buildFailure;
};

// The controller in the graph (created, and so built, on first use).
[[nodiscard]] ProfileController &profileProvider(core::StateGraph &graph);

} // namespace profile
