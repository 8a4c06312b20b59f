#pragma once

#include <QString>
#include <QUrl>

// The screens the navigator can show, by route name. A route's arguments become the initial
// properties of its screen, so argument keys are property names of that screen.
namespace ui::routes {

inline constexpr const char *kSplash = "splash";
inline constexpr const char *kConsent = "consent";
inline constexpr const char *kSignIn = "signIn";
inline constexpr const char *kSignUp = "signUp";
inline constexpr const char *kResetPassword = "resetPassword";
inline constexpr const char *kMain = "main";
inline constexpr const char *kUpdate = "update";
inline constexpr const char *kFeedback = "feedback";

// Argument of the account screens that exist in two layouts: true for the one centred column,
// false (or absent) for the wide two-column layout.
inline constexpr const char *kCompactArgument = "compact";

// The QML file that draws `route`, or an empty URL for a route this build has no screen for.
[[nodiscard]] QUrl screenUrl(const QString &route);

} // namespace ui::routes
