/*
 * Looks a route up in a fixed table and answers with the URL of its screen file.
 */
#include "app/ui/routes.h"

#include <QFile>

#include <array>
#include <utility>

namespace ui::routes {

namespace {
// Every screen file sits flat in the module's resource folder.
constexpr const char *kModuleFolder = ":/qt/qml/Zembrel/App/";

constexpr std::array<std::pair<const char *, const char *>, 8> kScreenFiles{{
    {kSplash, "SplashScreen.qml"},
    {kConsent, "ConsentScreen.qml"},
    {kSignIn, "SignInScreen.qml"},
    {kSignUp, "SignUpScreen.qml"},
    {kResetPassword, "ResetPasswordScreen.qml"},
    {kMain, "MainWindow.qml"},
    {kUpdate, "UpdateScreen.qml"},
    {kFeedback, "FeedbackScreen.qml"},
}};
} // namespace

QUrl screenUrl(const QString &route)
{
    for (const auto &[name, file] : kScreenFiles) {
        if (route == QLatin1String(name)) {
            const QString path = QLatin1String(kModuleFolder) + QLatin1String(file);
            // QFile wants the resource path as ":/qt/...", a URL wants a scheme, so "qrc" goes in
            // front: "qrc:/qt/...". A listed file missing from the resources gives an empty URL,
            // like an unknown route.
            return QFile::exists(path) ? QUrl(QStringLiteral("qrc") + path) : QUrl();
        }
    }
    return {};
}

} // namespace ui::routes
