#include "app/ui/app_theme.h"
#include "app/ui/platform_brightness.h"
#include "app/ui/theme_mode.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

using ui::ThemeMode;

namespace {
QPalette paletteWith(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(245, 245, 245));
    palette.setColor(QPalette::WindowText, dark ? QColor(240, 240, 240) : QColor(20, 20, 20));
    return palette;
}
} // namespace

class ThemeTest final : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QGuiApplication::setPalette(paletteWith(false)); }

    void storedTextMapsExactly_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << std::optional<QString>(QStringLiteral("dark")) << ThemeMode::Dark;
        QTest::newRow("light") << std::optional<QString>(QStringLiteral("light")) << ThemeMode::Light;
        QTest::newRow("system") << std::optional<QString>(QStringLiteral("system")) << ThemeMode::System;
        QTest::newRow("upper-case DARK") << std::optional<QString>(QStringLiteral("DARK")) << ThemeMode::System;
        QTest::newRow("capitalised Light") << std::optional<QString>(QStringLiteral("Light")) << ThemeMode::System;
        QTest::newRow("padded") << std::optional<QString>(QStringLiteral(" dark")) << ThemeMode::System;
        QTest::newRow("empty") << std::optional<QString>(QString()) << ThemeMode::System;
        QTest::newRow("absent") << std::optional<QString>() << ThemeMode::System;
    }

    void storedTextMapsExactly()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(ThemeMode, mode);
        QCOMPARE(ui::themeModeFromPreference(stored), mode);
    }

    void darknessFollowsModeAndPlatform_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light on a dark desktop") << ThemeMode::Light << true << false;
        QTest::newRow("dark on a light desktop") << ThemeMode::Dark << false << true;
        QTest::newRow("system on a dark desktop") << ThemeMode::System << true << true;
        QTest::newRow("system on a light desktop") << ThemeMode::System << false << false;
    }

    void darknessFollowsModeAndPlatform()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(bool, platformDark);
        QFETCH(bool, dark);
        QGuiApplication::setPalette(paletteWith(platformDark));
        ui::AppThemeMode themeMode(mode);
        ui::PlatformBrightness brightness;
        ui::AppTheme theme(themeMode, brightness);
        QCOMPARE(theme.isDark(), dark);
        QCOMPARE(theme.pageBackground(), dark ? QColor(7, 15, 27) : QColor(Qt::white));
        QCOMPARE(ui::AppTheme::primary(), QColor(65, 164, 154));
    }

    void systemModeChangesWithThePlatformWhileRunning()
    {
        QGuiApplication::setPalette(paletteWith(false));
        ui::AppThemeMode themeMode(ThemeMode::System);
        ui::PlatformBrightness brightness;
        ui::AppTheme theme(themeMode, brightness);
        QSignalSpy spy(&theme, &ui::AppTheme::darkChanged);
        QVERIFY(!theme.isDark());

        QGuiApplication::setPalette(paletteWith(true));
        QTRY_VERIFY(theme.isDark());
        themeMode.set(ThemeMode::Light); // the user's choice wins over the desktop
        QVERIFY(!theme.isDark());
        QCOMPARE(spy.count(), 2);
    }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
