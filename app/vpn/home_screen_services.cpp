#include "app/vpn/home_screen_services.h"

#include "app/profile/profile_ready.h"
#include "app/shell/notice_service.h"
#include "app/shell/state_graph.h"
#include "app/startup/splash_controller.h"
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

// The graph owns this environment, so it outlives every function that refers to it here.
HomeScreenEnvironment::HomeScreenEnvironment(shell::StateGraph &graph)
{
    m_services.connection = connectionControlFor(graph);
    m_services.hasInternet = [&graph] {
        // The splash check's answer; a page shown without a splash before it has none.
        if (!graph.contains<startup::SplashController>()) {
            return std::optional<bool>();
        }
        const std::optional<startup::SplashState> &splash = startup::splashProvider(graph).state().value();
        return splash ? std::optional<bool>(splash->hasInternet) : std::optional<bool>();
    };
    m_services.listenInternet = [&graph](QObject *context, std::function<void()> changed) {
        if (!graph.contains<startup::SplashController>()) {
            return QMetaObject::Connection();
        }
        return startup::splashProvider(graph).state().listen(
            context, [changed = std::move(changed)](const auto &, const auto &) { changed(); });
    };
    m_services.profileReady = [&graph] { return graph.read<profile::ProfileReady>().value(); };
    m_services.listenProfileReady = [&graph](QObject *context, std::function<void()> changed) {
        return QObject::connect(&graph.read<profile::ProfileReady>(), &profile::ProfileReady::changed, context,
                                [changed = std::move(changed)](bool) { changed(); });
    };
    m_services.readAutoConnect = autoConnectPreference;
    m_services.showNotice = [&graph](const shell::Notice &notice) {
        graph.read<shell::NoticeService>().showNotice(notice);
    };
    m_services.showMessage = [&graph](const QString &text, std::chrono::milliseconds duration) {
        graph.read<shell::NoticeService>().showMessage(text, false, duration);
    };
}

} // namespace vpn
