/*
 * Fills the set of functions a home screen calls, either by taking a ready-made set or by wiring
 * each entry to the running program. The profile and notice entries keep a reference to the state
 * graph and look their service up at each call. On that path the timings keep their defaults.
 */
#include "app/vpn/home_screen_services.h"

#include "app/core/state_graph.h"
#include "app/profile/profile_ready.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/ui/notice_service.h"

namespace vpn {

namespace {

QCoro::Task<bool> autoConnectPreference()
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    // A preference that was never stored reads as off, while an exception from the store passes on
    // to whoever awaits this.
    co_return preferences->getBool(QLatin1String(storage::keys::kAutoConnect)).value_or(false);
}

} // namespace

HomeScreenEnvironment::HomeScreenEnvironment(HomeScreenServices services) : m_services(std::move(services)) {}

// The graph owns this environment, so it outlives every function that refers to it here.
HomeScreenEnvironment::HomeScreenEnvironment(core::StateGraph &graph, InternetCheck internet)
{
    m_services.connection = screenConnectionFor(graph);
    m_services.hasInternet = internet.answer ? std::move(internet.answer) : [] { return std::optional<bool>(); };
    // The substitute returns an empty connection, so the entry can still be called; calling an
    // unset std::function would throw.
    m_services.listenInternet = internet.listen ? std::move(internet.listen) : [](QObject *, std::function<void()>) {
        return QMetaObject::Connection();
    };
    m_services.profileReady = [&graph] { return graph.read<profile::ProfileReady>().value(); };
    m_services.listenProfileReady = [&graph](QObject *context, std::function<void()> changed) {
        // The signal's bool is dropped, because listeners read the value again through
        // profileReady.
        return QObject::connect(&graph.read<profile::ProfileReady>(), &profile::ProfileReady::changed, context,
                                [changed = std::move(changed)](bool) { changed(); });
    };
    m_services.readAutoConnect = autoConnectPreference;
    m_services.showNotice = [&graph](const ui::Notice &notice) { graph.read<ui::NoticeService>().showNotice(notice); };
    m_services.showMessage = [&graph](const QString &text, std::chrono::milliseconds duration) {
        graph.read<ui::NoticeService>().showMessage(text, false, duration);
    };
}

} // namespace vpn
