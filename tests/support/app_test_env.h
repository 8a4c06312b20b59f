#pragma once

#include "app/core/state_graph.h"
#include "app/storage/secure_storage_service.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"
#include "plugins/device_info/device_info_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "support/backend_fixture.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// The running app as the service tests need it: an encrypted store and device information in a
// folder of the test's own, the local backend, and a fresh state graph that carries them and the
// settings. One per test function; the profile folder (and so the
// preferences file, which the process opens once) lives as long as the test executable.
class AppTestEnv final {
public:
    explicit AppTestEnv(const QString &profileDir)
    {
        auto secureStorage = m_plugins.registrarFor(QLatin1String(engine::channels::kSecureStorage));
        plugins::registerSecureStoragePlugin(secureStorage,
                                             {.directory = profileDir, .keySource = plugins::StoreKeySource::KeyFile});
        auto deviceInfo = m_plugins.registrarFor(QLatin1String(engine::channels::kDeviceInfo));
        plugins::registerDeviceInfoPlugin(deviceInfo);
        m_graph = std::make_unique<core::StateGraph>(
            useTestSettings({.dataDir = profileDir, .backendBaseUrl = m_backend.baseUrl()}), &m_plugins);
    }
    ~AppTestEnv() { m_graph.reset(); }
    Q_DISABLE_COPY_MOVE(AppTestEnv)

    [[nodiscard]] BackendFixture &backend() { return m_backend; }
    [[nodiscard]] devbackend::Server &server() { return m_backend.server(); }
    [[nodiscard]] core::StateGraph &graph() { return *m_graph; }
    [[nodiscard]] engine::PluginRegistry &plugins() { return m_plugins; }
    [[nodiscard]] storage::SecureStorageService secureStorage() const
    {
        return storage::SecureStorageService(*m_graph);
    }

private:
    engine::PluginRegistry m_plugins;
    BackendFixture m_backend;
    std::unique_ptr<core::StateGraph> m_graph;
};

} // namespace testsupport
