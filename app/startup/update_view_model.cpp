/*
 * Holds the update screen's forced flag, message and download URL, and derives its title, texts
 * and link from them. All properties share one change signal, so setting any input makes QML read
 * the derived texts again. The forced flag also guards both ways of closing the screen, while
 * opening the link runs detached and leaves the screen open.
 */
#include "app/startup/update_view_model.h"

#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/ui/navigator.h"
#include "app/ui/qml_graph.h"
#include "app/ui/url_launcher.h"

namespace startup {

UpdateViewModel::UpdateViewModel(QObject *parent) : UpdateViewModel(ui::QmlGraph::graph(), parent) {}

UpdateViewModel::UpdateViewModel(core::StateGraph &graph, QObject *parent) : QObject(parent), m_graph(graph) {}

void UpdateViewModel::setForced(bool forced)
{
    if (m_forced != forced) {
        m_forced = forced;
        emit changed();
    }
}

void UpdateViewModel::setMessage(const QString &message)
{
    if (m_message != message) {
        m_message = message;
        emit changed();
    }
}

void UpdateViewModel::setDownloadUrl(const QString &downloadUrl)
{
    if (m_downloadUrl != downloadUrl) {
        m_downloadUrl = downloadUrl;
        emit changed();
    }
}

QString UpdateViewModel::title() const
{
    return m_forced ? QStringLiteral("Update Required") : QStringLiteral("Update Available");
}

QString UpdateViewModel::messageText() const
{
    // A message from the version check wins over the built-in texts, which depend on the forced
    // flag.
    if (!m_message.isEmpty()) {
        return m_message;
    }
    return m_forced
               ? QStringLiteral("A new version of Zembrel VPN is available.\nPlease update to continue using the app.")
               : QStringLiteral("A new version of Zembrel VPN is available.\nUpdating is recommended.");
}

QString UpdateViewModel::footerText() const
{
    return m_forced ? QStringLiteral("You need to update to continue")
                    : QStringLiteral("You can update later from the store");
}

QUrl UpdateViewModel::downloadLink(const QString &downloadUrl)
{
    // Text after the first space is dropped. A leading space makes the first section empty, which
    // yields an empty link.
    const QUrl link(downloadUrl.section(QLatin1Char(' '), 0, 0).trimmed(), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // The host test rejects a bare scheme with nothing behind it. Other schemes, such as ftp or
    // file, also give an empty link.
    return link.isValid() && web && !link.host().isEmpty() ? link : QUrl();
}

void UpdateViewModel::updateNow()
{
    const QUrl link = downloadLink(m_downloadUrl);
    if (link.isEmpty()) {
        return;
    }
    core::startDetached(open(QPointer<UpdateViewModel>(this), link), QStringLiteral("Opening the download link"));
}

QCoro::Task<> UpdateViewModel::open(QPointer<UpdateViewModel> self, QUrl link)
{
    // The launcher comes from the graph and is tested again after the wait; the view-model is not
    // used past this line, so the screen may close meanwhile.
    QPointer<ui::UrlLauncher> launcher(&self->m_graph.read<ui::UrlLauncher>());
    const bool launchable = co_await launcher->canLaunch(link);
    if (launchable && launcher) {
        co_await launcher->launch(link);
    }
}

bool UpdateViewModel::goBack()
{
    auto &navigator = m_graph.read<ui::Navigator>();
    // canPop is false when no screen lies below, so an optional update shown alone stays open too.
    if (m_forced || !navigator.canPop()) {
        return false;
    }
    navigator.pop();
    return true;
}

void UpdateViewModel::skip()
{
    auto &navigator = m_graph.read<ui::Navigator>();
    if (!m_forced && navigator.canPop()) {
        navigator.pop(true);
    }
}

} // namespace startup
