/*
 * Turns the connection snapshot, the server catalogue and the internet answer into what the page
 * shows, and decides what a press or auto-connect does. The getters compute from these sources at
 * each read. Changes of the sources lead to refresh(), which updates the announcement and the dots
 * timer and emits the signals that make QML read again. start() runs once and leads to
 * decideAutoConnect(), which ends in the same handleConnect() as the power button, so both follow
 * the same checks.
 */
#include "app/vpn/home_view_model.h"

#include "app/core/detached_task.h"
#include "app/core/log_sink.h"
#include "app/core/state_graph.h"
#include "app/servers/home_controller.h"
#include "app/servers/machine_ranking.h"
#include "app/servers/network_image_provider.h"
#include "app/ui/qml_graph.h"
#include "engine/async.h"

#include <QPointer>

namespace vpn {

namespace {

constexpr int kMostDots = 3;

ui::Notice networkUnavailable(const QString &message)
{
    return ui::Notice{.iconName = QStringLiteral("wifi_off"),
                      .iconStyle = ui::IconStyle::Rounded,
                      .title = QStringLiteral("Network Unavailable"),
                      .message = message,
                      .accent = ui::NoticeAccent::ErrorRed};
}

QString machineList(const servers::VpsGroup &group)
{
    QStringList machines;
    for (const servers::VpsServer &m : group.vpsServers) {
        machines.append(QStringLiteral("id=%1 status=%2 role=%3 health=%4")
                            .arg(m.id)
                            .arg(m.status ? QStringLiteral("true") : QStringLiteral("false"), m.role)
                            .arg(m.healthScore));
    }
    return machines.join(QStringLiteral(", "));
}

} // namespace

// QML can pass only a parent, so the graph and the services come from QmlGraph. The services are
// copied: an environment put in place later does not reach a model that already exists.
HomeViewModel::HomeViewModel(QObject *parent)
    : HomeViewModel(ui::QmlGraph::graph(), ui::QmlGraph::graph().read<HomeScreenEnvironment>().services(), parent)
{
}

HomeViewModel::HomeViewModel(core::StateGraph &graph, HomeScreenServices services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_home(
          graph, this,
          [this](servers::HomeController &home, QObject *context) {
              // Both states are ignored, because refresh() and the getters read the current one
              // themselves.
              home.stateHolder().listen(context,
                                        [this](const servers::HomeState &, const servers::HomeState &) { refresh(); });
          },
          [this] { refresh(); })
{
    static_cast<void>(m_home.get());
    if (m_services.connection.listen) {
        m_services.connection.listen(this, [this] { refresh(); });
    }
    if (m_services.listenInternet) {
        // The IP line and the power button's checks follow the internet check.
        m_services.listenInternet(this, [this] { refresh(); });
    }
    if (m_services.listenProfileReady) {
        m_services.listenProfileReady(this, [this] { onProfileReadyChanged(); });
    }
    m_dotsTimer.setInterval(m_services.timings.connectingDotsInterval);
    connect(&m_dotsTimer, &QTimer::timeout, this, [this] {
        // Counts 0, 1, 2, 3 and back to 0, so a round has four steps and takes 1.6 seconds at the
        // default interval of 400 ms.
        m_dots = m_dots >= kMostDots ? 0 : m_dots + 1;
        emit connectingDotsChanged();
        // The status line has its own signal, so a tick does not make QML evaluate the bindings on
        // viewChanged again.
        emit statusLineChanged();
    });
    // What was there before the page opened is not news.
    m_lastSnapshot = snapshot();
    // With the last snapshot already stored this announces nothing, but it starts the dots when
    // the page opens in the middle of a connect.
    refresh();
}

HomeViewModel::~HomeViewModel() = default;

void HomeViewModel::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    // After the first frame: the page is on screen before the tunnel is asked anything.
    QTimer::singleShot(0, this, [this] {
        const ScreenConnection connection = m_services.connection;
        // None of the three tasks waits for another, so the auto-connect delay runs while the
        // status is being synchronised.
        core::startDetached(connection.startStatusPolling(), QStringLiteral("Starting the status poll"));
        core::startDetached(connection.syncStatusOnce(), QStringLiteral("Synchronising the status"));
        core::startDetached(decideAutoConnect(true), QStringLiteral("Deciding on auto-connect"));
    });
}

// None when no snapshot function is set or when it has nothing to give. The display getters mostly
// fall back to a default snapshot, whereas handleConnect() and decideAutoConnect() then do
// nothing.
std::optional<ConnectionSnapshot> HomeViewModel::snapshot() const
{
    return m_services.connection.snapshot ? m_services.connection.snapshot() : std::nullopt;
}

// An unset function and an unknown answer both count as available; just an explicit false holds a
// connect or disconnect back.
bool HomeViewModel::hasInternet() const { return !m_services.hasInternet || m_services.hasInternet().value_or(true); }

const servers::HomeState &HomeViewModel::homeState() const { return m_home->state(); }

bool HomeViewModel::isProtected() const
{
    const std::optional<ConnectionSnapshot> state = snapshot();
    return state && state->status == VpnStatus::connected;
}

bool HomeViewModel::isBlocked() const
{
    const std::optional<ConnectionSnapshot> state = snapshot();
    return state && state->isBlocking && !isActive(state->status);
}

QString HomeViewModel::badgeText() const
{
    // Tested first, because a blocked state without a connection would otherwise read UNPROTECTED.
    if (isBlocked()) {
        return QStringLiteral("BLOCKED");
    }
    return isProtected() ? QStringLiteral("PROTECTED") : QStringLiteral("UNPROTECTED");
}

bool HomeViewModel::ipShown() const { return !ipText().isEmpty(); }

QString HomeViewModel::ipText() const
{
    const ConnectionSnapshot state = snapshot().value_or(ConnectionSnapshot{});
    return home::ipLine(state, homeState(), hasInternet()).value_or(QString());
}

// An error shares Idle with disconnected, so the button has no separate look for a failure. The
// switch has no default, which lets the compiler warn when a status is added.
HomeViewModel::Power HomeViewModel::power() const
{
    switch (snapshot().value_or(ConnectionSnapshot{}).status) {
    case VpnStatus::connected:
        return Power::Connected;
    case VpnStatus::connecting:
        return Power::Connecting;
    case VpnStatus::disconnecting:
        return Power::Disconnecting;
    case VpnStatus::disconnected:
    case VpnStatus::error:
        break;
    }
    return Power::Idle;
}

QString HomeViewModel::powerName() const
{
    const Power state = power();
    // Idle alone is not enough for "Connect": under a block the press lifts the block, so the name
    // has to be "Disconnect".
    return state == Power::Idle && !isBlocked() ? QStringLiteral("Connect") : QStringLiteral("Disconnect");
}

QString HomeViewModel::statusText() const
{
    switch (power()) {
    case Power::Connecting:
        return snapshot()->isReconnecting ? QStringLiteral("RECONNECTING") : QStringLiteral("CONNECTING");
    case Power::Connected:
        return QStringLiteral("Connected");
    case Power::Idle:
    // While disconnecting the text already reads "Not Connected"; power() is what still tells the
    // two apart.
    case Power::Disconnecting:
        break;
    }
    return QStringLiteral("Not Connected");
}

QString HomeViewModel::statusLine() const
{
    return home::statusLine(statusText(), power() == Power::Connecting, m_dots);
}

QString HomeViewModel::detailText() const
{
    const ConnectionSnapshot state = snapshot().value_or(ConnectionSnapshot{});
    if (state.status == VpnStatus::connected) {
        return home::elapsedText(state.connectedTime);
    }
    // Has to come before the last line: a blocked state is not active and would get "TAP TO
    // CONNECT", although the tap disconnects.
    if (isBlocked()) {
        return QStringLiteral("KILL SWITCH BLOCKING · TAP TO DISCONNECT");
    }
    return isActive(state.status) ? QString() : QStringLiteral("TAP TO CONNECT");
}

// Stays true under a block, where the detail text also invites a tap.
bool HomeViewModel::tapHint() const { return !isActive(snapshot().value_or(ConnectionSnapshot{}).status); }

HomeViewModel::Pill HomeViewModel::pillKind() const
{
    // The cast relies on Pill and LocationPill::Kind listing the same values in the same order. A
    // value added to one needs the same place in the other.
    return static_cast<Pill>(home::locationPill(snapshot(), homeState()).kind);
}

QString HomeViewModel::pillText() const { return home::locationPill(snapshot(), homeState()).text; }

QString HomeViewModel::pillFlagSource() const
{
    return servers::networkImageSource(home::locationPill(snapshot(), homeState()).image);
}

QString HomeViewModel::pillName() const
{
    const home::LocationPill pill = home::locationPill(snapshot(), homeState());
    return pill.kind == home::LocationPill::Kind::Loading ? QStringLiteral("Loading locations") : pill.text;
}

bool HomeViewModel::signInOffered() const
{
    const std::optional<ConnectionSnapshot> state = snapshot();
    // isBlocked() is false without a snapshot, and testing it first keeps the dereference from
    // running on an empty one.
    return isBlocked() && !state->signInOpenUntil;
}

QString HomeViewModel::signInText() const
{
    const std::optional<ConnectionSnapshot> state = snapshot();
    if (!state || !state->signInOpenUntil) {
        return {};
    }
    // Converted to local time first, so that the hour matches the user's clock.
    return QStringLiteral("Kill switch paused for network sign-in until ")
           + state->signInOpenUntil->toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString HomeViewModel::signInQuestion()
{
    return QStringLiteral("To open this network's sign-in page, the kill switch lets traffic pass outside the VPN "
                          "for 5 minutes. Then it blocks again until you connect or disconnect.");
}

void HomeViewModel::openForSignIn()
{
    // The offer is tested again here, because the state can change between the question and its
    // confirmation.
    if (!signInOffered() || !m_services.connection.openForSignIn) {
        return;
    }
    core::startDetached(m_services.connection.openForSignIn(), QStringLiteral("Opening the sign-in window"));
}

void HomeViewModel::setWindowWidth(int width)
{
    if (width == m_windowWidth) {
        return;
    }
    // Read before the width changes, to compare with the result afterwards. Going from 400 to 370
    // emits both signals; going on from 370 to 360 emits windowWidthChanged alone.
    const bool wasCompact = compact();
    m_windowWidth = width;
    emit windowWidthChanged();
    if (compact() != wasCompact) {
        emit compactChanged();
    }
}

void HomeViewModel::refresh()
{
    const std::optional<ConnectionSnapshot> current = snapshot();
    if (current != m_lastSnapshot) {
        const std::optional<QString> said = home::announcementFor(m_lastSnapshot, current);
        // Stored before the signal goes out, so a handler that leads back here finds no difference
        // and the change is not announced twice.
        m_lastSnapshot = current;
        if (said) {
            m_announcement = *said;
            emit announcementChanged();
        }
    }
    const bool connecting = power() == Power::Connecting;
    // A timer that already runs is left alone, because start() would restart its interval: with a
    // refresh every 300 ms, a tick due after 400 ms would never come.
    if (connecting && !m_dotsTimer.isActive()) {
        m_dots = 0;
        emit connectingDotsChanged();
        m_dotsTimer.start();
    } else if (!connecting && m_dotsTimer.isActive()) {
        m_dotsTimer.stop();
    }
    // Emitted even when the snapshot is unchanged, since the catalogue and the internet answer
    // also feed these properties.
    emit viewChanged();
    emit statusLineChanged();
}

void HomeViewModel::press()
{
    if (power() == Power::Disconnecting) {
        return;
    }
    core::startDetached(handleConnect(), QStringLiteral("Handling the power button"));
}

QCoro::Task<> HomeViewModel::handleConnect()
{
    const std::optional<ConnectionSnapshot> state = snapshot();
    if (!state) {
        co_return;
    }
    logSink(QStringLiteral("Handling VPN connection: ") + toText(state->status));
    // The page can close while a connect or disconnect is awaited. The copy in the coroutine keeps
    // the called function alive, and no member is touched after an await.
    const HomeScreenServices services = m_services;
    // Has to precede the active test: a blocked state is not active and would go on to a new
    // connect.
    if (isBlocked()) {
        // Lifting the block needs no network: it is what keeps the network away.
        co_await services.connection.disconnect();
        co_return;
    }
    if (isActive(state->status)) {
        if (!hasInternet()) {
            services.showNotice(networkUnavailable(
                QStringLiteral("Please connect to a stable network and reopen the app to disconnect the VPN.")));
            co_return;
        }
        co_await services.connection.disconnect();
        co_return;
    }
    if (!hasInternet()) {
        services.showNotice(networkUnavailable(QStringLiteral("Please connect to a network to connect the VPN")));
        co_return;
    }
    const std::optional<servers::Server> location = homeState().selectedServer();
    const std::optional<servers::SubServer> node = homeState().selectedSubServer();
    // The location is only tested for presence; the machine comes from the group of the selected
    // node.
    if (!location || !node) {
        services.showMessage(QStringLiteral("Please select a server first"), services.timings.messageDuration);
        co_return;
    }
    const std::optional<servers::VpsServer> machine = servers::bestVpsServer(node->vpsGroup);
    if (!machine) {
        // The user gets a short message, while the log gets the fields of each machine in the
        // group, to show why none was chosen.
        logSink(QStringLiteral("No usable VPS in \"%1\" (vps_group=%2): %3")
                    .arg(node->name)
                    .arg(node->vpsGroup.id)
                    .arg(machineList(node->vpsGroup)));
        services.showMessage(QStringLiteral("No available server in this location. Please choose another."),
                             services.timings.messageDuration);
        co_return;
    }
    co_await services.connection.connect(machine->domain, machine->id);
}

// On the first run, the exits for a profile that is not ready, a missing snapshot or a missing
// selection leave the flag false, so a later profile change can try again. The run from
// onProfileReadyChanged() skips the flag test, because its caller has already set the flag.
QCoro::Task<> HomeViewModel::decideAutoConnect(bool initial)
{
    // Becomes null when the model is destroyed, so it is tested after an await before any member
    // is used.
    const QPointer<HomeViewModel> self(this);
    if (initial) {
        if (m_autoConnectDecided) {
            co_return;
        }
        co_await engine::sleep(m_services.timings.autoConnectDelay);
        // The flag is read again, because the profile may have become ready during the wait and
        // started its own run.
        if (!self || m_autoConnectDecided) {
            co_return;
        }
    }
    // A local copy, so the function outlives the model if the page closes during the read.
    const auto readAutoConnect = m_services.readAutoConnect;
    bool autoConnect = false;
    try {
        autoConnect = co_await readAutoConnect();
    } catch (const std::exception &error) {
        // autoConnect stays false here, so a failed read counts as off and settles the decision
        // below.
        logSink(QStringLiteral("Could not read auto-connect: ") + QString::fromUtf8(error.what()));
    }
    if (!self) {
        co_return;
    }
    if (!autoConnect) {
        m_autoConnectDecided = true;
        co_return;
    }
    if (!m_services.profileReady || !m_services.profileReady()) {
        co_return;
    }
    const std::optional<ConnectionSnapshot> state = snapshot();
    if (!state) {
        co_return;
    }
    // A tunnel that is already active, such as one found by the status synchronisation, settles
    // the decision without a connect.
    if (isActive(state->status)) {
        m_autoConnectDecided = true;
        co_return;
    }
    // Tested here as well as in handleConnect(), so that auto-connect without a selection stays
    // silent instead of asking the user to select a server.
    if (homeState().selectedServer() && homeState().selectedSubServer()) {
        // Set before the await: a profile change during the connect would otherwise start another
        // run, and afterwards the model may be gone.
        m_autoConnectDecided = true;
        co_await handleConnect();
    }
}

void HomeViewModel::onProfileReadyChanged()
{
    if (m_autoConnectDecided || !m_services.profileReady || !m_services.profileReady()) {
        return;
    }
    // Never set back to false, so no later profile change starts another run, even if this one
    // ends without a connect.
    m_autoConnectDecided = true;
    core::startDetached(decideAutoConnect(false), QStringLiteral("Deciding on auto-connect"));
}

} // namespace vpn
