#include "app/ui/app_theme.h"

#include "app/core/state_graph.h"
#include "app/ui/platform_brightness.h"
#include "app/ui/qml_graph.h"

#include <QQmlEngine>

namespace ui {

AppTheme::AppTheme(AppThemeMode &mode, PlatformBrightness &platform, QObject *parent)
    : QObject(parent), m_mode(mode), m_platform(platform)
{
    mode.state().listen(this, [this](ThemeMode, ThemeMode) { refresh(); });
    connect(&platform, &PlatformBrightness::changed, this, &AppTheme::refresh);
    const ThemeMode initial = mode.value();
    m_dark = initial == ThemeMode::Dark || (initial == ThemeMode::System && platform.isDark());
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    auto *brightness = new PlatformBrightness();
    auto *theme = new AppTheme(QmlGraph::graph().read<AppThemeMode>(), *brightness);
    brightness->setParent(theme);
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::JavaScriptOwnership);
    return theme;
}

void AppTheme::refresh()
{
    const ThemeMode mode = m_mode.value();
    const bool dark = mode == ThemeMode::Dark || (mode == ThemeMode::System && m_platform.isDark());
    if (dark != m_dark) {
        m_dark = dark;
        emit darkChanged();
    }
}

} // namespace ui
