#include "app/vpn/home_screen_services.h"

#include "app/shell/log_sink.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"

namespace vpn {

namespace {

QCoro::Task<bool> autoConnectPreference()
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_return preferences->getBool(QLatin1String(storage::keys::kAutoConnect)).value_or(false);
}

} // namespace

HomeScreenEnvironment::HomeScreenEnvironment(HomeScreenServices services) : m_services(std::move(services)) {}

HomeScreenEnvironment::HomeScreenEnvironment(shell::StateGraph &graph)
{
    m_services.connection = connectionControlFor(graph);
    m_services.hasInternet = [] { return std::optional<bool>(); };
    m_services.profileReady = [] { return false; };
    m_services.listenProfileReady = [](QObject *, std::function<void()>) { return QMetaObject::Connection(); };
    m_services.readAutoConnect = autoConnectPreference;
    m_services.showNotice = [](const HomeNotice &notice) {
        logSink(QStringLiteral("Home: ") + notice.title + QStringLiteral(": ") + notice.message);
    };
    m_services.showMessage = [](const QString &text, std::chrono::milliseconds) {
        logSink(QStringLiteral("Home: ") + text);
    };
}

} // namespace vpn
