#pragma once

#include "app/account/auth_state.h"
#include "app/core/state_holder.h"
#include "app/storage/secure_storage_service.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace storage {
class PreferencesStore;
}

namespace account {

class AuthService;

// The authentication state container (authProvider): runs sign-in, sign-up, password reset and
// Google sign-in, stores what a successful sign-in yields, and publishes an AuthState that the
// account screens watch. No operation throws; each returns once its final state is published.
// One of sign-in, sign-up, Google sign-in and reset runs at a time, whichever screen asks: a
// call while one runs returns at once and changes nothing, so a second sign-in can never finish
// later and overwrite the first one's session.
class AuthController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthController)
    Q_PROPERTY(QVariantMap state READ stateMap NOTIFY stateChanged)
public:
    struct Dependencies {
        std::function<AuthService &()> service;
        std::function<QCoro::Task<storage::PreferencesStore *>()> openPreferences;
        // Starts a forced reload of the server catalogue without waiting for it.
        std::function<void()> reloadCatalogue;
        // Drops the catalogue's containers so they are created afresh on next use.
        std::function<void()> discardCatalogue;
        // The platform's Google sign-in facility's sign-out; throws where there is none.
        std::function<QCoro::Task<>()> googleSignOut;
        // Makes every piece of work started for the signed-in user stale (a sign-out begins).
        std::function<void()> endSessionWork;
        // Where the session's tokens are kept; by default a store that is not there.
        storage::SecureStorageService secureStorage{storage::SecureStore(nullptr)};
    };

    explicit AuthController(core::StateGraph &graph);
    AuthController(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] const AuthState &state() const { return m_state.value(); }
    [[nodiscard]] const core::StateHolder<AuthState> &stateHolder() const { return m_state; }
    [[nodiscard]] QVariantMap stateMap() const { return m_state.value().toMap(); }

    // Each does nothing while another of the four runs.
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> signup(QString email, QString name, QString password);
    QCoro::Task<> forgotPassword(QString email);
    QCoro::Task<> signInWithGoogle();
    // The same, for a view-model that may outlive the controller: nothing once it is gone.
    static QCoro::Task<> signInWithGoogleThrough(QPointer<AuthController> auth);
    // Not authenticated; slug, error and message cleared.
    void resetMessages();
    // Local sign-out: tokens, the signed-in user's preferences, the catalogue's containers, the
    // Google facility, then the server told without waiting; the state back to the initial one.
    // A failure leaves the state signed out with "Failed to logout: ..." as its error.
    QCoro::Task<> clearSession();

signals:
    void stateChanged();

private:
    struct SessionRecord {
        QString appAccountToken;
        QString email;
        std::optional<QString> name;
        QString accessToken;
        std::optional<QString> userId;
        bool isSocial = false;
    };

    // Runs `operation` unless another account operation runs; then it only logs the refusal.
    static QCoro::Task<> exclusively(QPointer<AuthController> self, std::function<QCoro::Task<>()> operation);
    static QCoro::Task<> runLogin(QPointer<AuthController> self, QString email, QString password);
    static QCoro::Task<> runSignup(QPointer<AuthController> self, QString email, QString name, QString password);
    static QCoro::Task<> runForgotPassword(QPointer<AuthController> self, QString email);
    static QCoro::Task<> runGoogle(QPointer<AuthController> self);
    static QCoro::Task<> runClearSession(QPointer<AuthController> self);
    // Opens the preferences once; later calls share the first open.
    QCoro::Task<storage::PreferencesStore *> ensureReady();
    static QCoro::Task<> saveSession(SessionRecord record, storage::PreferencesStore *preferences,
                                     storage::SecureStorageService secureStorage);
    // The session a successful answer describes, with `accessToken` for the token.
    static SessionRecord sessionRecordOf(const QJsonObject &answer, QString email, QString accessToken, bool isSocial);
    // Saves a signed-in session, reloads the catalogue for it and says so in the state; a
    // Google sign-in also sets the user's name from its answer.
    static QCoro::Task<> completeLogin(QPointer<AuthController> self, SessionRecord record,
                                       storage::PreferencesStore *preferences, std::optional<QString> name);

    void start();
    void end(AuthFlow flow, std::optional<QString> error);

    Dependencies m_dependencies;
    core::StateHolder<AuthState> m_state;
    QPointer<storage::PreferencesStore> m_preferences;
    bool m_operationRunning = false;
};

// The controller in the graph.
[[nodiscard]] AuthController &authProvider(core::StateGraph &graph);

} // namespace account
