/*
 * Runs the account operations against the backend and publishes their progress and outcome as one
 * AuthState. Sign-in, sign-up, Google sign-in and password reset each pass through `exclusively`,
 * which admits one at a time, and then follow the same path: mark the state as loading, call the
 * service, read the JSON answer, save the session if there is one, publish the end state. Local
 * sign-out takes its own path, since a rejected login also needs it while the login still holds
 * the mark. The coroutines are static and hold a QPointer, because the controller can be destroyed
 * at any suspension; after each awaited service call they test it before touching the state.
 */
#include "app/account/auth_controller.h"
#include "app/core/json_text.h"

#include "app/account/auth_service.h"
#include "app/backend/json_answer.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/session_generation.h"
#include "app/core/state_graph.h"
#include "app/profile/sign_in_answer.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"

#include <stdexcept>

namespace account {

namespace {

using namespace storage::keys;

// Shown when the backend answered without a usable message. The connection text below is for the
// other case, an exception, which covers a failed request as well as an answer with missing or
// mistyped fields.
const QString kLoginFailedCredentials = QStringLiteral("Login failed. Please check your credentials.");
const QString kLoginFailedConnection = QStringLiteral("Login failed. Please check your connection and try again.");
const QString kGoogleFailed = QStringLiteral("Google sign-in failed. Please try again.");

// What sign-out removes from the preferences, in this order.
const char *const kSignOutPreferenceKeys[] = {
    kLegacyAccessToken,
    kUserId,
    kEmail,
    kLegacyPassword,
    kIsSocial,
    kLegacyAppAccountToken,
    kName,
    kUserData,
    kLegacyCachedServers,
    kLegacyCachedDedicatedServers,
    kUserDataFetchedAt,
    kLastServerIndex,
    kLastSubServerIndex,
    kIsFastestSelected,
    kIsDedicatedSelected,
};

// Strict on purpose of the comparison: the JSON value must be the boolean true. A missing member,
// the number 1 and the text "true" all count as false.
bool isTrue(const QJsonValue &value) { return value == QJsonValue(true); }

// A member that must be text when present; absent and null read as nothing.
std::optional<QString> optionalText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An empty string is not treated as absent: it is returned as an empty text, and callers that
    // care must test for it.
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        throw std::runtime_error(std::string("\"") + key + "\" is not text");
    }
    return value.toString();
}

// Demands presence, not content: null or a missing member throws, while "" passes. The callers run
// inside a try block that turns the throw into the flow's failure message.
QString requiredText(const QJsonObject &object, const char *key)
{
    const std::optional<QString> value = optionalText(object, key);
    if (!value) {
        throw std::runtime_error(std::string("\"") + key + "\" is missing");
    }
    return *value;
}

// Does not insist on text as `optionalText` does, so an id sent as a JSON number is not rejected
// here.
std::optional<QString> userIdOf(const QJsonObject &user)
{
    const QJsonValue id = user.value(QLatin1String("id"));
    if (id.isUndefined() || id.isNull()) {
        return std::nullopt;
    }
    return core::jsonText(id);
}

// The tolerant counterpart of `optionalText`, used for error answers: a message of an unexpected
// JSON type should not hide the failure behind a type error.
std::optional<QString> messageText(const QJsonObject &answer, const char *key)
{
    const QJsonValue value = answer.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    return core::jsonText(value);
}

void logDeviceFields(const QJsonObject &answer)
{
    const std::pair<const char *, const char *> lines[] = {
        {"device_id", "Login response device_id: "},
        {"device", "Login response device: "},
        {"current_device_id", "Login response current_device_id: "},
    };
    // A member that is present but null is still logged; an absent one gives no line. Values pass
    // through the redaction first, as these lines end up in the log.
    for (const auto &[key, prefix] : lines) {
        if (answer.contains(QLatin1String(key))) {
            logSink(QLatin1String(prefix) + core::redactedJsonText(answer.value(QLatin1String(key))));
        }
    }
}

// The co_return after the throw is never reached, but it makes this a coroutine. The exception is
// therefore stored in the task and surfaces where the task is awaited, in the sign-out, which logs
// it and goes on.
QCoro::Task<> noGoogleSignInFacility()
{
    throw std::runtime_error("this platform has no Google sign-in facility");
    co_return;
}

} // namespace

AuthController::AuthController(core::StateGraph &graph) : AuthController(graphDependencies(graph)) {}

