#include "app/shell/ui_setup.h"

#include "app/core/log_sink.h"
#include "app/servers/network_image_provider.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QResource>

namespace shell {

namespace {
void registerFonts()
{
    // Each new font tells every window to lay its text out again on its next frame. No text
    // exists yet, so that would only delay the first frame.
    const QSignalBlocker quietFontDatabase(QGuiApplication::instance());
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList(QDir::Files)) {
        // The fonts are stored uncompressed in the module, which stays loaded for the life of
        // the process: FreeType reads them where they lie instead of from a copy.
        const QResource font(fonts.filePath(file));
        const QByteArray bytes =
            font.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()), qsizetype(font.size()))
                : font.uncompressedData();
        if (QFontDatabase::addApplicationFontFromData(bytes) < 0) {
            logSink(QStringLiteral("Font %1 could not be loaded").arg(file));
        }
    }
}
} // namespace

void registerBundledFonts()
{
    static const bool registered = (registerFonts(), true);
    Q_UNUSED(registered);
}

void prepareQml(QQmlEngine &engine)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    servers::installNetworkImages(engine);
}

void prepareUi(QQmlEngine &engine)
{
    prepareQml(engine);
    registerBundledFonts();
}

} // namespace shell
