/*
 * Converts the appearance preference between its stored text and a mode; what preferenceTextOf
 * writes reads back as the same mode.
 */
#include "app/ui/theme_mode.h"

namespace ui {

ThemeMode themeModeFromPreference(const std::optional<QString> &stored)
{
    if (stored == QLatin1String("dark")) {
        return ThemeMode::Dark;
    }
    if (stored == QLatin1String("light")) {
        return ThemeMode::Light;
    }
    // "system" has no test of its own and lands here.
    return ThemeMode::System;
}

QString preferenceTextOf(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

} // namespace ui