AuthController::AuthController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    // Forwards each change of the holder to the signal that the `state` property names, so bound
    // screens read the map again.
    connect(m_state.notifier(), &core::StateNotifier::changed, this, &AuthController::stateChanged);
}

AuthController::Dependencies AuthController::graphDependencies(core::StateGraph &graph)
{
    // The callbacks hold this pointer and look services up when called, so the graph must outlive
    // the controller and its running operations.
    core::StateGraph *const app = &graph;
    return Dependencies{
        .service = [app]() -> AuthService & { return app->read<AuthService>(); },
        .openPreferences = [] { return storage::PreferencesStore::open(); },
        .reloadCatalogue = [app] { servers::homeProvider(*app).requestServerRefresh(); },
        .discardCatalogue = [app] { app->discard<servers::HomeController, servers::HomeRepository>(); },
        .googleSignOut = noGoogleSignInFacility,
        .endSessionWork = [app] { app->read<core::SessionGeneration>().advance(); },
        .secureStorage = storage::SecureStorageService(graph),
    };
}

AuthController &authProvider(core::StateGraph &graph) { return graph.read<AuthController>(); }

// Clears what the last operation left as error and slug. The token, the message and the
// authenticated mark stay as they were until the operation publishes its own result.
void AuthController::start()
{
    m_state.update([](AuthState &state) {
        state.isLoading = true;
        state.slug.reset();
        state.error.reset();
    });
}

// Ends a flow that brought no new session. The authenticated mark is not touched, so a failed
// attempt does not by itself sign anyone out.
void AuthController::end(AuthFlow flow, std::optional<QString> error)
{
    m_state.update([flow, &error](AuthState &state) {
        state.isLoading = false;
        state.authFlow = flow;
        state.error = std::move(error);
    });
}

QCoro::Task<storage::PreferencesStore *> AuthController::ensureReady()
{
    // A QPointer, as the store is not owned here: if it is destroyed, the pointer reads null and
    // the next call opens it again.
    if (!m_preferences) {
        QPointer<AuthController> self(this);
        storage::PreferencesStore *opened = co_await m_dependencies.openPreferences();
        // The controller may have gone during the open. The store is returned even so, and callers
        // test their own pointer before going on.
        if (self) {
            self->m_preferences = opened;
        }
        co_return opened;
    }
    co_return m_preferences.data();
}

// Takes everything by value and uses no member, so a save that has begun runs to its end even if
// the controller is destroyed halfway. The preferences store is a plain pointer and must stay
// alive until then.
QCoro::Task<> AuthController::saveSession(SessionRecord record, storage::PreferencesStore *preferences,
                                          storage::SecureStorageService secureStorage)
{
    logSink(QStringLiteral("Name in store ") + record.name.value_or(QStringLiteral("null")));
    co_await secureStorage.saveTokens(record.accessToken, record.appAccountToken);
    // Without an id in the answer the stored value is left alone, whereas a missing name is
    // written as an empty text.
    if (record.userId && !record.userId->isEmpty()) {
        co_await preferences->setString(QLatin1String(kUserId), *record.userId);
    }
    co_await preferences->setString(QLatin1String(kEmail), record.email);
    co_await preferences->setString(QLatin1String(kName), record.name.value_or(QString()));
    co_await preferences->setBool(QLatin1String(kIsSocial), record.isSocial);
}

QCoro::Task<> AuthController::exclusively(QPointer<AuthController> self, std::function<QCoro::Task<>()> operation)
{
    // No suspension lies between this test and setting the mark, so on one thread two calls cannot
    // both get past it. The pointer is used unchecked because the task starts running inside the
    // caller, a member function of the live object.
    if (self->m_operationRunning) {
        logSink(QStringLiteral("An account operation is already running; the new one is ignored"));
        co_return;
    }
    self->m_operationRunning = true;
    try {
        co_await operation();
    } catch (...) {
        // The operations absorb their own failures; the mark must not outlive one all the same.
        logSink(QStringLiteral("Account operation failed: ") + core::loggableErrorText(std::current_exception()));
    }
    // Reached after a failure too, thanks to the catch-all above. If the mark stayed set, every
    // later sign-in, sign-up and reset would be refused.
    if (self) {
        self->m_operationRunning = false;
    }
}

QCoro::Task<> AuthController::login(QString email, QString password)
{
    const QPointer<AuthController> self(this);
    // The lambda is no coroutine itself; it passes copies to one that takes its parameters by
    // value. The texts thus live in that coroutine's frame and do not depend on the lambda's
    // captures.
    return exclusively(self, [self, email, password] { return runLogin(self, email, password); });
}

