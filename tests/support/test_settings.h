#pragma once

#include "app/core/app_config.h"
#include "app/storage/preferences_file.h"

#include <QString>
#include <QUrl>

namespace testsupport {

struct TestSettings {
    QString dataDir{};     // empty: the per-user folders, as in production
    QUrl backendBaseUrl{}; // empty: the production backend
};

// The production settings with the test's own profile folder and local backend put in, for the
// test's graph. The process's preferences file moves into that folder, as the program's does.
[[nodiscard]] inline core::AppConfig useTestSettings(const TestSettings &settings)
{
    core::AppConfig config = core::AppConfig::productionDefaults();
    config.dataDir = settings.dataDir;
    if (!settings.backendBaseUrl.isEmpty()) {
        config.backendBaseUrl = settings.backendBaseUrl;
    }
    storage::preferences_file::useFolder(settings.dataDir);
    return config;
}

} // namespace testsupport
