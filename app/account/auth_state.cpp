/*
 * Renders an authentication state as one line of text and as a map for QML. Both forms take the
 * flow's name from authFlowName and differ in how they show an absent text: the word null in the
 * line, an invalid QVariant in the map.
 */
#include "app/account/auth_state.h"

namespace account {

namespace {

QString textOrNull(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

// The key stays in the map with an invalid value, so a reader can tell an absent text from an
// empty one.
QVariant variantOf(const std::optional<QString> &value) { return value ? QVariant(*value) : QVariant(); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

QString authFlowName(AuthFlow flow)
{
    switch (flow) {
    case AuthFlow::Login:
        return QStringLiteral("login");
    case AuthFlow::Signup:
        return QStringLiteral("signup");
    case AuthFlow::ForgotPassword:
        return QStringLiteral("forgotPassword");
    // Leaves the switch for the shared return, which also covers a value outside the enumeration.
    // Without a default label, compilers can warn when a new flow is not handled.
    case AuthFlow::None:
        break;
    }
    return QStringLiteral("none");
}

QString AuthState::toString() const
{
    return QStringLiteral("AuthState(isAuthenticated: ") + boolText(isAuthenticated) + QStringLiteral(", isLoading: ")
           + boolText(isLoading) + QStringLiteral(", authFlow: ") + authFlowName(authFlow) + QStringLiteral(", token: ")
           + (token ? QStringLiteral("[redacted]") : QStringLiteral("null")) + QStringLiteral(", email: ")
           + textOrNull(email) + QStringLiteral(", name: ") + textOrNull(name) + QStringLiteral(", slug: ")
           + textOrNull(slug) + QStringLiteral(", error: ") + textOrNull(error) + QStringLiteral(", message: ")
           + textOrNull(message) + QLatin1Char(')');
}

QVariantMap AuthState::toMap() const
{
    return QVariantMap{
        {QStringLiteral("isAuthenticated"), isAuthenticated},
        {QStringLiteral("isLoading"), isLoading},
        {QStringLiteral("authFlow"), authFlowName(authFlow)},
        {QStringLiteral("email"), variantOf(email)},
        {QStringLiteral("name"), variantOf(name)},
        {QStringLiteral("slug"), variantOf(slug)},
        {QStringLiteral("error"), variantOf(error)},
        {QStringLiteral("message"), variantOf(message)},
    };
}

} // namespace account
