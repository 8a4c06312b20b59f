#pragma once

#include "app/core/app_config.h"

#include <QString>
#include <QUrl>

namespace testsupport {

struct TestSettings {
    QString dataDir{};     // empty: the per-user folders, as in production
    QUrl backendBaseUrl{}; // empty: the production backend
};

// Makes the process's settings the production defaults with the test's own profile folder
// and local backend put in.
inline void useTestSettings(const TestSettings &settings)
{
    core::AppConfig config = core::AppConfig::productionDefaults();
    config.dataDir = settings.dataDir;
    if (!settings.backendBaseUrl.isEmpty()) {
        config.backendBaseUrl = settings.backendBaseUrl;
    }
    core::AppConfig::setCurrent(config);
}

} // namespace testsupport
