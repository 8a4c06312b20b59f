#include "app/shell/app_config.h"
#include "app/shell/application.h"
#include "app/shell/log_sink.h"
#include "app/shell/startup_steps.h"
#include "app/shell/ui_setup.h"
#include "engine/host_context.h"

#include <QCoreApplication>
#include <QPointer>
#include <cstdio>

namespace {

struct EntryOptions {
    bool log = false;
    QString configFile;
};

EntryOptions parseArguments(const QStringList &arguments)
{
    EntryOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--log")) {
            options.log = true;
        } else if (arguments[i] == QLatin1String("--config") && i + 1 < arguments.size()) {
            options.configFile = arguments[++i];
        } else if (arguments[i].startsWith(QLatin1String("--config="))) {
            options.configFile = arguments[i].mid(int(qstrlen("--config=")));
        }
    }
    return options;
}

void reportFatal(const QString &reason)
{
    const QByteArray text = reason.toUtf8();
    std::fprintf(stderr, "Zembrel VPN could not start: %s\n", text.constData());
    QCoreApplication::exit(1);
}

QCoro::Task<> startApplication(QPointer<shell::Application> application)
{
    try {
        co_await application->start();
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Start-up failed: %1").arg(QString::fromUtf8(error.what())));
        reportFatal(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> closeWindowAndQuit(QPointer<shell::Application> application)
{
    try {
        co_await application->windowManager().destroy();
    } catch (const std::exception &) {
        QCoreApplication::quit();
    }
}

} // namespace

extern "C" Q_DECL_EXPORT void zembrel_app_main(engine::HostContext *host)
{
    const EntryOptions options = parseArguments(host->arguments);
    if (!options.configFile.isEmpty()) {
        shell::AppConfig config = shell::AppConfig::current();
        if (const auto problem = config.applyOverridesFromFile(options.configFile)) {
            reportFatal(*problem);
            return;
        }
        shell::AppConfig::setCurrent(config);
    }
    // Diagnostic lines go nowhere unless a developer asked for them.
    setLogSink(options.log ? stderrLogSink() : discardingLogSink());
    shell::prepareUi(*host->qmlEngine);

    auto *application = new shell::Application(*host, shell::defaultStartupSteps(), host->moduleLifetime);
    // Until the tray keeps the client alive, closing the window ends the program.
    QObject::connect(application, &shell::Application::closeRequested, application,
                     [application] { closeWindowAndQuit(QPointer<shell::Application>(application)); });
    startApplication(QPointer<shell::Application>(application));
}
