/*
 * Builds the main window, the QML engine and the plug-in registry, then loads the application
 * module and hands it pointers to all three. create() sets them up in the order they depend on
 * each other, and startModule() does the loading and the hand-over. Ownership stays with
 * RunnerHost throughout; the module only borrows the objects.
 */
#include "runner/runner_host.h"

#include "engine/plugin_registry.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdio>

namespace runner {

namespace {
void reportToStandardError(const QString &message)
{
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
}
} // namespace

RunnerHost::RunnerHost(engine::EngineProject project, QStringList arguments, PluginOptions options,
                       QString controlAddress, qintptr controlSocket)
    : m_project(std::move(project)),
      m_arguments(std::move(arguments)),
      m_options(std::move(options)),
      m_controlAddress(std::move(controlAddress)),
      m_controlSocket(controlSocket)
{
}

RunnerHost::~RunnerHost()
{
    // The module goes first, then the engine, and the window last.
    m_moduleLifetime.reset();
    m_engine.reset();
    m_plugins.reset();
    m_window.reset();
}

bool RunnerHost::create(const QString &title, QPoint origin, QSize size)
{
    // On a repeated call, whatever was built on the old window has to go first, because the
    // assignment below destroys that window.
    m_moduleLifetime.reset();
    m_engine.reset();
    m_plugins.reset();
    m_window = std::make_unique<QQuickWindow>();
    m_window->setTitle(title);
    m_window->setGeometry(QRect(origin, size));
    // Rendering errors arrive by signal, possibly after create() has returned true, so the handler
    // ends the event loop with exit code 1. With a slot connected, Qt leaves the reaction to it
    // instead of aborting.
    QObject::connect(m_window.get(), &QQuickWindow::sceneGraphError, m_window.get(),
                     [](QQuickWindow::SceneGraphError, const QString &message) {
                         reportToStandardError(QStringLiteral("Failed to create view controller."));
                         reportToStandardError(message);
                         QCoreApplication::exit(1);
                     });

    m_engine = std::make_unique<QQmlEngine>();
    m_plugins = std::make_unique<engine::PluginRegistry>(m_window.get());
    // The registry is filled before startModule(), because the entry point receives it and may use
    // it at once.
    registerPlugins(*m_plugins, m_options);

    if (!startModule()) {
        return false;
    }
    // The first frame carries the module's first screen. Reading the icon loads the SVG image
    // plug-in, which that frame need not wait for.
    QObject::connect(
        m_window.get(), &QQuickWindow::frameSwapped, m_window.get(),
        [window = m_window.get()] { window->setIcon(QIcon(QLatin1String(kProductIcon))); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    m_window->show();
    return true;
}

bool RunnerHost::startModule()
{
    m_module.setFileName(m_project.modulePath);
    if (!m_module.load()) {
        reportToStandardError(QStringLiteral("Failed to create view controller."));
        reportToStandardError(QStringLiteral("The application module %1 could not be loaded: %2")
                                  .arg(m_project.modulePath, m_module.errorString()));
        return false;
    }
    // The symbol is found by name alone and the cast is unchecked, so the module's function must
    // have exactly the signature of engine::AppEntryPoint.
    const auto entryPoint = reinterpret_cast<engine::AppEntryPoint>(m_module.resolve(engine::kAppEntryPointSymbol));
    if (!entryPoint) {
        reportToStandardError(QStringLiteral("Failed to create view controller."));
        reportToStandardError(QStringLiteral("The application module %1 has no entry point").arg(m_project.modulePath));
        return false;
    }
    // Created before the call because the module is given its address; what the module parents to
    // it ends at the first step of teardown.
    m_moduleLifetime = std::make_unique<QObject>();
    engine::HostContext context{
        .arguments = m_arguments,
        .dataDir = m_project.dataDir,
        .assetsDir = m_project.assetsDir,
        .window = m_window.get(),
        .qmlEngine = m_engine.get(),
        .plugins = m_plugins.get(),
        .moduleLifetime = m_moduleLifetime.get(),
        .controlAddress = m_controlAddress,
        .controlSocket = m_controlSocket,
    };
    // The context is a local variable, so its address is valid only until the entry point returns.
    entryPoint(&context);
    return true;
}

} // namespace runner