QCoro::Task<> AuthController::runLogin(QPointer<AuthController> self, QString email, QString password)
{
    self->start();
    try {
        storage::PreferencesStore *preferences = co_await self->ensureReady();
        if (!self) {
            co_return;
        }
        QCoro::Task<QJsonObject> request = self->m_dependencies.service().login(email, password);
        const QJsonObject answer = co_await std::move(request);
        if (!self) {
            co_return;
        }
        logDeviceFields(answer);
        if (isTrue(answer.value(QLatin1String("status")))) {
            // A positive answer without an access token throws here, before anything is saved, and
            // ends in the connection message below.
            SessionRecord record = sessionRecordOf(answer, email, requiredText(answer, "access_token"), false);
            co_await completeLogin(self, std::move(record), preferences, std::nullopt);
            co_return;
        }
        std::optional<QString> message = messageText(answer, "message");
        const QString error = messageText(answer, "error").value_or(QString());
        // The marker may appear in either field and in any letter case. For example, a null
        // message with the error "Unauthenticated." matches: the session is cleared, and the user
        // sees the default credentials text, as there is no message to show.
        if (message.value_or(QString()).toLower().contains(QLatin1String("unauthenticated"))
            || error.toLower().contains(QLatin1String("unauthenticated"))) {
            // Called directly and not through `exclusively`, which would refuse it while this
            // login holds the mark. It has to come before `end`: a successful clearing resets the
            // whole state and would wipe an error published earlier.
            co_await runClearSession(self);
            if (!self) {
                co_return;
            }
        }
        if (!message || message->isEmpty()) {
            message = kLoginFailedCredentials;
        }
        self->end(AuthFlow::Login, message);
        co_return;
    } catch (const std::exception &failure) {
        logSink(QStringLiteral("Login failed: ") + core::loggableErrorText(failure));
    }
    if (self) {
        self->end(AuthFlow::Login, kLoginFailedConnection);
    }
}

// Two names are in play: the record, and so the saved preference, takes the user's "slug", while
// the name in the state is set separately by each flow.
AuthController::SessionRecord AuthController::sessionRecordOf(const QJsonObject &answer, QString email,
                                                              QString accessToken, bool isSocial)
{
    const QJsonObject user = backend::asJsonObject(answer.value(QLatin1String("user")));
    return SessionRecord{
        .appAccountToken = profile::extractAppAccountToken(answer),
        .email = std::move(email),
        .name = optionalText(user, "slug"),
        .accessToken = std::move(accessToken),
        .userId = userIdOf(user),
        .isSocial = isSocial,
    };
}

QCoro::Task<> AuthController::completeLogin(QPointer<AuthController> self, SessionRecord record,
                                            storage::PreferencesStore *preferences, std::optional<QString> name)
{
    // Copied out first, because the record is moved into the save and must not be read after it.
    const QString accessToken = record.accessToken;
    const QString email = record.email;
    const bool isSocial = record.isSocial;
    co_await saveSession(std::move(record), preferences, self->m_dependencies.secureStorage);
    if (!self) {
        co_return;
    }
    // Requested once the tokens and preferences are written, so the reload does not start ahead of
    // the stored session.
    self->m_dependencies.reloadCatalogue();
    self->m_state.update([&](AuthState &state) {
        state.isAuthenticated = true;
        state.isLoading = false;
        state.authFlow = AuthFlow::Login;
        state.token = accessToken;
        state.email = email;
        // A login by password arrives without a name and leaves the state's name as it is; a
        // Google sign-in sets it to the answer's username, which may be absent.
        if (isSocial) {
            state.name = name;
        }
    });
}

QCoro::Task<> AuthController::signup(QString email, QString name, QString password)
{
    const QPointer<AuthController> self(this);
    return exclusively(self, [self, email, name, password] { return runSignup(self, email, name, password); });
}

