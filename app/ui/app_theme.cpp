/*
 * Works out contrast-aware colours and keeps the dark flag in step with the chosen mode and the
 * platform's brightness. Both sources lead to refresh(), which recomputes the flag from scratch,
 * and the palette getters pick their shade by it. contentOn() and readableText() choose colours by
 * comparing contrast ratios.
 */
#include "app/ui/app_theme.h"

#include "app/core/state_graph.h"
#include "app/ui/platform_brightness.h"
#include "app/ui/qml_graph.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The relative luminance of WCAG 2.1: each sRGB channel made linear, then weighted.
double relativeLuminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

double AppTheme::contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The larger luminance goes on top, so argument order does not matter; white against black
    // gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor AppTheme::readableText(const QColor &accent) const
{
    constexpr double kTextContrast = 4.5;
    constexpr int kSteps = 20;
    // Step 0 is the accent itself, so one that already reads well keeps its shade. Each further
    // step mixes in 5% more text colour, up to 95%; after that the plain text colour is returned.
    for (int step = 0; step < kSteps; ++step) {
        const QColor candidate = blend(textPrimary(), accent, static_cast<double>(step) / kSteps);
        if (contrastRatio(candidate, surface()) >= kTextContrast) {
            return candidate;
        }
    }
    return textPrimary();
}

QColor AppTheme::blend(const QColor &top, const QColor &bottom, double opacity)
{
    // At opacity 0.12, red 65 over red 255 gives 7.8 + 224.4, about 232. Alpha is not carried
    // over.
    const auto mix = [opacity](double a, double b) { return a * opacity + b * (1.0 - opacity); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                            static_cast<float>(mix(top.greenF(), bottom.greenF())),
                            static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

QColor AppTheme::contentOn(const QColor &fill)
{
    const QColor white(Qt::white);
    return contrastRatio(ink(), fill) >= contrastRatio(white, fill) ? ink() : white;
}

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
    // The theme keeps a reference to the brightness object, so that is made first and then
    // parented to the theme, to be deleted with it.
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
    // Going from System to Dark on a dark platform changes nothing visible, so no bindings are
    // re-evaluated.
    if (dark != m_dark) {
        m_dark = dark;
        emit darkChanged();
    }
}

} // namespace ui
