#pragma once

#include <QString>

namespace engine {

// Where the engine finds the application module and its assets, relative to the executable.
struct EngineProject {
    QString dataDir;
    QString assetsDir;
    QString icuDataPath;
    QString modulePath;

    [[nodiscard]] static EngineProject forExecutableDir(const QString &executableDir);
};

inline constexpr const char *kDataFolderName = "data";
inline constexpr const char *kAssetsFolderName = "app_assets";
inline constexpr const char *kIcuDataFileName = "icudtl.dat";
inline constexpr const char *kModuleFileName = "app.so";

} // namespace engine
