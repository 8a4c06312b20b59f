/*
 * Answers the command line's requests inside the running client. answer() picks a coroutine by
 * command name; that coroutine checks the sign-in where the command needs it, works through the
 * same controllers as the screens, and returns a JSON reply. The client may be closed during an
 * await, so the coroutines carry a guarded pointer to this object and test it before going on.
 * statusRecord() supplies the replies about the connection, and connectTo() joins the location
 * choice, the tunnel change and the optional wait for its result.
 */
#include "app/shell/client_commands.h"

#include "app/core/detached_task.h"
#include "app/core/followed_container.h"
#include "app/core/log_sink.h"
#include "app/core/state_graph.h"
#include "app/locations/favourites_and_recents.h"
#include "app/locations/latency_prober.h"
#include "app/locations/locations_panel_rules.h"
#include "app/locations/locations_panel_services.h"
#include "app/profile/profile_controller.h"
#include "app/servers/home_controller.h"
#include "app/servers/machine_ranking.h"
#include "app/servers/node_metrics.h"
#include "app/settings/autostart_entry.h"
#include "app/shell/client_replies.h"
#include "app/shell/connection_view.h"
#include "app/shell/location_lookup.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"
#include "app/ui/error_notice_text.h"
#include "app/vpn/elapsed_text.h"
#include "app/vpn/screen_connection.h"
#include "app/vpn/vpn_controller.h"
#include "engine/async.h"

#include <QJsonArray>

