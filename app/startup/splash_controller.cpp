/*
 * Gathers what the splash screen needs to choose the next step: connectivity, the stored token,
 * e-mail and sign-in kind. Construction starts build(), which reads these one after another,
 * publishes the result in m_state and then releases those waiting in firstState(). Later
 * connectivity checks change only one field of that state. Coroutines that write to the controller
 * hold a guarded pointer and copies of what they need, because it can be destroyed during a wait.
 */
#include "app/startup/splash_controller.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/startup/splash_repository.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"

namespace startup {

namespace {

QCoro::Task<std::optional<QString>> readStringPreference(const char *key)
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_return preferences->getString(QLatin1String(key));
}

QCoro::Task<std::optional<bool>> readBoolPreference(const char *key)
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_return preferences->getBool(QLatin1String(key));
}

// A repository that no longer exists counts as offline, so the check still gives an answer.
QCoro::Task<bool> askRepository(QPointer<SplashRepository> repository)
{
    if (!repository) {
        co_return false;
    }
    co_return co_await repository->hasInternet();
}

} // namespace

SplashController::SplashController(core::StateGraph &graph) : SplashController(graphDependencies(graph)) {}

SplashController::SplashController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    // Runs up to its first suspension inside the constructor. This works because the members,
    // including the dependencies, are already initialised when the body starts.
    build(QPointer<SplashController>(this));
}

SplashController::Dependencies SplashController::graphDependencies(core::StateGraph &graph)
{
    QPointer<SplashRepository> repository(&splashRepositoryProvider(graph));
    // The token reader owns its storage service inside the lambda, so that object lives as long as
    // a copy of the function does.
    return Dependencies{
        .hasInternet = [repository] { return askRepository(repository); },
        .readAccessToken = [secure = storage::SecureStorageService(graph)] { return secure.getAccessToken(); },
        .readEmail = [] { return readStringPreference(storage::keys::kEmail); },
        .readIsSocial = [] { return readBoolPreference(storage::keys::kIsSocial); },
        .readConsent = [] { return readBoolPreference(storage::keys::kUserConsent); },
    };
}

QCoro::Task<SplashState> SplashController::firstState() const { return m_built.wait(); }

QCoro::Task<SplashState> SplashController::readState(Dependencies dependencies)
{
    const bool hasInternet = co_await dependencies.hasInternet();
    logSink(QStringLiteral("Actual connectivity hasInternet: ") + QVariant(hasInternet).toString());
    std::optional<QString> token = co_await dependencies.readAccessToken();
    // An empty stored token counts as none; otherwise the user would be reported as signed in
    // without a usable token.
    if (token && token->isEmpty()) {
        token.reset();
    }
    const std::optional<QString> email = co_await dependencies.readEmail();
    const bool isSocial = (co_await dependencies.readIsSocial()).value_or(false);
    logSink(QStringLiteral("Email: ") + email.value_or(QStringLiteral("null")));
    logSink(QStringLiteral("Is Social: ") + QVariant(isSocial).toString());
    // Without a token the e-mail and sign-in kind just read are left out of the state, even if
    // they are still stored from an earlier session.
    if (!token) {
        co_return SplashState{.hasInternet = hasInternet};
    }
    co_return SplashState{
        .isAuthenticated = true, .hasInternet = hasInternet, .token = token, .email = email, .isSocial = isSocial};
}

QCoro::Task<> SplashController::build(QPointer<SplashController> self)
{
    const Dependencies dependencies = self->m_dependencies;
    // Copied so that waiters can be released at the end even when the controller is gone by then.
    auto built = self->m_built;
    SplashState state;
    // Needed because C++ does not allow co_await inside a catch handler: the handler only logs,
    // and the fallback that has to wait runs after it.
    bool read = false;
    try {
        state = co_await readState(dependencies);
        read = true;
    } catch (...) {
        logSink(QStringLiteral("Splash initialization error: ") + core::loggableErrorText(std::current_exception()));
    }
    if (!read) {
        // Signed out, with a fresh answer to whether the internet is reachable.
        bool online = false;
        try {
            online = co_await dependencies.hasInternet();
        } catch (...) {
            online = false;
        }
        state = SplashState{.hasInternet = online};
    }
    // The state is published before the completion, so code resumed from firstState() already
    // finds a value in state().
    if (self) {
        self->m_state.set(state);
    }
    built.complete(state);
}

QCoro::Task<> SplashController::updateConnectivity() { return runUpdateConnectivity(QPointer<SplashController>(this)); }

QCoro::Task<> SplashController::runUpdateConnectivity(QPointer<SplashController> self)
{
    // The function is copied so that it stays alive through the wait even if the controller does
    // not.
    const auto check = self->m_dependencies.hasInternet;
    const bool hasInternet = co_await check();
    // Before the first state exists the answer is dropped, since build() makes its own check.
    if (!self || !self->m_state.value()) {
        co_return;
    }
    self->m_state.update([hasInternet](std::optional<SplashState> &state) { state->hasInternet = hasInternet; });
}

QCoro::Task<bool> SplashController::hasConsent() const
{
    // Copied for the same reason as in runUpdateConnectivity(); nothing of the controller is used
    // after the wait.
    const auto read = m_dependencies.readConsent;
    try {
        co_return (co_await read()).value_or(false);
    } catch (...) {
        logSink(QStringLiteral("Consent could not be read: ") + core::loggableErrorText(std::current_exception()));
        co_return false;
    }
}

SplashController &splashProvider(core::StateGraph &graph) { return graph.read<SplashController>(); }

} // namespace startup
