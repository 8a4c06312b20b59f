/*
 * Turns a wish to connect into a started tunnel: it asks the backend for a WireGuard
 * configuration, moving along the failover order when a machine cannot serve one, prepares the
 * text and hands it to the tunnel plug-in. getConfigWithFailover calls requestConfig per
 * candidate, connectTunnel calls it only when given no configuration, and stopTunnel ends what
 * connectTunnel started. Most of the work is done in coroutines, and the repository can be
 * discarded or destroyed while one is suspended, so they keep guards and local copies. Status
 * polls and the reconnect logic learn about work in progress through m_busy and m_stopRequested.
 */
#include "app/vpn/vpn_repository.h"

#include "app/vpn/backend_addresses.h"
#include "app/vpn/kill_switch_setting.h"

#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/gates.h"
#include "app/backend/http_client.h"
#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/profile/device_id_service.h"
#include "app/servers/connection_candidates.h"
#include "app/servers/home_controller.h"
#include "app/storage/preference_keys.h"
#include "app/storage/preferences_store.h"
#include "app/storage/secure_storage_service.h"
#include "app/vpn/config_answer.h"
#include "app/vpn/config_request_error.h"
#include "app/vpn/connection_timestamp.h"
#include "app/vpn/error_text.h"
#include "app/vpn/graph_departure.h"
#include "app/vpn/preference_writes.h"
#include "app/vpn/prepare_config.h"
#include "app/vpn/tunnel_permission_refused.h"
#include "app/vpn/vpn_controller.h"
#include "app/vpn/wireguard_tunnel.h"

#include "engine/async.h"
#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>

