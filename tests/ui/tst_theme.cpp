/*
 * Checks how the theme picks light or dark and whether its colours can be read. Stored text
 * becomes a ThemeMode, and AppTheme combines that mode with the platform's brightness to choose
 * its colours. The colour pairs used on the screens are then measured in both themes, while
 * separate tests pin the contrast, ink and blend arithmetic. The application palette stands in for
 * the desktop setting and is shared by the whole process, so it is set before the brightness
 * object is built and reset after each test.
 */
#include "app/account/password_strength.h"
#include "app/ui/app_theme.h"
#include "app/ui/platform_brightness.h"
#include "app/ui/theme_mode.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

using ui::ThemeMode;

namespace {

// The minimum contrast ratios of WCAG level AA. A ratio exactly at the limit passes.
constexpr double kText = 4.5;     // body text
constexpr double kBoundary = 3.0; // large text, icons and the edges of controls

// What lies on what on the screens, by name, in one theme.
struct ColourPair {
    // Becomes part of the row's tag, so it should be unique within the list for a failure to point
    // to one pair.
    const char *what;
    QColor foreground;
    QColor background;
    double least;
};

// Lists the pairs in the theme's current mode. Colours are copied as values, so the list stays
// usable after the theme is gone, but it does not follow a later mode change.
QList<ColourPair> pairsOf(const ui::AppTheme &t)
{
    const QColor idlePower = t.surfaceVariant();
    // A new combination on a screen needs a row here to be measured. The three strength labels use
    // passwords of 3, 7 and 12 characters to get their colours, and pass them through readableText
    // first. The idle power icon mirrors a choice by theme: brand colour in dark, secondary text
    // in light.
    return {
        {"text on page", t.textPrimary(), t.pageBackground(), kText},
        {"text on card", t.textPrimary(), t.surface(), kText},
        {"text in field", t.textPrimary(), t.surfaceVariant(), kText},
        {"text on selected row", t.textPrimary(), t.primaryTint(), kText},
        {"hint on page", t.textSecondary(), t.pageBackground(), kText},
        {"hint on card", t.textSecondary(), t.surface(), kText},
        {"placeholder in field", t.textSecondary(), t.surfaceVariant(), kText},
        {"hint on fastest card", t.textSecondary(), t.primaryTint(), kText},
        {"brand text on page", t.primaryText(), t.pageBackground(), kText},
        {"brand text on card", t.primaryText(), t.surface(), kText},
        {"brand text on selected row", t.primaryText(), t.primaryTint(), kText},
        {"button text on primary", ui::AppTheme::onPrimary(), ui::AppTheme::primary(), kText},
        {"button text on error fill", ui::AppTheme::contentOn(t.error()), t.error(), kText},
        {"error text on page", t.error(), t.pageBackground(), kText},
        {"error text on card", t.error(), t.surface(), kText},
        {"success text on page", t.success(), t.pageBackground(), kText},
        {"weak strength label", t.readableText(account::passwordStrength(QStringLiteral("abc")).color), t.surface(),
         kText},
        {"medium strength label", t.readableText(account::passwordStrength(QStringLiteral("abcdefg")).color),
         t.surface(), kText},
        {"strong strength label", t.readableText(account::passwordStrength(QStringLiteral("abcdefghijkl")).color),
         t.surface(), kText},
        {"control edge on page", t.outline(), t.pageBackground(), kBoundary},
        {"switch track off on card", t.outline(), t.surface(), kBoundary},
        {"field edge against its fill", t.outline(), t.surfaceVariant(), kBoundary},
        {"idle power icon", t.isDark() ? ui::AppTheme::primary() : t.textSecondary(), idlePower, kBoundary},
        {"focus ring on page", t.primaryText(), t.pageBackground(), kBoundary},
    };
}

// Sets window and text together, so the palette reads as dark both by its window (30) and by
// window against text (30 under 240). The light one is the reverse, 245 over 20.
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
    // Runs after every data row as well as every plain test, so a dark palette does not leak into
    // the next one.
    void cleanup() { QGuiApplication::setPalette(paletteWith(false)); }

    void storedTextMapsExactly_data()
    {
        // An optional column keeps "nothing stored" apart from "an empty text stored"; both must
        // end as System.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("dark") << std::optional<QString>(QStringLiteral("dark")) << ThemeMode::Dark;
        QTest::newRow("light") << std::optional<QString>(QStringLiteral("light")) << ThemeMode::Light;
        QTest::newRow("system") << std::optional<QString>(QStringLiteral("system")) << ThemeMode::System;
        // Matching is exact. Another case or a leading blank is not corrected but treated as
        // unknown, which means System.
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

    // The explicit modes are paired with the opposite desktop, where following the platform by
    // mistake would show. System is tried with both.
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
        // The theme is built from these two objects, so they are declared first and outlive it.
        ui::AppThemeMode themeMode(mode);
        ui::PlatformBrightness brightness;
        ui::AppTheme theme(themeMode, brightness);
        QCOMPARE(theme.isDark(), dark);
        QCOMPARE(theme.pageBackground(), dark ? QColor(7, 15, 27) : QColor(Qt::white));
        // The brand colour is static and must be the same whichever theme is active.
        QCOMPARE(ui::AppTheme::primary(), QColor(65, 164, 154));
    }

