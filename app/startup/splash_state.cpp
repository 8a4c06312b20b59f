#include "app/startup/splash_state.h"

namespace startup {

namespace {
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString optionalText(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }
} // namespace

QString SplashState::toString() const
{
    // The token is a secret: its presence is worth logging, its value never.
    const QString tokenText = token ? QStringLiteral("<hidden>") : QStringLiteral("null");
    return QStringLiteral("SplashState(isLoading: %1, isAuthenticated: %2, hasInternet: %3, token: %4, email: %5, "
                          "isSocial: %6, error: %7)")
        .arg(boolText(isLoading), boolText(isAuthenticated), boolText(hasInternet), tokenText, optionalText(email),
             boolText(isSocial), optionalText(error));
}

} // namespace startup
