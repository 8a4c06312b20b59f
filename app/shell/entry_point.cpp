#include "app/core/app_config.h"
#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/shell/application.h"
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
    core::PlainHttp configPlainHttp = core::PlainHttp::LoopbackOnly;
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
        } else if (arguments[i] == QLatin1String(core::kAllowInsecureConfigOption)) {
            options.configPlainHttp = core::PlainHttp::AnyHost;
        }
    }
    return options;
}

// Ends the process with status 1 after saying why. The entry point runs before the host's event
// loop, where QCoreApplication::exit() is ignored, so the exit is queued: it takes effect as soon
// as the loop runs, or at once when it already does.
void reportFatal(const QString &reason)
{
    const QByteArray text = reason.toUtf8();
    std::fprintf(stderr, "Zembrel VPN could not start: %s\n", text.constData());
    std::fflush(stderr);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void reportStartFailure(const QString &reason)
{
    logSink(QStringLiteral("Start-up failed: ") + reason);
    reportFatal(reason);
}

QCoro::Task<> startApplication(QPointer<shell::Application> application)
{
    try {
        co_await application->start();
    } catch (const std::exception &error) {
        reportStartFailure(core::loggableErrorText(error));
    }
}

} // namespace

extern "C" Q_DECL_EXPORT void zembrel_app_main(engine::HostContext *host)
{
    const EntryOptions options = parseArguments(host->arguments);
    core::AppConfig config = core::AppConfig::productionDefaults();
    if (!options.configFile.isEmpty()) {
        if (const auto problem = config.applyOverridesFromFile(options.configFile, options.configPlainHttp)) {
            reportFatal(*problem);
            return;
        }
    }
    // Diagnostic lines go nowhere unless a developer asked for them.
    setLogSink(options.log ? stderrLogSink() : discardingLogSink());
    // The bundled fonts are registered as start-up begins, while the first QML loads.
    shell::prepareQml(*host->qmlEngine);

    auto *application =
        new shell::Application(*host, std::move(config), shell::defaultStartupSteps(), host->moduleLifetime);
    QObject::connect(application, &shell::Application::startFailed, application, &reportStartFailure);
    core::startDetached(startApplication(QPointer<shell::Application>(application)), QStringLiteral("Start-up failed"));
}
