#pragma once

#include "app/ui/theme_mode.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace ui {

class PlatformBrightness;

// The theme the screens bind to: dark or light from appThemeMode and, in system mode, the
// platform's brightness, plus the brand values both themes share.
class AppTheme final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_DISABLE_COPY_MOVE(AppTheme)
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY darkChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QString outlinedIconFontFamily READ outlinedIconFontFamily CONSTANT)
    Q_PROPERTY(QColor surface READ surface NOTIFY darkChanged)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY darkChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY darkChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY darkChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY darkChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY darkChanged)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY darkChanged)
    Q_PROPERTY(QColor primaryTint READ primaryTint NOTIFY darkChanged)
    Q_PROPERTY(QColor error READ error NOTIFY darkChanged)
    Q_PROPERTY(QColor success READ success NOTIFY darkChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
public:
    AppTheme(AppThemeMode &mode, PlatformBrightness &platform, QObject *parent = nullptr);

    static AppTheme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    [[nodiscard]] bool isDark() const { return m_dark; }
    [[nodiscard]] static QColor primary() { return QColor(65, 164, 154); }
    [[nodiscard]] QColor pageBackground() const { return m_dark ? QColor(7, 15, 27) : QColor(Qt::white); }
    [[nodiscard]] static QString fontFamily() { return QStringLiteral("Nunito"); }
    [[nodiscard]] static QString iconFontFamily() { return QStringLiteral("Material Icons Round"); }
    [[nodiscard]] static QString outlinedIconFontFamily() { return QStringLiteral("Material Icons Outlined"); }
    // Cards, fields and the side menu lie on `surface`; `surfaceVariant` fills inputs and tracks.
    [[nodiscard]] QColor surface() const { return pick(QColor(Qt::white), QColor(17, 27, 42)); }
    [[nodiscard]] QColor surfaceVariant() const { return pick(QColor(243, 246, 248), QColor(28, 40, 58)); }
    // Edges that tell a control apart from what it lies on (field borders, an "off" switch
    // track): at least 3:1 against the page, the surface and the inputs' fill.
    [[nodiscard]] QColor outline() const { return pick(QColor(120, 132, 145), QColor(110, 126, 146)); }
    // Dividers and card edges, which only group what the texts already say.
    [[nodiscard]] QColor outlineVariant() const { return pick(QColor(222, 228, 233), QColor(44, 58, 78)); }
    [[nodiscard]] QColor textPrimary() const { return pick(QColor(20, 30, 42), QColor(236, 241, 245)); }
    // Hints, captions and placeholders: still 4.5:1 on every background they lie on.
    [[nodiscard]] QColor textSecondary() const { return pick(QColor(98, 112, 128), QColor(150, 164, 180)); }
    // The brand teal where it is read as text or a thin mark: the light theme needs a deeper
    // shade, white against the brand teal is only 3:1.
    [[nodiscard]] QColor primaryText() const { return pick(QColor(0, 121, 111), primary()); }
    // The faint brand fill of a selected row or the fastest-location card, opaque so the
    // contrast of what lies on it is the one measured.
    [[nodiscard]] QColor primaryTint() const { return blend(primary(), pageBackground(), 0.12); }
    [[nodiscard]] QColor error() const { return pick(QColor(211, 47, 47), QColor(255, 112, 102)); }
    [[nodiscard]] QColor success() const { return primaryText(); }
    // Text and icons on a brand-teal fill.
    [[nodiscard]] static QColor onPrimary() { return ink(); }
    // Text and icons on any fill: the dark ink or white, whichever stands out more.
    Q_INVOKABLE QColor onColour(const QColor &fill) const { return contentOn(fill); }
    // `accent` as text on the page: moved towards the text colour just far enough to read at
    // 4.5:1 (a yellow "Medium Password" on white becomes a dark gold).
    Q_INVOKABLE QColor readableText(const QColor &accent) const;
    [[nodiscard]] static QColor contentOn(const QColor &fill);
    // The WCAG 2.1 contrast ratio of two opaque colours, from 1 to 21.
    [[nodiscard]] static double contrastRatio(const QColor &a, const QColor &b);
    // `top` laid over `bottom` at `opacity`.
    [[nodiscard]] static QColor blend(const QColor &top, const QColor &bottom, double opacity);

signals:
    void darkChanged();

private:
    void refresh();
    [[nodiscard]] QColor pick(const QColor &light, const QColor &dark) const { return m_dark ? dark : light; }
    [[nodiscard]] static QColor ink() { return QColor(7, 15, 27); }

    AppThemeMode &m_mode;
    PlatformBrightness &m_platform;
    bool m_dark = false;
};

} // namespace ui
