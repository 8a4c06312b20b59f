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
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY darkChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY darkChanged)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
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
    [[nodiscard]] QColor surface() const { return m_dark ? QColor(17, 27, 42) : QColor(Qt::white); }
    [[nodiscard]] QColor surfaceVariant() const { return m_dark ? QColor(28, 40, 58) : QColor(243, 246, 248); }
    [[nodiscard]] QColor outline() const { return m_dark ? QColor(44, 58, 78) : QColor(222, 228, 233); }
    [[nodiscard]] QColor textPrimary() const { return m_dark ? QColor(236, 241, 245) : QColor(20, 30, 42); }
    [[nodiscard]] QColor textSecondary() const { return m_dark ? QColor(150, 164, 180) : QColor(98, 112, 128); }
    [[nodiscard]] static QColor error() { return QColor(0xF4, 0x43, 0x36); }
    [[nodiscard]] static QColor success() { return QColor(0x41, 0xA4, 0x9A); }
    [[nodiscard]] static QColor onPrimary() { return QColor(Qt::white); }

signals:
    void darkChanged();

private:
    void refresh();

    AppThemeMode &m_mode;
    PlatformBrightness &m_platform;
    bool m_dark = false;
};

} // namespace ui
