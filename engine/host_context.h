#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QQmlEngine;
class QQuickWindow;

namespace engine {

class PluginRegistry;

// Everything the runner hands to the application module's entry point.
struct HostContext {
    QStringList arguments; // command-line arguments after the program path, UTF-8
    QString dataDir;       // the "data" folder next to the executable
    QString assetsDir;     // the engine's assets folder inside it
    QQuickWindow *window = nullptr;
    QQmlEngine *qmlEngine = nullptr;
    PluginRegistry *plugins = nullptr;
    // Parent for everything the module creates: the runner deletes it first on the way out,
    // while the QML engine and the window still exist.
    QObject *moduleLifetime = nullptr;
    // The profile's control socket, where a second start and zembrelvpn-cli reach this client:
    // its address ("" when this start could not take it), and on Linux the socket the runner
    // already bound and listens on (-1 where the module listens by address itself).
    QString controlAddress;
    qintptr controlSocket = -1;
};

// The module's entry point, exported by app.so under this name.
using AppEntryPoint = void (*)(HostContext *context);
inline constexpr const char *kAppEntryPointSymbol = "zembrel_app_main";

} // namespace engine