QCoro::Task<> AuthController::runSignup(QPointer<AuthController> self, QString email, QString name, QString password)
{
    self->start();
    QString failureText;
    try {
        storage::PreferencesStore *preferences = co_await self->ensureReady();
        if (!self) {
            co_return;
        }
        QCoro::Task<QJsonObject> request = self->m_dependencies.service().signup(email, name, password);
        const QJsonObject answer = co_await std::move(request);
        if (!self) {
            co_return;
        }
        if (isTrue(answer.value(QLatin1String("status")))) {
            const std::optional<QString> accessToken = optionalText(answer, "access_token");
            SessionRecord record = sessionRecordOf(answer, email, accessToken.value_or(QString()), false);
            co_await saveSession(std::move(record), preferences, self->m_dependencies.secureStorage);
            if (!self) {
                co_return;
            }
            // The name published is the one the user typed, while the saved one came from the
            // answer.
            self->m_state.update([&](AuthState &state) {
                state.isAuthenticated = true;
                state.isLoading = false;
                state.authFlow = AuthFlow::Signup;
                state.token = accessToken;
                state.email = email;
                state.name = name;
            });
            co_return;
        }
        const QString message = messageText(answer, "message").value_or(QStringLiteral("An error occurred"));
        // If "errors" is missing or not an array, toArray gives an empty array, the loop does
        // nothing and the general message is used. Otherwise the first element that contains one
        // of the two phrases decides, and the match is case-sensitive.
        for (const QJsonValue &element : answer.value(QLatin1String("errors")).toArray()) {
            const QString text = core::jsonText(element);
            if (text.contains(QLatin1String("deleted account"))) {
                self->end(AuthFlow::Signup,
                          QStringLiteral("This email is associated with a deleted account. Please contact support."));
                // The error is text for the user, the message a fixed code that code can compare.
                // They are published in two steps, so a watcher may see the error for a moment
                // without its code.
                self->m_state.update([](AuthState &state) { state.message = QStringLiteral("DELETED_ACCOUNT"); });
                co_return;
            }
            if (text.contains(QLatin1String("email has already been taken"))) {
                self->end(AuthFlow::Signup,
                          QStringLiteral("This email is already registered. Please use the login screen instead."));
                self->m_state.update(
                    [](AuthState &state) { state.message = QStringLiteral("EMAIL_ALREADY_REGISTERED"); });
                co_return;
            }
        }
        self->end(AuthFlow::Signup, message);
        co_return;
    } catch (const std::exception &failure) {
        failureText = QString::fromUtf8(failure.what());
        logSink(QStringLiteral("Sign-up failed: ") + core::loggableErrorText(failure));
    }
    if (self) {
        // Shows the exception's own text, unlike login and reset, which replace it with a fixed
        // sentence.
        self->end(AuthFlow::Signup, failureText);
    }
}

QCoro::Task<> AuthController::forgotPassword(QString email)
{
    const QPointer<AuthController> self(this);
    return exclusively(self, [self, email] { return runForgotPassword(self, email); });
}

QCoro::Task<> AuthController::runForgotPassword(QPointer<AuthController> self, QString email)
{
    // Needs no preferences: a reset request stores nothing and leaves the signed-in state alone.
    self->start();
    try {
        QCoro::Task<QJsonObject> request = self->m_dependencies.service().forgotPassword(email);
        const QJsonObject answer = co_await std::move(request);
        if (!self) {
            co_return;
        }
        if (isTrue(answer.value(QLatin1String("status")))) {
            // On success the text goes into the message and the error stays cleared by `start`. A
            // message that is not text throws and is reported as a failed request.
            const QString message =
                optionalText(answer, "message").value_or(QStringLiteral("Reset email sent successfully"));
            self->m_state.update([&message](AuthState &state) {
                state.isLoading = false;
                state.authFlow = AuthFlow::ForgotPassword;
                state.message = message;
            });
            co_return;
        }
        // The log gets the message as it came; an empty one is replaced only afterwards, for the
        // user.
        QString message = messageText(answer, "message").value_or(QString());
        logSink(QStringLiteral("Forgot password error: ") + message);
        if (message.isEmpty()) {
            message = QStringLiteral("Failed to send reset email. Please try again.");
        }
        self->end(AuthFlow::ForgotPassword, message);
        co_return;
    } catch (const std::exception &failure) {
        logSink(QStringLiteral("Forgot password exception: ") + core::loggableErrorText(failure));
    }
    if (self) {
        self->end(AuthFlow::ForgotPassword,
                  QStringLiteral("Failed to send reset email. Please check your connection."));
    }
}

QCoro::Task<> AuthController::signInWithGoogleThrough(QPointer<AuthController> auth)
{
    // The test happens at the time of the call. From there on the sign-in guards itself with its
    // own pointer.
    if (auth) {
        co_await auth->signInWithGoogle();
    }
}

QCoro::Task<> AuthController::signInWithGoogle()
{
    const QPointer<AuthController> self(this);
    return exclusively(self, [self] { return runGoogle(self); });
}

