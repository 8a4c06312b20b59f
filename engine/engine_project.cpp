/*
 * Derives the engine's paths from the executable's folder alone, without checking that they exist.
 */
#include "engine/engine_project.h"

#include <QDir>

namespace engine {

EngineProject EngineProject::forExecutableDir(const QString &executableDir)
{
    const QDir data(QDir(executableDir).filePath(QLatin1String(kDataFolderName)));
    // For "/opt/app", dataDir is "/opt/app/data" and modulePath "/opt/app/data/app.so".
    return EngineProject{
        .dataDir = data.path(),
        .assetsDir = data.filePath(QLatin1String(kAssetsFolderName)),
        .icuDataPath = data.filePath(QLatin1String(kIcuDataFileName)),
        .modulePath = data.filePath(QLatin1String(kModuleFileName)),
    };
}

} // namespace engine
