/*
 * Sends both operations through ask, which calls the URL launcher channel and turns its reply into
 * a bool.
 */
#include "app/ui/url_launcher.h"

#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/channels/url_launcher_channel.h"
#include "engine/plugin_registry.h"

namespace ui {

namespace {
QVariantMap urlArgument(const QUrl &url)
{
    return {{engine::channels::url_launcher::kUrlKey, url.toString(QUrl::FullyEncoded)}};
}
} // namespace

UrlLauncher::UrlLauncher(core::StateGraph &graph)
    : UrlLauncher(graph.plugins().channel(QLatin1String(engine::channels::kUrlLauncher)))
{
}

UrlLauncher::UrlLauncher(engine::Channel *channel, QObject *parent) : QObject(parent), m_channel(channel) {}

QCoro::Task<bool> UrlLauncher::canLaunch(QUrl url)
{
    return ask(m_channel, engine::channels::url_launcher::kCanLaunch, std::move(url));
}

QCoro::Task<bool> UrlLauncher::launch(QUrl url)
{
    return ask(m_channel, engine::channels::url_launcher::kLaunch, std::move(url));
}

// A static member with parameters by value: the coroutine's frame owns them and uses nothing of
// the launcher, which may be destroyed while an answer is pending. The QPointer turns null if the
// channel goes first.
QCoro::Task<bool> UrlLauncher::ask(QPointer<engine::Channel> channel, QString operation, QUrl url)
{
    const QVariantMap arguments = urlArgument(url);
    // The await sits inside the try as well, so a failure that arrives with the answer also ends
    // as false.
    try {
        auto answer = engine::invokeChannel(channel, QStringLiteral("the URL launcher"), operation, arguments);
        co_return (co_await std::move(answer)).toBool();
    } catch (...) {
        logSink(QStringLiteral("URL launcher failed: ") + core::loggableErrorText(std::current_exception()));
        co_return false;
    }
}

} // namespace ui