QCoro::Task<> AuthController::runGoogle(QPointer<AuthController> self)
{
    self->start();
    try {
        storage::PreferencesStore *preferences = co_await self->ensureReady();
        if (!self) {
            co_return;
        }
        QCoro::Task<QJsonObject> request = self->m_dependencies.service().signInWithGoogle();
        const QJsonObject answer = co_await std::move(request);
        if (!self) {
            co_return;
        }
        // Tested before the status, so that closing the Google dialog does not count as a failure:
        // loading ends and no error is set.
        if (isTrue(answer.value(QLatin1String("cancelled")))) {
            self->m_state.update([](AuthState &state) { state.isLoading = false; });
            co_return;
        }
        if (isTrue(answer.value(QLatin1String("status")))) {
            const QJsonObject user = backend::asJsonObject(answer.value(QLatin1String("user")));
            std::optional<QString> username = optionalText(user, "username");
            // The address comes from the answer, since the user typed none. A missing email or
            // token throws before anything is saved and ends in the general Google message.
            SessionRecord record =
                sessionRecordOf(answer, requiredText(user, "email"), requiredText(answer, "access_token"), true);
            co_await completeLogin(self, std::move(record), preferences, std::move(username));
            co_return;
        }
        QString message = messageText(answer, "message").value_or(QString());
        if (message.isEmpty()) {
            message = kGoogleFailed;
        }
        self->end(AuthFlow::Login, message);
        co_return;
    } catch (const std::exception &failure) {
        logSink(QStringLiteral("Google sign-in failed: ") + core::loggableErrorText(failure));
    }
    if (self) {
        self->end(AuthFlow::Login, kGoogleFailed);
    }
}

// Changes the published state alone: stored tokens and preferences stay, and so does the token
// held in the state.
void AuthController::resetMessages()
{
    m_state.update([](AuthState &state) {
        state.isAuthenticated = false;
        state.slug.reset();
        state.error.reset();
        state.message.reset();
    });
}

// Not gated by the operation mark, so a sign-out is carried out even while a sign-in is waiting
// for its answer.
QCoro::Task<> AuthController::clearSession() { return runClearSession(QPointer<AuthController>(this)); }

QCoro::Task<> AuthController::runClearSession(QPointer<AuthController> self)
{
    // Comes before the first suspension, so work begun for the old user is already stale while the
    // steps below wait on storage.
    self->m_dependencies.endSessionWork();
    self->start();
    QString failureText;
    try {
        storage::PreferencesStore *preferences = co_await self->ensureReady();
        if (!self) {
            co_return;
        }
        const storage::SecureStorageService secureStorage = self->m_dependencies.secureStorage;
        // Read before the deletion, because the server logout at the end still needs the token.
        const std::optional<QString> token = co_await secureStorage.getAccessToken();
        co_await secureStorage.deleteTokens();
        // The controller is not tested between the deletions, so its destruction does not stop the
        // cleanup halfway; the test follows once all keys are gone.
        for (const char *key : kSignOutPreferenceKeys) {
            co_await preferences->remove(QLatin1String(key));
        }
        if (!self) {
            co_return;
        }
        self->m_dependencies.discardCatalogue();
        // Has its own try block because this step may fail without harm: the local data is already
        // deleted. In the outer block the same exception would skip the server logout and report a
        // failed sign-out.
        try {
            QCoro::Task<> signOut = self->m_dependencies.googleSignOut();
            co_await std::move(signOut);
        } catch (const std::exception &failure) {
            logSink(QStringLiteral("Google Sign-In signOut failed (non-fatal): ") + core::loggableErrorText(failure));
        }
        if (!self) {
            co_return;
        }
        // Not awaited, so a slow or unreachable server cannot hold up the sign-out. If no token
        // was stored, an empty text is passed.
        core::startDetached(self->m_dependencies.service().serverLogout(token.value_or(QString())),
                            QStringLiteral("Server logout"));
        // Replaces the whole state, unlike the updates elsewhere, so no email, name or message of
        // the old user remains.
        self->m_state.set(AuthState{});
        co_return;
    } catch (const std::exception &failure) {
        failureText = QString::fromUtf8(failure.what());
    }
    // The tokens may be gone or not, but the screens must not take this for a signed-in user:
    // the next sign-in would open the main window before the backend has answered it.
    if (self) {
        self->m_state.update([&failureText](AuthState &state) {
            state.isAuthenticated = false;
            state.isLoading = false;
            state.token.reset();
            state.error = QStringLiteral("Failed to logout: ") + failureText;
        });
    }
}

} // namespace account