namespace shell {

namespace {

using control::Reply;
using namespace replies;

// The command line waits for the probes: more of them at once, and each given up sooner, than
// the panel's background probing.
constexpr int kProbeBatch = 16;
constexpr std::chrono::milliseconds kProbeLimit{1500};

// Keeps an absent text apart from an empty one: the first becomes JSON null, the second "".
QJsonValue textOrNull(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

// Built outside the coroutines: GCC 12 miscompiles some braced initialisers in them.
locations::LatencyProber::Settings proberSettings(core::StateGraph &graph)
{
    return {.ping = graph.read<locations::LocationsPanelEnvironment>().services().ping,
            .batchSize = kProbeBatch,
            .probeLimit = kProbeLimit};
}

// No value means that the switch has not been stored; statusRecord() then reports it as off. The
// key comes by value so that it outlives the await.
QCoro::Task<std::optional<bool>> storedSwitch(QString key)
{
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    co_return preferences->getBool(key);
}

// Takes down what is up (another location was chosen), then connects to the machine.
QCoro::Task<> replaceConnection(vpn::ScreenConnection connection, bool replace, QString domain, qint64 id)
{
    // The old connection must be down before the new connect begins. If disconnecting throws, the
    // connect is not tried.
    if (replace) {
        co_await connection.disconnect();
    }
    co_await connection.connect(std::move(domain), id);
}

// Where a connect goes: the location named, the fastest one, or the one selected, and the best
// machine there; `problem` when there is none.
struct ConnectTarget {
    // The location may be set while the machine is missing, so callers test the machine. When the
    // machine is set, the location is set too.
    std::optional<servers::Server> location;
    std::optional<servers::VpsServer> machine;
    QString problem;
};

// Selects the wanted location in the home controller, then reads the selection back and picks a
// machine from it. The choice therefore stays selected in the client, even when no machine is
// found there. With neither a name nor fastest, the present selection is used as it is.
ConnectTarget chooseTarget(servers::HomeController &home, const QString &wanted, bool fastest)
{
    // A failed fetch matters here just when both lists are empty. With locations still on hand,
    // the choice goes on and the error is passed over.
    if (home.state().error && home.state().servers.isEmpty() && home.state().dedicatedServers.isEmpty()) {
        return {.location = std::nullopt, .machine = std::nullopt, .problem = ui::cleanErrorText(*home.state().error)};
    }
    if (fastest) {
        home.selectFastest();
    } else if (!wanted.isEmpty()) {
        // The search runs over one joined list, so a name is looked up among shared and dedicated
        // locations together.
        const LocationLookup lookup = findLocation(home.state().servers + home.state().dedicatedServers, wanted);
        if (!lookup.location) {
            return {.location = std::nullopt, .machine = std::nullopt, .problem = lookup.problem};
        }
        // The controller wants a position within its own list, not within the joined one. With 3
        // shared locations, the second dedicated one stands at 4 in the joined list; indexOf()
        // gives -1 among the shared ones and 1 among the dedicated ones, and 1 is passed on.
        const qsizetype shared = home.state().servers.indexOf(*lookup.location);
        if (shared >= 0) {
            home.selectSharedLocation(int(shared), 0);
        } else {
            home.selectDedicatedLocation(int(home.state().dedicatedServers.indexOf(*lookup.location)), 0);
        }
    }
    const std::optional<servers::Server> location = home.state().selectedServer();
    const std::optional<servers::SubServer> node = home.state().selectedSubServer();
    if (!location || !node) {
        return {.location = std::nullopt,
                .machine = std::nullopt,
                .problem = QStringLiteral("No location is selected; name one, or use --fastest.")};
    }
    // The selected node's group may have no usable machine. The location is still returned then,
    // and its name goes into the problem text.
    const std::optional<servers::VpsServer> machine = servers::bestVpsServer(node->vpsGroup);
    if (!machine) {
        return {.location = location,
                .machine = std::nullopt,
                .problem =
                    QStringLiteral("No server is available in %1 now; choose another location.").arg(location->name)};
    }
    return {.location = location, .machine = machine, .problem = {}};
}

} // namespace

// Tests that a non-empty access token is stored. No server is asked, so an expired token still
// counts as signed in here.
QCoro::Task<bool> replies::signedIn(core::StateGraph *graph)
{
    const storage::SecureStorageService store(*graph);
    const std::optional<QString> token = co_await store.getAccessToken();
    co_return token && !token->isEmpty();
}

// The window callback may be empty; activate() then leaves the window alone.
ClientCommands::ClientCommands(core::StateGraph &graph, std::function<QCoro::Task<>()> showWindow, QObject *parent)
    : QObject(parent), m_graph(graph), m_showWindow(std::move(showWindow))
{
}

// Compares the command with the known names in turn and ends with a failure that quotes an unknown
// one. A new command needs its branch before that last reply.
QCoro::Task<Reply> ClientCommands::answer(control::Request request)
{
    namespace commands = control::commands;
    const Self self(this);
    // Both references point into the request, which the coroutine's frame owns, so they stay valid
    // across the awaits below.
    const QString &command = request.command;
    const QJsonObject &arguments = request.arguments;
    if (command == QLatin1String(commands::kActivate)) {
        co_return co_await activate(self, arguments);
    }
    if (command == QLatin1String(commands::kVersion)) {
        co_return successWith(QStringLiteral("version"), m_graph.config().appVersion);
    }
    if (command == QLatin1String(commands::kStatus)) {
        co_return co_await status(self);
    }
    if (command == QLatin1String(commands::kConnect)) {
        co_return co_await connectTo(self, arguments);
    }
    if (command == QLatin1String(commands::kDisconnect)) {
        co_return co_await disconnectVpn(self, arguments);
    }
    if (command == QLatin1String(commands::kKillSwitch)) {
        co_return co_await storeSwitch(QLatin1String(storage::keys::kKillSwitch), arguments);
    }
    if (command == QLatin1String(commands::kAutoConnect)) {
        co_return co_await storeSwitch(QLatin1String(storage::keys::kAutoConnect), arguments);
    }
    if (command == QLatin1String(commands::kLocations)) {
        co_return co_await listLocations(self, arguments);
    }
    if (command == QLatin1String(commands::kLogin)) {
        co_return co_await login(self, arguments);
    }
    if (command == QLatin1String(commands::kLogout)) {
        co_return co_await logout(self);
    }
    if (command == QLatin1String(commands::kDevices)) {
        co_return co_await listDevices(self);
    }
    if (command == QLatin1String(commands::kRemoveDevice)) {
        co_return co_await removeDevice(self, arguments);
    }
    co_return failure(QStringLiteral("The running client does not know the command \"%1\".").arg(command));
}

QCoro::Task<Reply> ClientCommands::activate(Self self, QJsonObject arguments)
{
    // A second start from the login entry leaves the client as it is; any other brings it out.
    const QJsonArray argv = arguments.value(QStringLiteral("argv")).toArray();
    if (argv.contains(QLatin1String(settings::kStartInTrayArgument)) || !self->m_showWindow) {
        logSink(QStringLiteral("ClientCommands: a second start left the window as it is"));
        co_return success();
    }
    // The callback is copied first because showing the window suspends this coroutine, and the
    // member goes away if ClientCommands is destroyed meanwhile.
    const std::function<QCoro::Task<>()> showWindow = self->m_showWindow;
    co_await showWindow();
    logSink(QStringLiteral("ClientCommands: a second start brought the window to the front"));
    co_return success();
}

// Builds the connection record in two stages: defaults with the stored switches, then the live
// state for a signed-in user. It returns an empty object when ClientCommands has gone, so callers
// test self before they rely on the fields.
QCoro::Task<QJsonObject> ClientCommands::statusRecord(Self self)
{
    core::StateGraph *graph = &self->m_graph;
    const std::optional<bool> killSwitch = co_await storedSwitch(QLatin1String(storage::keys::kKillSwitch));
    const std::optional<bool> autoConnect = co_await storedSwitch(QLatin1String(storage::keys::kAutoConnect));
    const bool isSignedIn = co_await signedIn(graph);
    if (!self) {
        co_return {};
    }
    // The full set of keys is laid down here, so a reply has the same shape whether or not the
    // user is signed in. Later inserts replace values and add no new key.
    QJsonObject record{
        {QStringLiteral("status"), vpn::vpnStatusName(vpn::VpnStatus::disconnected)},
        {QStringLiteral("location"), QJsonValue()},
        {QStringLiteral("locationId"), QJsonValue()},
        {QStringLiteral("node"), QJsonValue()},
        {QStringLiteral("fastest"), false},
        {QStringLiteral("machine"), QJsonValue()},
        {QStringLiteral("exitIp"), QJsonValue()},
        {QStringLiteral("elapsed"), vpn::formatElapsed(std::chrono::milliseconds(0))},
        {QStringLiteral("elapsedSeconds"), 0},
        {QStringLiteral("killSwitch"), killSwitch.value_or(false)},
        {QStringLiteral("autoConnect"), autoConnect.value_or(false)},
        {QStringLiteral("signedIn"), isSignedIn},
        {QStringLiteral("email"), QJsonValue()},
        {QStringLiteral("error"), QJsonValue()},
    };
    // Signed out there is no connection and no catalogue; nothing is built for nobody.
    if (!isSignedIn) {
        co_return record;
    }
    const vpn::VpnState first = co_await vpn::vpnProvider(*graph).firstState();
    if (!self) {
        co_return {};
    }
    // The state now, not the first one: the connection may have moved on meanwhile.
    const vpn::VpnState state = vpn::vpnProvider(*graph).state().value_or(first);
    // This reads the selection as it stands and fetches no catalogue, so asking for the status
    // does not wait for a server list.
    const servers::HomeState home = servers::homeProvider(*graph).state();
    const std::optional<servers::Server> location = home.selectedServer();
    const std::optional<servers::SubServer> node = home.selectedSubServer();
    const std::optional<QVariantMap> user = profile::profileProvider(*graph).state().userData;
    const QString email = user ? user->value(QStringLiteral("email")).toString() : QString();
    record.insert(QStringLiteral("status"), connectionStatusName(state));
    record.insert(QStringLiteral("location"), location ? QJsonValue(location->name) : QJsonValue());
    record.insert(QStringLiteral("locationId"), location ? QJsonValue(location->id) : QJsonValue());
    record.insert(QStringLiteral("node"), node ? QJsonValue(node->name) : QJsonValue());
    record.insert(QStringLiteral("fastest"), home.isFastestSelected);
    record.insert(QStringLiteral("machine"), textOrNull(state.currentServer));
    record.insert(QStringLiteral("exitIp"), textOrNull(state.currentIp));
    record.insert(QStringLiteral("elapsed"), vpn::formatElapsed(state.connectedTime));
    // The cast drops the part of a second: 61,999 ms gives 61. The qint64 is needed because
    // count() may have a type, such as long, for which the QJsonValue constructors are ambiguous.
    record.insert(QStringLiteral("elapsedSeconds"),
                  qint64(std::chrono::duration_cast<std::chrono::seconds>(state.connectedTime).count()));
    // A missing profile and an empty email both come out as null.
    record.insert(QStringLiteral("email"), email.isEmpty() ? QJsonValue() : QJsonValue(email));
    record.insert(QStringLiteral("error"),
                  state.errorMessage ? QJsonValue(ui::cleanErrorText(*state.errorMessage)) : QJsonValue());
    co_return record;
}

QCoro::Task<Reply> ClientCommands::status(Self self)
{
    const QJsonObject record = co_await statusRecord(self);
    co_return self ? success(record) : clientGone();
}

// True means that ClientCommands still exists, not that the fetch succeeded. Callers find a failed
// fetch in the home state's error.
QCoro::Task<bool> ClientCommands::catalogueLoaded(Self self)
{
    core::StateGraph *graph = &self->m_graph;
    co_await servers::homeProvider(*graph).fetchServers();
    co_return bool(self);
}

// Fetches the catalogue, filters it by the search text, adds favourites and fresh latencies, and
// returns one row for each visible location with its nodes. The reply waits until the probing has
// ended.
QCoro::Task<Reply> ClientCommands::listLocations(Self self, QJsonObject arguments)
{
    namespace panel = locations::panel;
    core::StateGraph *graph = &self->m_graph;
    if (!co_await signedIn(graph)) {
        co_return self ? notSignedIn() : clientGone();
    }
    if (!self || !co_await catalogueLoaded(self)) {
        co_return clientGone();
    }
    const servers::HomeState home = servers::homeProvider(*graph).state();
    // An error beside a list that still has entries does not stop the listing; those entries are
    // shown.
    if (home.error && home.servers.isEmpty() && home.dedicatedServers.isEmpty()) {
        co_return failure(ui::cleanErrorText(*home.error));
    }
    // The panel's own rules: its list, its search, its latency probes.
    const panel::VisibleList visible =
        panel::visibleList(panel::unionOfLists(home), arguments.value(QStringLiteral("search")).toString(), false);
    // The helper is a child of self, so it is destroyed with it if the client closes during the
    // load. The QPointer then reads null, the favourites stay empty, and deleting the null pointer
    // does nothing.
    const QPointer<locations::FavouritesAndRecents> personal(new locations::FavouritesAndRecents(self));
    co_await personal->load();
    const QList<qint64> favourites = personal ? personal->favourites() : QList<qint64>();
    delete personal.data();
    if (!self) {
        co_return clientGone();
    }
    const QPointer<locations::LatencyProber> prober(new locations::LatencyProber(proberSettings(*graph), self));
    // Started in statements of their own: GCC 12 may destroy the temporaries of an awaited
    // expression twice.
    const QStringList hosts = panel::probeHostsOf(visible.locations);
    QCoro::Task<> probing = prober->probeHosts(hosts, true);
    co_await std::move(probing);
    // The table is copied out before the prober is deleted, because the rows below still need it.
    const panel::LatencyTable latency = prober ? prober->table() : panel::LatencyTable();
    delete prober.data();
    if (!self) {
        co_return clientGone();
    }
    // A location without a measurement gets null, so it cannot be taken for one that answers in 0
    // ms.
    const auto milliseconds = [](const std::optional<int> &value) { return value ? QJsonValue(*value) : QJsonValue(); };
    QJsonArray rows;
    for (const panel::VisibleLocation &shown : visible.locations) {
        QJsonArray nodes;
        for (const servers::SubServer &node : shown.nodes()) {
            // Latency is looked up by probe host, so nodes that share a host show the same value.
            nodes.append(
                QJsonObject{{QStringLiteral("id"), node.id},
                            {QStringLiteral("name"), node.name},
                            {QStringLiteral("latencyMs"), milliseconds(latency.value(servers::probeHost(node)))}});
        }
        // The visible list mixes both kinds, so a location counts as dedicated when its id is not
        // among the shared ones. An id found in both lists counts as shared.
        const bool dedicated =
            std::none_of(home.servers.begin(), home.servers.end(),
                         [id = shown.location.id](const servers::Server &shared) { return shared.id == id; });
        rows.append(QJsonObject{{QStringLiteral("id"), shown.location.id},
                                {QStringLiteral("name"), shown.location.name},
                                {QStringLiteral("favourite"), favourites.contains(shown.location.id)},
                                {QStringLiteral("dedicated"), dedicated},
                                {QStringLiteral("latencyMs"), milliseconds(panel::latencyOf(shown, latency))},
                                {QStringLiteral("nodes"), nodes}});
    }
    co_return successWith(QStringLiteral("locations"), rows);
}

// Chooses a target, decides whether the present connection stays, and replies at once or after the
// attempt has settled. A missing target is reported before the tunnel is touched, so a mistyped
// name leaves the present connection up.
QCoro::Task<Reply> ClientCommands::connectTo(Self self, QJsonObject arguments)
{
    core::StateGraph *graph = &self->m_graph;
    if (!co_await signedIn(graph)) {
        co_return self ? notSignedIn() : clientGone();
    }
    if (!self) {
        co_return clientGone();
    }
    co_await vpn::vpnProvider(*graph).firstState();
    if (!self || !co_await catalogueLoaded(self)) {
        co_return clientGone();
    }
    const QString wanted = arguments.value(QStringLiteral("location")).toString();
    const bool fastest = arguments.value(QStringLiteral("fastest")).toBool();
    // Tells a request for a particular place from a plain connect. It decides below whether an
    // active connection is replaced or kept.
    const bool choosing = fastest || !wanted.isEmpty();
    const ConnectTarget target = chooseTarget(servers::homeProvider(*graph), wanted, fastest);
    // Testing the machine is enough: chooseTarget() sets the location whenever it sets a machine,
    // so both can be read after this.
    if (!target.machine) {
        co_return failure(target.problem);
    }
    const servers::Server location = *target.location;
    const servers::VpsServer machine = *target.machine;
    // Recents record deliberate choices. A plain connect to the selected location leaves them as
    // they are.
    if (choosing) {
        const QPointer<locations::FavouritesAndRecents> recents(new locations::FavouritesAndRecents(self));
        co_await recents->load();
        // The helper may have been destroyed with self during the load, so it is tested before the
        // second call.
        if (recents) {
            co_await recents->recordRecent(location.id);
        }
        delete recents.data();
    }
    if (!self) {
        co_return clientGone();
    }
    const vpn::ScreenConnection connection = vpn::screenConnectionFor(*graph);
    // Read before the connect starts, since it decides between replacing and keeping. With a
    // connection up, naming a location takes it down first, while a plain connect keeps it. With
    // nothing up, both just connect.
    const std::optional<vpn::VpnStatus> before = connection.status();
    const bool wait = arguments.value(QStringLiteral("wait")).toBool();
    const bool keepsConnection = !choosing && before && vpn::isActive(*before);
    if (!keepsConnection) {
        QCoro::Task<> connecting =
            replaceConnection(connection, choosing && before && vpn::isActive(*before), machine.domain, machine.id);
        if (!wait) {
            // Without wait, the attempt goes on by itself and the reply shows the status at this
            // moment. A connect that fails later does not change a reply already given.
            core::startDetached(std::move(connecting), QStringLiteral("Connecting for the command line"));
            const QJsonObject record = co_await statusRecord(self);
            co_return success(record);
        }
        co_await std::move(connecting);
        if (!self) {
            co_return clientGone();
        }
    } else if (!wait) {
        const QJsonObject record = co_await statusRecord(self);
        co_return success(record);
    }
    // A connect still under way, or a lost connection being brought back, is not connected yet.
    if (!co_await connectionSettled(self)) {
        co_return clientGone();
    }
    const QJsonObject record = co_await statusRecord(self);
    if (!self) {
        co_return clientGone();
    }
    // Settled does not mean connected. A status other than connected becomes a failure, with the
    // recorded error where there is one.
    if (record.value(QStringLiteral("status")).toString() == vpn::vpnStatusName(vpn::VpnStatus::connected)) {
        co_return success(record);
    }
    const QString error = record.value(QStringLiteral("error")).toString();
    co_return failure(error.isEmpty() ? QStringLiteral("The connection did not come up.") : error);
}

// Waits until the VPN state is no longer connecting. True means that ClientCommands still exists;
// the connection may have come up or failed, so the caller must look at the status.
QCoro::Task<bool> ClientCommands::connectionSettled(Self self)
{
    core::StateGraph *graph = &self->m_graph;
    // A missing state counts as settled, so the wait cannot hang on a state that was never set.
    const auto underWay = [](const std::optional<vpn::VpnState> &state) {
        return state && state->status == vpn::VpnStatus::connecting;
    };
    // An attempt that has already ended may bring no further change, so waiting for one could last
    // forever.
    if (!underWay(vpn::vpnProvider(*graph).state())) {
        co_return true;
    }
    // The two callbacks below hold copies of this completion, and whichever calls it first ends
    // the wait.
    engine::SharedCompletion<> settled;
    // As a child of self, the watch is destroyed with it, which triggers the second callback.
    // Without that, closing the client during a connect would leave this coroutine suspended.
    const QPointer<QObject> watch(new QObject(self));
    core::followState<vpn::VpnController>(
        *graph, watch,
        [settled, underWay](const std::optional<vpn::VpnState> &, const std::optional<vpn::VpnState> &next) mutable {
            if (!underWay(next)) {
                settled.complete();
            }
        });
    // The commands going away end the wait too.
    QObject::connect(watch, &QObject::destroyed, settled.context(), [settled]() mutable { settled.complete(); });
    co_await settled.wait();
    // Deleting the watch fires its destroyed signal, so complete() runs again after a normal end
    // and must accept repeated calls.
    delete watch.data();
    co_return bool(self);
}

// Being signed out is no failure here, unlike in connectTo(): there is nothing to take down, so
// the reply is a success with the status record.
QCoro::Task<Reply> ClientCommands::disconnectVpn(Self self, QJsonObject arguments)
{
    core::StateGraph *graph = &self->m_graph;
    if (!co_await signedIn(graph)) {
        if (!self) {
            co_return clientGone();
        }
        const QJsonObject record = co_await statusRecord(self);
        co_return success(record);
    }
    if (!self) {
        co_return clientGone();
    }
    const vpn::ScreenConnection connection = vpn::screenConnectionFor(*graph);
    // The task is created once and then either awaited or detached, so both ways run the same
    // disconnect. Without wait, the record below may still show the connection as up.
    QCoro::Task<> disconnecting = connection.disconnect();
    if (arguments.value(QStringLiteral("wait")).toBool()) {
        co_await std::move(disconnecting);
    } else {
        core::startDetached(std::move(disconnecting), QStringLiteral("Disconnecting for the command line"));
    }
    if (!self) {
        co_return clientGone();
    }
    co_return success(co_await statusRecord(self));
}

// Stores one of the two switches and leaves the present connection alone. It uses no member of
// ClientCommands, so it needs no guarded pointer.
QCoro::Task<Reply> ClientCommands::storeSwitch(QString key, QJsonObject arguments)
{
    const QJsonValue on = arguments.value(QStringLiteral("on"));
    // A missing value, the text "on" and the number 1 are all refused. Nothing is written unless
    // the argument is a JSON boolean.
    if (!on.isBool()) {
        co_return failure(QStringLiteral("Say on or off."));
    }
    storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
    // The write is awaited before the reply. The value sent back is the one asked for, not one
    // read again from the store.
    co_await preferences->setBool(key, on.toBool());
    co_return successWith(QStringLiteral("on"), on.toBool());
}

} // namespace shell
