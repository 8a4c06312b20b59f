/*
 * Declares a QML singleton that reduces the theme mode and the platform's brightness to one dark
 * flag and derives the page background from it. Both of these properties notify through
 * darkChanged, so one signal updates their bindings; the brand colour and the font names are
 * constant.
 */
#pragma once

#include "app/shell/theme_mode.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace shell {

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
public:
    AppTheme(AppThemeMode &mode, PlatformBrightness &platform, QObject *parent = nullptr);

    // The constructor needs two references, so the QML engine cannot build the singleton itself
    // and calls this factory.
    static AppTheme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    [[nodiscard]] bool isDark() const { return m_dark; }
    [[nodiscard]] static QColor primary() { return QColor(65, 164, 154); }
    [[nodiscard]] QColor pageBackground() const { return m_dark ? QColor(7, 15, 27) : QColor(Qt::white); }
    [[nodiscard]] static QString fontFamily() { return QStringLiteral("Nunito"); }
    [[nodiscard]] static QString iconFontFamily() { return QStringLiteral("Material Icons Round"); }

signals:
    void darkChanged();

private:
    void refresh();

    // Held by reference, so both sources must outlive the theme.
    AppThemeMode &m_mode;
    PlatformBrightness &m_platform;
    bool m_dark = false;
};

} // namespace shell
