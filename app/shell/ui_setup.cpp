#include "app/shell/ui_setup.h"

#include "app/core/log_sink.h"
#include "app/servers/network_image_provider.h"

#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>

namespace shell {

void prepareUi(QQmlEngine &engine)
{
    // The style can be chosen only before the first Qt Quick Controls import; a second engine
    // in the same process keeps it.
    if (QQuickStyle::name() != QLatin1String("Material")) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    servers::installNetworkImages(engine);

    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList(QDir::Files)) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0) {
            logSink(QStringLiteral("Font %1 could not be loaded").arg(file));
        }
    }
}

} // namespace shell
