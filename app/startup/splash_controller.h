#pragma once

#include "app/core/state_holder.h"
#include "app/startup/splash_state.h"
#include "engine/async.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace startup {

// splashProvider: builds the first SplashState when it is created (internet check, stored
// token, e-mail and sign-in kind) and keeps the last one for the rest of the process. A build
// that fails still publishes a signed-out state, so the container never ends in a failure.
class SplashController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashController)
public:
    struct Dependencies {
        std::function<QCoro::Task<bool>()> hasInternet; // never throws
        std::function<QCoro::Task<std::optional<QString>>()> readAccessToken;
        std::function<QCoro::Task<std::optional<QString>>()> readEmail;
        std::function<QCoro::Task<std::optional<bool>>()> readIsSocial;
        std::function<QCoro::Task<std::optional<bool>>()> readConsent;
    };

    explicit SplashController(core::StateGraph &graph);
    explicit SplashController(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    // No value while the first state is being built.
    [[nodiscard]] const core::StateHolder<std::optional<SplashState>> &state() const { return m_state; }

    // The first built state; completes at once when it is there.
    [[nodiscard]] QCoro::Task<SplashState> firstState() const;
    // Runs the internet check again and republishes the state with its answer; does nothing
    // while no state is there. Never throws.
    QCoro::Task<> updateConnectivity();
    // The "user_consent" preference, false when absent or unreadable.
    [[nodiscard]] QCoro::Task<bool> hasConsent() const;

private:
    static QCoro::Task<> build(QPointer<SplashController> self);
    static QCoro::Task<SplashState> readState(Dependencies dependencies);
    static QCoro::Task<> runUpdateConnectivity(QPointer<SplashController> self);

    Dependencies m_dependencies;
    core::StateHolder<std::optional<SplashState>> m_state;
    engine::SharedCompletion<SplashState> m_built;
};

[[nodiscard]] SplashController &splashProvider(core::StateGraph &graph);

} // namespace startup
