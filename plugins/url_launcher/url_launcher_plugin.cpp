/*
 * Answers URL launcher calls by parsing the text and testing it against a short list of schemes; a
 * launch hands the URL to the opener only when it passes, and the opener is the desktop's own
 * unless the caller supplies one.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/channels/url_launcher_channel.h"

#include <QDesktopServices>

namespace plugins {

namespace {

QCoro::Task<QVariant> answer(UrlOpener opener, QString operation, QVariantMap arguments)
{
    // Missing, empty or malformed text becomes an invalid URL, so both operations answer false
    // instead of failing.
    const QUrl url(arguments.value(engine::channels::url_launcher::kUrlKey).toString(), QUrl::StrictMode);
    if (operation == engine::channels::url_launcher::kCanLaunch) {
        co_return QVariant(isLaunchableUrl(url));
    }
    if (operation == engine::channels::url_launcher::kLaunch) {
        co_return QVariant(isLaunchableUrl(url) && opener(url));
    }
    throw engine::ChannelError(QStringLiteral("the URL launcher has no operation \"%1\"").arg(operation));
}

} // namespace

bool isLaunchableUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative()) {
        return false;
    }
    // QUrl lowercases the scheme, so "HTTPS" matches too. A mailto with only a query has an empty
    // path and is refused, as are a web URL without a host and a file URL.
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

void registerUrlLauncherPlugin(engine::PluginRegistrar &registrar, UrlOpener opener)
{
    if (!opener) {
        opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    }
    registrar.channel(QLatin1String(engine::channels::kUrlLauncher))
        ->setHandler([opener](QString operation, QVariantMap arguments) {
            return answer(opener, std::move(operation), std::move(arguments));
        });
}

} // namespace plugins
