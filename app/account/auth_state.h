#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace account {

// Which operation last set the authentication state.
enum class AuthFlow { None, Login, Signup, ForgotPassword };

// "none", "login", "signup", "forgotPassword".
[[nodiscard]] QString authFlowName(AuthFlow flow);

// What the sign-in, sign-up and password-reset screens watch: progress, errors and results of
// the operation they started. Immutable; a change is a new record.
struct AuthState {
    bool isAuthenticated = false;
    bool isLoading = false;
    AuthFlow authFlow = AuthFlow::None;
    std::optional<QString> token;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> slug;
    std::optional<QString> error;
    std::optional<QString> message; // a result text or code ("DELETED_ACCOUNT", ...)

    // "AuthState(isAuthenticated: ..., message: ...)". The token is shown as "[redacted]" so
    // the text can go to a log line.
    [[nodiscard]] QString toString() const;
    // Every field under its own name, the flow as its text name, an absent text as null. The
    // token is left out: QML and logs have no use for it.
    [[nodiscard]] QVariantMap toMap() const;

    friend bool operator==(const AuthState &, const AuthState &) = default;
};

} // namespace account
