#pragma once

#include "engine/plugin_registry.h"

#include <QUrl>

#include <functional>

namespace plugins {

// Hands a URL to the system (QDesktopServices by default; tests pass their own).
using UrlOpener = std::function<bool(const QUrl &url)>;

// Only absolute web and mail links are opened; anything else (files, custom schemes, text
// that is no URL) is refused, so a backend-sent link can never start a local program.
[[nodiscard]] bool isLaunchableUrl(const QUrl &url);

void registerUrlLauncherPlugin(engine::PluginRegistrar &registrar, UrlOpener opener = {});

} // namespace plugins