    void contrastMeetsWcagAaInBothThemes_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("least");
        ui::PlatformBrightness brightness;
        // Both modes are explicit, so the result does not depend on the desktop palette at the
        // time the rows are built.
        for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            ui::AppThemeMode themeMode(mode);
            const ui::AppTheme theme(themeMode, brightness);
            for (const ColourPair &pair : pairsOf(theme)) {
                // The theme name goes into the tag, as in "dark, text on page", because each pair
                // occurs once per theme.
                QTest::addRow("%s, %s", mode == ThemeMode::Dark ? "dark" : "light", pair.what)
                    << pair.foreground << pair.background << pair.least;
            }
        }
    }

    void contrastMeetsWcagAaInBothThemes()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(double, least);
        const double ratio = ui::AppTheme::contrastRatio(foreground, background);
        // The comparison uses the full ratio, while the message rounds to two places: 4.496 fails
        // against 4.5 although it prints as 4.50.
        QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1 on %2 is %3:1, below %4:1")
                                                .arg(foreground.name(), background.name())
                                                .arg(ratio, 0, 'f', 2)
                                                .arg(least)));
    }

    // The ratio itself against values worked out by hand from the WCAG formula.
    void contrastRatioFollowsTheWcagFormula_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The formula is (lighter + 0.05) / (darker + 0.05) on relative luminance, so black on
        // white gives 1.05 / 0.05 = 21, the highest possible ratio.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(65, 164, 154) << QColor(65, 164, 154) << 1.0;
        // Teal has a luminance of about 0.300, so white gives 1.05 / 0.350, just under the 3.0
        // limit. White is therefore too weak on the brand colour even for large text.
        QTest::newRow("white on brand teal") << QColor(Qt::white) << QColor(65, 164, 154) << 2.999;
        QTest::newRow("order does not matter") << QColor(65, 164, 154) << QColor(Qt::white) << 2.999;
        // Close to the body text limit: grey 118 passes 4.5, whereas 119 would give about 4.48.
        QTest::newRow("mid grey on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.542;
    }

    void contrastRatioFollowsTheWcagFormula()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected values are rounded to three places, so a small tolerance is needed. The
        // message prints four to show how far off a result is.
        QVERIFY2(qAbs(ui::AppTheme::contrastRatio(a, b) - ratio) < 0.002,
                 qPrintable(QString::number(ui::AppTheme::contrastRatio(a, b), 'f', 4)));
    }

    void contentOnAFillIsWhicheverStandsOutMore_data()
    {
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("content");
        // Dark ink reaches about 6.4 on teal against 3.0 for white.
        QTest::newRow("brand teal takes the dark ink") << QColor(65, 164, 154) << QColor(7, 15, 27);
        // Here the order flips: white gives about 4.98 and the dark ink about 3.86. On the lighter
        // red below, the ink wins again with about 7.1 to 2.7.
        QTest::newRow("deep red takes white") << QColor(211, 47, 47) << QColor(Qt::white);
        QTest::newRow("light red takes the dark ink") << QColor(255, 112, 102) << QColor(7, 15, 27);
        QTest::newRow("the dark page takes white") << QColor(7, 15, 27) << QColor(Qt::white);
    }

    void contentOnAFillIsWhicheverStandsOutMore()
    {
        QFETCH(QColor, fill);
        QFETCH(QColor, content);
        QCOMPARE(ui::AppTheme::contentOn(fill), content);
    }

    void blendLaysOneColourOverAnother()
    {
        // The last argument is the share of the first colour: 0 leaves the second untouched and 1
        // covers it completely.
        QCOMPARE(ui::AppTheme::blend(QColor(Qt::black), QColor(Qt::white), 0.0), QColor(Qt::white));
        QCOMPARE(ui::AppTheme::blend(QColor(Qt::black), QColor(Qt::white), 1.0), QColor(Qt::black));
        // Channels are mixed linearly on their stored values: red is 200 × 0.5 + 0 × 0.5 = 100,
        // and blue mirrors it.
        const QColor half = ui::AppTheme::blend(QColor(200, 100, 0), QColor(0, 100, 200), 0.5);
        QCOMPARE(half, QColor(100, 100, 100));
    }

    void systemModeChangesWithThePlatformWhileRunning()
    {
        QGuiApplication::setPalette(paletteWith(false));
        ui::AppThemeMode themeMode(ThemeMode::System);
        ui::PlatformBrightness brightness;
        ui::AppTheme theme(themeMode, brightness);
        // Attached after construction, so it counts later changes and not the initial state.
        QSignalSpy spy(&theme, &ui::AppTheme::darkChanged);
        QVERIFY(!theme.isDark());

        QGuiApplication::setPalette(paletteWith(true));
        // The palette change reaches the theme through the event loop, so this waits. Setting the
        // mode acts at once and is checked directly.
        QTRY_VERIFY(theme.isDark());
        themeMode.set(ThemeMode::Light); // the user's choice wins over the desktop
        QVERIFY(!theme.isDark());
        // One signal for light to dark and one for dark to light. A repeated signal without a real
        // change would raise the count and fail.
        QCOMPARE(spy.count(), 2);
    }
};

// The palette belongs to QGuiApplication, so this test needs a GUI application even though it
// opens no window.
QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