namespace vpn {

namespace {

namespace keys = storage::keys;
namespace messages = config_messages;

QJsonObject configRequestBody(const QString &appAccountToken, const QString &deviceId, qint64 vpsId)
{
    QJsonObject body;
    body.insert(QStringLiteral("app_account_token"), appAccountToken);
    body.insert(QStringLiteral("device_id"), deviceId);
    body.insert(QStringLiteral("vps_server_id"), vpsId);
    return body;
}

// A fresh connection each time: the way out changes with every tunnel, and a connection kept
// from the last one would still carry that tunnel's address, which the next server drops.
backend::HttpHeaders publicIpHeaders()
{
    return {{QStringLiteral("User-Agent"), QLatin1String(backend::endpoints::kPublicIpUserAgent)},
            {QStringLiteral("Connection"), QStringLiteral("close")}};
}

// An error that carries no HTTP status is logged as "(HTTP none)".
QString statusText(const std::optional<int> &status)
{
    return status ? QString::number(*status) : QStringLiteral("none");
}

} // namespace

// The channel lookup is dereferenced at once, so the WireGuard channel has to be registered with
// the plug-ins before the repository is first created.
VpnRepository::VpnRepository(core::StateGraph &graph)
    : VpnRepository(graph, backend::createHttpClient(),
                    *graph.plugins().channel(QLatin1String(engine::channels::kWireGuard)), defaultSettings(graph))
{
}

VpnRepository::VpnRepository(core::StateGraph &graph, std::unique_ptr<backend::HttpClient> client,
                             engine::Channel &tunnelChannel, Settings settings)
    : m_graph(graph),
      m_client(std::move(client)),
      m_tunnel(std::make_unique<WireGuardTunnel>(tunnelChannel, graph.config().tunnelBundleIdentifier)),
      m_settings(std::move(settings))
{
    // Clears the flag that isLive and liveController read, so a coroutine resuming after sign-out
    // finds the repository out of use even while the object still exists.
    whenDiscarded(graph, this, [this] { m_inGraph = false; });
    // The handle's signals are passed on unchanged, so a listener needs to know the repository
    // only.
    QObject::connect(m_tunnel.get(), &WireGuardTunnel::blockingChanged, this, &VpnRepository::blockingChanged);
    QObject::connect(m_tunnel.get(), &WireGuardTunnel::signInWindowChanged, this, &VpnRepository::signInWindowChanged);
}

bool VpnRepository::isBlocking() const { return m_tunnel->isBlocking(); }

std::optional<QDateTime> VpnRepository::signInOpenUntil() const { return m_tunnel->signInOpenUntil(); }

QCoro::Task<std::optional<TrafficSample>> VpnRepository::traffic()
{
    const QPointer<WireGuardTunnel> tunnel(m_tunnel.get());
    co_return co_await tunnel->traffic();
}

QCoro::Task<> VpnRepository::probe()
{
    const QPointer<WireGuardTunnel> tunnel(m_tunnel.get());
    co_await tunnel->probe();
}

QCoro::Task<> VpnRepository::openForSignIn(std::chrono::seconds duration)
{
    const QPointer<WireGuardTunnel> tunnel(m_tunnel.get());
    // The plug-in has to be initialised before the window can be asked for, and the handle may go
    // during that wait, hence the check between the two calls.
    co_await tunnel->ensureInitialized();
    if (!tunnel) {
        throw std::runtime_error("the tunnel handle is gone");
    }
    co_await tunnel->openForSignIn(static_cast<int>(duration.count()));
}

VpnRepository::~VpnRepository() = default;

// Static and given the guard, because after a co_await the object may be gone. The null test has
// to come first: m_inGraph can be read only while the object exists.
bool VpnRepository::isLive(const QPointer<VpnRepository> &self) { return self && self->m_inGraph; }

VpnController *VpnRepository::liveController() const
{
    // Asks contains before the provider, so that looking for a controller does not create one.
    return m_inGraph && m_graph.contains<VpnController>() ? &vpnProvider(m_graph) : nullptr;
}

VpnRepository::Settings VpnRepository::defaultSettings(core::StateGraph &graph)
{
    // Each token reader carries its own SecureStorageService, so a copy of Settings, such as the
    // one requestConfig takes, does not depend on the repository.
    return Settings{
        .readAccessToken = [secure = storage::SecureStorageService(graph)] { return secure.getAccessToken(); },
        .readAppAccountToken = [secure = storage::SecureStorageService(graph)] { return secure.getAppAccountToken(); },
        .readDeviceId = profile::deviceIdReader(graph),
        .timings = VpnTimings{},
    };
}

VpnProtocol VpnRepository::getSavedProtocol() const
{
    const VpnProtocol protocol = VpnProtocol::wireguard;
    logSink(QStringLiteral("Saved Protocol: ") + toText(protocol));
    return protocol;
}

QCoro::Task<VpnStatus> VpnRepository::getStatus()
{
    // Both flags are asked before the plug-in, because while a configuration is being obtained the
    // new tunnel does not exist yet and its stage would not say connecting. The controller's flag
    // covers more than m_busy: connectTunnel clears m_busy once the text is prepared, but calls
    // setGettingConfig(false) only after the plug-in accepted the start.
    if (m_graph.contains<VpnController>()) {
        const std::optional<VpnState> &state = vpnProvider(m_graph).state();
        if (state && state->isGettingConfig) {
            co_return VpnStatus::connecting;
        }
    }
    if (m_busy) {
        co_return VpnStatus::connecting;
    }
    try {
        co_return co_await queryStage();
    } catch (...) {
        logSink(QStringLiteral("Error getting VPN state: ") + core::loggableErrorText(std::current_exception()));
    }
    co_return VpnStatus::error;
}

QCoro::Task<> VpnRepository::waitForStageChange(std::chrono::milliseconds limit)
{
    // The task carries no value, so a caller that wants the new stage has to ask queryStage
    // afterwards.
    return engine::signalOrTimeout(m_tunnel.get(), &WireGuardTunnel::stageChanged, limit);
}

QCoro::Task<VpnStatus> VpnRepository::queryStage()
{
    const QPointer<WireGuardTunnel> tunnel(m_tunnel.get());
    try {
        if (!tunnel->isInitialized()) {
            co_await tunnel->ensureInitialized();
        }
        // Initialising suspends, so the handle is checked again; this throw lands in the catch
        // below and comes out as the error status.
        if (!tunnel) {
            throw std::runtime_error("the tunnel handle is gone");
        }
        const VpnStage stage = co_await tunnel->stage();
        co_return statusOf(stage);
    } catch (...) {
        logSink(QStringLiteral("Error getting WireGuard state: ") + core::loggableErrorText(std::current_exception()));
    }
    co_return VpnStatus::error;
}

QCoro::Task<> VpnRepository::ensureInitialized()
{
    const QPointer<WireGuardTunnel> tunnel(m_tunnel.get());
    co_await tunnel->ensureInitialized();
}

// The order is fixed: markers, configuration, plug-in initialisation, kill switch setting, backend
// addresses, start. Liveness is checked again along the way, so that a sign-out in the middle does
// not end with a tunnel being started. The strings are taken by value because a reference could
// dangle once the coroutine suspends.
QCoro::Task<> VpnRepository::connectTunnel(QString config, QString serverAddress, qint64 vpsId)
{
    const QPointer<VpnRepository> self(this);
    logSink(QStringLiteral("Connecting to WireGuard VPN (vps_server_id=%1)").arg(vpsId));
    // Both markers are stored before the attempt and are not taken back here if it fails.
    // reconnect falls back on the stored machine id when the address matches no machine;
    // disconnectTunnel removes the time but leaves the id.
    QCoro::Task<> storingTime = storeMarker(keys::kConnectTime, timestampText(QDateTime::currentDateTime()));
    co_await std::move(storingTime);
    QCoro::Task<> storingId = storeMarker(keys::kCurrentVpsServerId, vpsId);
    co_await std::move(storingId);
    if (!isLive(self)) {
        throw std::runtime_error("the VPN repository was discarded");
    }
    try {
        // Set inside the try, so that the catch at the end clears it whichever step fails.
        m_busy = true;
        if (VpnController *vpn = liveController()) {
            vpn->setGettingConfig(true, VpnStatus::connecting);
        }
        QString prepared;
        // Text of nothing but whitespace counts as no configuration. One that came from
        // getConfigWithFailover has been prepared already, so prepareConfig must accept its own
        // output.
        if (!config.trimmed().isEmpty()) {
            prepared = prepareConfig(config);
        } else {
            try {
                const QString received = co_await requestConfig(vpsId);
                prepared = prepareConfig(received);
            } catch (...) {
                // A failure to obtain the configuration is written into the controller's record
                // here; failures of the later steps leave this method only as exceptions.
                if (VpnController *vpn = isLive(self) ? liveController() : nullptr) {
                    vpn->setGettingConfig(false, VpnStatus::error, errorText(std::current_exception()));
                }
                throw;
            }
            if (!isLive(self)) {
                throw std::runtime_error("the VPN repository was discarded");
            }
        }
        m_busy = false;
        // Remembered before the start, so it stays set even when the plug-in refuses; stopTunnel
        // clears it.
        m_lastConfig = prepared;
        logSink(
            QStringLiteral("Connecting to WireGuard VPN (server=%1 vps_server_id=%2)").arg(serverAddress).arg(vpsId));

        const QPointer<WireGuardTunnel> tunnel(m_tunnel.get());
        co_await tunnel->ensureInitialized();
        if (!tunnel || !isLive(self)) {
            throw std::runtime_error("the tunnel handle is gone");
        }
        QCoro::Task<bool> readingKillSwitch = killSwitchEnabled();
        const bool killSwitch = co_await std::move(readingKillSwitch);
        if (!tunnel || !isLive(self)) {
            throw std::runtime_error("the tunnel handle is gone");
        }
        // While the block holds, the next configuration request must still reach the backend.
        QStringList allowed;
        if (killSwitch) {
            // The names are resolved before the start because the plug-in is handed addresses, and
            // backendLookupLimit is passed along to bound the wait. With the kill switch off no
            // lookup is made and the list stays empty.
            const QStringList backendHosts{m_graph.config().backendBaseUrl.host(), m_graph.config().alternateApiHost};
            QCoro::Task<QStringList> resolving = resolveAddresses(backendHosts, m_settings.timings.backendLookupLimit);
            allowed = co_await std::move(resolving);
            if (!tunnel || !isLive(self)) {
                throw std::runtime_error("the tunnel handle is gone");
            }
        }
        try {
            // Cleared just before the start, not at the top, so a stop requested while the
            // configuration was on its way stays on record until a new start is really attempted.
            // From here on, a tunnel found down counts as lost until stopTunnel sets the flag
            // again.
            m_stopRequested = false;
            QCoro::Task<> starting = tunnel->start(serverAddress, prepared, killSwitch, allowed);
            co_await std::move(starting);
        } catch (const std::exception &refusal) {
            // The plug-in's refusals arrive as message text. Two of them become types of their
            // own, so a caller can tell them from a fault; for the rest the bare throw below keeps
            // the original exception.
            switch (startRefusalOf(QString::fromUtf8(refusal.what()))) {
            case StartRefusal::userDeclined:
                throw TunnelPermissionRefused();
            case StartRefusal::helperRefused:
                throw TunnelHelperRefusedUser();
            case StartRefusal::none:
                break;
            }
            throw;
        }
        // An accepted start does not mean the tunnel is up, so only the flag is dropped and no
        // status is passed.
        if (VpnController *vpn = isLive(self) ? liveController() : nullptr) {
            vpn->setGettingConfig(false);
        }
    } catch (...) {
        // Tests for existence, not isLive: a discarded repository that still exists gets its flag
        // cleared too, while a destroyed one must not be touched.
        if (self) {
            m_busy = false;
        }
        const QString text = core::loggableErrorText(std::current_exception());
        logSink(QStringLiteral("Error connecting WireGuard: ") + text);
        logSink(QStringLiteral("VPN Connect Error: ") + text);
        throw;
    }
}

QCoro::Task<QString> VpnRepository::requestConfig(qint64 vpsId)
{
    const QPointer<VpnRepository> self(this);
    // What is needed after a suspension is copied into the coroutine first, so a request under way
    // can finish after the repository is gone. The shared pointer keeps the HTTP client alive
    // until the answer is in.
    core::StateGraph *const graph = &m_graph;
    const Settings settings = m_settings;
    const std::shared_ptr<backend::HttpClient> client = m_client;

    const std::optional<QString> accessToken = co_await settings.readAccessToken();
    // A missing or empty access token is treated as a 401 without sending anything. Sign-out is
    // requested only while the repository is live, since a discarded one belongs to a session that
    // has already ended.
    if (!accessToken || accessToken->isEmpty()) {
        if (isLive(self)) {
            backend::requestLogout(*graph);
        }
        throw ConfigRequestError(QString::fromLatin1(messages::kUnauthenticated), 401);
    }
    const std::optional<QString> appAccountToken = co_await settings.readAppAccountToken();
    // Unlike a missing access token, this requests no sign-out, and the error is built without an
    // HTTP status.
    if (!appAccountToken || appAccountToken->isEmpty()) {
        throw ConfigRequestError(QString::fromLatin1(messages::kMissingAppAccountToken));
    }
    const QString deviceId = co_await settings.readDeviceId();
    logSink(QStringLiteral("Requesting WireGuard config: vps_server_id=%1 device_id=%2").arg(vpsId).arg(deviceId));

    backend::HttpRequest request = backend::endpointRequest(graph->config(), backend::endpoints::kWireGuardConfig,
                                                            backend::authHeaders(graph->config(), *accessToken),
                                                            configRequestBody(*appAccountToken, deviceId, vpsId));
    request.timeLimit = settings.timings.configRequestLimit;
    backend::HttpResponse response;
    try {
        QCoro::Task<backend::HttpResponse> sending = client->fetch(std::move(request));
        response = co_await std::move(sending);
    } catch (const engine::TimeoutError &) {
        throw ConfigRequestError(QString::fromLatin1(messages::kTimedOut));
    } catch (...) {
        logSink(QStringLiteral("WireGuard config request failed: ")
                + core::loggableErrorText(std::current_exception()));
        throw ConfigRequestError(QString::fromLatin1(messages::kUnreachable));
    }
    logSink(QStringLiteral("WireGuard config API status: %1").arg(response.statusCode));
    // A body in no known charset reads as no object, which every rule below handles.
    const backend::BodyText decoded = response.bodyText();
    const QString body = decoded.ok() ? decoded.text : QString();

    // Only 200 is a success; a 204, for example, falls through to the throw at the end like any
    // error status.
    if (response.statusCode == 200) {
        const ConfigAnswer answer = readConfigSuccess(body);
        // Nothing reads these; a request for a signed-out user stores nothing.
        if (answer.ip && isLive(self)) {
            QCoro::Task<> storingIp = storeMarker(keys::kCurrentWireguardIp, *answer.ip);
            co_await std::move(storingIp);
        }
        // Liveness is tested again because storing the address suspended, and a sign-out may have
        // come in between.
        if (answer.clientName && isLive(self)) {
            QCoro::Task<> storingClient = storeMarker(keys::kCurrentWireguardClient, *answer.clientName);
            co_await std::move(storingClient);
        }
        co_return QString(answer.config);
    }
    // A 426 starts the forced update and still reaches the throw below, so the caller sees a
    // failed request as well.
    if (response.statusCode == 426 && isLive(self)) {
        backend::startForcedUpdate(*graph, refusalOf426(body));
    }
    throw configErrorForStatus(response.statusCode, body, response.header(u"retry-after"));
}

QCoro::Task<ConfigChoice> VpnRepository::getConfigWithFailover(QSet<qint64> excluded, QString serverAddress,
                                                               qint64 preferredVpsId)
{
    const QPointer<VpnRepository> self(this);
    core::StateGraph *const graph = &m_graph;
    const VpnTimings timings = m_settings.timings;
    const servers::HomeController &home = servers::homeProvider(*graph);
    // Read once before the first suspension, so changing the choice on Home during the walk does
    // not change its rules, and home is not used after a co_await.
    const bool fastest = home.state().isFastestSelected;

    QList<servers::VpsServer> candidates;
    for (const servers::VpsServer &machine : home.connectionCandidates(preferredVpsId, serverAddress)) {
        if (!excluded.contains(machine.id)) {
            candidates.append(machine);
        }
    }
    // Without the fastest choice, a single machine may be tried. The cut comes after the
    // exclusion: from 4, 7, 9 with 4 excluded, 7 is kept; cutting first would leave nothing.
    if (!fastest && candidates.size() > 1) {
        candidates.resize(1);
    }

    // Runs at most once per walk, at its end, when some machine answered 404, whether or not
    // another one then served a configuration. It captures the guard because by then the
    // repository may be gone.
    const auto refreshCatalogue = [graph, self] {
        if (isLive(self)) {
            servers::homeProvider(*graph).requestServerRefresh();
        }
    };
    QElapsedTimer stopwatch;
    stopwatch.start();
    int requests = 0;
    bool sawNotFound = false;
    std::exception_ptr lastError;
    for (const servers::VpsServer &candidate : std::as_const(candidates)) {
        // The time budget applies from the second request on and is tested only between requests,
        // so it does not cut short one under way. With a budget of, say, 20 s, a first request
        // failing after 19 s is followed by a second, and one failing after 21 s is not. The count
        // limit holds regardless of time.
        if (requests == kMaxConfigRequestsPerFailover
            || (requests >= 1 && stopwatch.elapsed() > timings.failoverBudget.count())) {
            break;
        }
        // A sign-out during the previous request ends the walk here, before another machine is
        // asked.
        if (!isLive(self)) {
            throw ConfigRequestError(QString::fromLatin1(messages::kNoServer));
        }
        ++requests;
        try {
            const QString config = co_await requestConfig(candidate.id);
            if (candidate.id != preferredVpsId) {
                logSink(QStringLiteral("WireGuard failover (fastest): using vps_server_id=%1 (preferred %2 was "
                                       "unavailable)")
                            .arg(candidate.id)
                            .arg(preferredVpsId));
            }
            if (sawNotFound) {
                refreshCatalogue();
            }
            // Prepared inside the try, so a ConfigRequestError from prepareConfig would be handled
            // like a failed request to this machine.
            co_return ConfigChoice{.machine = candidate, .config = prepareConfig(config)};
        } catch (const ConfigRequestError &error) {
            // An error that rules out other machines ends the walk at once, without the catalogue
            // refresh. Exceptions of other types are not caught here and end it too.
            if (!error.allowsAnotherMachine()) {
                throw;
            }
            // The flag stays set once a 404 was seen, whatever later machines answer, while
            // lastError keeps only the latest failure.
            sawNotFound = sawNotFound || error.statusCode() == 404;
            lastError = std::current_exception();
            const QString line = QStringLiteral("WireGuard config failed on vps_server_id=%1 (HTTP %2); ")
                                     .arg(candidate.id)
                                     .arg(statusText(error.statusCode()));
            if (!fastest) {
                logSink(line + QStringLiteral("not trying another server"));
                break;
            }
            logSink(line + QStringLiteral("trying next fastest server"));
        }
    }
    if (sawNotFound) {
        refreshCatalogue();
    }
    // Reached when the candidates, the request limit or the time budget ran out. lastError is
    // empty only if no request was made, as when the exclusion left no candidate.
    if (lastError) {
        std::rethrow_exception(lastError);
    }
    throw ConfigRequestError(QString::fromLatin1(messages::kNoServer));
}

QCoro::Task<> VpnRepository::disconnectTunnel(BlockAfterStop after)
{
    try {
        // The connect time is removed only after stopTunnel returned normally; when the stop
        // throws, the marker stays.
        co_await stopTunnel(after);
        storage::PreferencesStore *preferences = co_await storage::PreferencesStore::open();
        co_await removeStored(*preferences, keys::kConnectTime);
    } catch (...) {
        // One failure gives two texts: errorText goes into the message for the caller,
        // loggableErrorText into the log.
        const QString text = errorText(std::current_exception());
        logSink(QStringLiteral("VPN Disconnect Error: ") + core::loggableErrorText(std::current_exception()));
        throw backend::ApiMessageError(QStringLiteral("Failed to disconnect: ") + text);
    }
}

QCoro::Task<> VpnRepository::stopTunnel(BlockAfterStop after)
{
    const QPointer<VpnRepository> self(this);
    const QPointer<WireGuardTunnel> tunnel(m_tunnel.get());
    std::exception_ptr failure;
    // Set before the stop is sent, so a poll that finds the tunnel down meanwhile does not take it
    // for lost. It stays set even if the stop fails.
    m_stopRequested = true;
    try {
        if (!tunnel) {
            throw std::runtime_error("the tunnel handle is gone");
        }
        co_await tunnel->stop(after);
    } catch (...) {
        // Kept for later because a catch block may not contain a co_await, and the decision below
        // may have to wait for the kill switch setting.
        failure = std::current_exception();
        logSink(QStringLiteral("Direct stopVpn failed: ") + core::loggableErrorText(failure)
                + QStringLiteral(". Attempting restoration fallback."));
    }
    // The configuration is forgotten even when the stop failed; the guard is needed because the
    // repository may have been destroyed during the wait.
    if (self) {
        m_lastConfig.reset();
    }
    if (!failure || after == BlockAfterStop::keep) {
        co_return;
    }
    // The setting is read only when the handle is gone or reports no block. If neither points to a
    // block, the failed stop is absorbed and disconnectTunnel goes on to remove the connect time.
    bool blockMayHold = tunnel && tunnel->isBlocking();
    if (!blockMayHold) {
        QCoro::Task<bool> readingKillSwitch = killSwitchEnabled();
        blockMayHold = co_await std::move(readingKillSwitch);
    }
    if (blockMayHold) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> VpnRepository::applyKillSwitch(bool on)
{
    const QPointer<WireGuardTunnel> tunnel(m_tunnel.get());
    co_await tunnel->ensureInitialized();
    if (!tunnel) {
        throw std::runtime_error("the tunnel handle is gone");
    }
    // Acts on the plug-in; this method does not write the stored setting that connectTunnel reads
    // before each start.
    co_await tunnel->setKillSwitch(on);
}

QCoro::Task<QString> VpnRepository::fetchPublicIp()
{
    // The local copy keeps the client alive during the lookup, even if the repository is destroyed
    // meanwhile.
    const std::shared_ptr<backend::HttpClient> client = m_client;
    backend::HttpRequest request =
        backend::getRequest(m_graph.config().publicIpEchoUrl, publicIpHeaders(), m_settings.timings.publicIpLimit);
    // The lookup follows a change of tunnel: a connection opened before it leads nowhere.
    request.ownConnection = true;
    try {
        QCoro::Task<backend::HttpResponse> sending = client->fetch(request);
        const backend::HttpResponse response = co_await std::move(sending);
        if (response.statusCode != 200) {
            logSink(QStringLiteral("Failed to get IP - Status: %1").arg(response.statusCode));
            co_return QString::fromLatin1(kUnknownIp);
        }
        // A body cut short, or a page a proxy or portal answers in the echo's place, is no
        // address: Home would show it as one.
        const QString address = response.bodyText().text.trimmed();
        // QHostAddress accepts IPv4 and IPv6 and is null for text it cannot parse, an empty body
        // included. The trimmed text itself is returned, not a normalised form.
        if (QHostAddress(address).isNull()) {
            logSink(QStringLiteral("Failed to get IP - the answer is not an address"));
            co_return QString::fromLatin1(kUnknownIp);
        }
        co_return address;
    } catch (...) {
        logSink(QStringLiteral("Failed to get IP: ") + core::loggableErrorText(std::current_exception()));
    }
    co_return QString::fromLatin1(kUnknownIp);
}

VpnRepository &vpnRepositoryProvider(core::StateGraph &graph) { return graph.read<VpnRepository>(); }

} // namespace vpn
