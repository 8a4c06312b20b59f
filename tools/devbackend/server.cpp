#include "devbackend/server.h"

#include "devbackend/backend_state.h"
#include "devbackend/chaos.h"
#include "devbackend/route_table.h"
#include "devbackend/routes.h"
#include "devbackend/scenario_book.h"
#include "devbackend/text_util.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace devbackend {

namespace {

constexpr const char *kHost = "127.0.0.1";
// Enough serving threads for several concurrent requests while others wait on scenario
// delays or body stalls.
constexpr std::size_t kServingThreads = 32;
// The request log keeps at most this many entries (the oldest are dropped).
constexpr std::size_t kRequestLogLimit = 10000;

// Pseudo-headers the HTTP library adds to every request; not part of what the client sent.
bool isLibraryHeader(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

RecordedRequest recordOf(const httplib::Request &req)
{
    RecordedRequest rec;
    rec.method = toUpperAscii(req.method);
    rec.path = req.path;
    if (const auto mark = req.target.find('?'); mark != std::string::npos) {
        rec.query = req.target.substr(mark + 1);
    }
    for (const auto &[name, value] : req.params) {
        rec.queryItems.emplace_back(name, value);
    }
    for (const auto &[name, value] : req.headers) {
        if (!isLibraryHeader(name)) {
            rec.headers.emplace_back(name, value);
        }
    }
    rec.body = req.body;
    rec.remoteAddress = req.remote_addr;
    return rec;
}

// The port of a socket's own or far end; -1 when the descriptor is no IPv4 socket.
int portOf(int fd, bool peer)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    auto *raw = reinterpret_cast<sockaddr *>(&address);
    const int result = peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length);
    return result == 0 && address.sin_family == AF_INET ? ntohs(address.sin_port) : -1;
}

// Closes the request's connection without an answer. The HTTP library does not hand its
// sockets to handlers, so the socket is found among the process's descriptors by its two
// ports; it is shut down, not closed, because the library still owns the descriptor (its own
// answer then fails to send, and its close resets the connection).
void dropConnectionOf(const httplib::Request &req)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const int fd = std::stoi(name);
        if (portOf(fd, false) == req.local_port && portOf(fd, true) == req.remote_port) {
            const linger abortive{.l_onoff = 1, .l_linger = 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

} // namespace

struct Server::Impl {
    BackendState state;
    RouteTable routes;
    ScenarioBook scenarios;
    ChaosDice chaos;

    mutable std::mutex logMutex;
    std::deque<RecordedRequest> log;

    std::mutex lifeMutex; // start() / stop()
    std::unique_ptr<httplib::Server> http;
    std::thread listener;

    std::mutex waitMutex; // interruptible delays and stalls
    std::condition_variable waitCondition;
    bool stopping = false;

    Impl() { addAllRoutes(routes); }

    // Waits for `duration`; false when the server stopped meanwhile.
    bool waitFor(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(waitMutex);
        return !waitCondition.wait_for(lock, duration, [this] { return stopping; });
    }

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        RecordedRequest rec = recordOf(req);
        const std::optional<ChaosKind> chaosKind = chaos.draw();
        if (chaosKind) {
            rec.chaos = std::string(nameOf(*chaosKind));
        }
        {
            std::lock_guard lock(logMutex);
            log.push_back(rec);
            if (log.size() > kRequestLogLimit) {
                log.pop_front();
            }
        }
        std::optional<CannedResponse> answer = scenarios.take(rec.method, rec.path);
        if (!answer) {
            answer = routes.dispatch(rec, state);
        }
        if (const std::optional<ChaosSettings> settings = chaos.settings(); chaosKind && settings) {
            answer = chaoticAnswer(*chaosKind, std::move(*answer), *settings);
        }
        if (answer->delay.count() > 0) {
            waitFor(answer->delay);
        }
        if (answer->dropConnection) {
            dropConnectionOf(req);
            return;
        }
        write(std::move(*answer), res);
    }

    // Sends `answer` byte for byte: its headers, Content-Length from the body, no compression.
    void write(CannedResponse answer, httplib::Response &res)
    {
        res.status = answer.status;
        std::string contentType = "application/json";
        for (const auto &[name, value] : answer.headers) {
            if (equalsIgnoreCase(name, "Content-Type")) {
                contentType = value;
            } else if (!equalsIgnoreCase(name, "Content-Length")) {
                res.set_header(name, value);
            }
        }
        if (answer.body.empty()) {
            res.set_content(std::string(), contentType);
            return;
        }
        auto body = std::make_shared<const std::string>(std::move(answer.body));
        const auto stall = answer.bodyStall;
        const std::optional<std::size_t> cut = answer.cutBodyAt;
        res.set_content_provider(body->size(), contentType,
                                 [this, body, stall, cut](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                     if (cut) {
                                         // Returning false makes the library close the connection.
                                         const std::size_t sent = std::min(*cut, body->size());
                                         if (offset == 0 && sent > 0) {
                                             sink.write(body->data(), sent);
                                         }
                                         return false;
                                     }
                                     if (offset == 0 && stall.count() > 0) {
                                         const std::size_t half = body->size() / 2;
                                         if (half > 0 && !sink.write(body->data(), half)) {
                                             return false;
                                         }
                                         if (!waitFor(stall)) {
                                             return false;
                                         }
                                         return sink.write(body->data() + half, body->size() - half);
                                     }
                                     return sink.write(body->data() + offset, length);
                                 });
    }
};

Server::Server() : m_impl(std::make_unique<Impl>()) {}

Server::~Server() { stop(); }

void Server::start(int port)
{
    std::lock_guard life(m_impl->lifeMutex);
    if (m_impl->http) {
        throw std::runtime_error("zembrel-devbackend: already running");
    }
    auto http = std::make_unique<httplib::Server>();
    http->new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
    http->set_tcp_nodelay(true);
    // One request per connection ("Connection: close" on every answer): the library's serving
    // threads wait out the keep-alive time of an idle connection even after stop(), which
    // would make every stop() take seconds while a client (a test's QNetworkAccessManager)
    // holds a connection open.
    http->set_keep_alive_max_count(1);
    http->set_keep_alive_timeout(2);
    // Only SO_REUSEADDR (a restart may bind a port in TIME_WAIT); the library's default also
    // sets SO_REUSEPORT, which would let two servers share a port without an error.
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    http->set_socket_options([listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listening = sock;
    });
    Impl *impl = m_impl.get();
    const auto handler = [impl](const httplib::Request &req, httplib::Response &res) { impl->handle(req, res); };
    // The HTTP library answers 400 to a POST, PUT or PATCH that has neither Content-Length
    // nor Transfer-Encoding, although such a request simply has an empty body (RFC 9112
    // section 6.3). Serve those before the library tries to read a body.
    http->set_pre_routing_handler([impl](const httplib::Request &req, httplib::Response &res) {
        const bool bodyMethod = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
        if (bodyMethod && !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
            impl->handle(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const std::string any = ".*";
    http->Get(any, handler);
    http->Post(any, handler);
    http->Put(any, handler);
    http->Patch(any, handler);
    http->Delete(any, handler);
    http->Options(any, handler);

    int bound = -1;
    if (port == 0) {
        bound = http->bind_to_any_port(kHost);
    } else if (port > 0 && port < 65536 && http->bind_to_port(kHost, port)) {
        bound = port;
    }
    if (bound <= 0) {
        throw std::runtime_error("zembrel-devbackend: cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    // The library listens with a backlog of 5; a burst of connections (a list of flag
    // pictures loading at once) would see dropped connection attempts and a retry a second
    // later. Listening again on the bound socket raises the backlog.
    if (*listening != INVALID_SOCKET) {
        ::listen(*listening, SOMAXCONN);
    }
    {
        std::lock_guard lock(m_impl->waitMutex);
        m_impl->stopping = false;
    }
    m_impl->state.setPort(bound);
    httplib::Server *raw = http.get();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_impl->listener = std::thread([raw, ended] {
        raw->listen_after_bind();
        ended->store(true);
    });
    // The socket already listens (connections queue up); wait until the accept loop runs so
    // that a stop() right after start() cannot be missed.
    while (!raw->is_running() && !ended->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_impl->http = std::move(http);
}

void Server::stop()
{
    std::lock_guard life(m_impl->lifeMutex);
    if (!m_impl->http) {
        return;
    }
    {
        std::lock_guard lock(m_impl->waitMutex);
        m_impl->stopping = true;
    }
    m_impl->waitCondition.notify_all();
    m_impl->http->stop();
    m_impl->listener.join();
    m_impl->http.reset();
    m_impl->state.setPort(0);
}

bool Server::isRunning() const { return m_impl->state.port() != 0; }

int Server::port() const { return m_impl->state.port(); }

std::string Server::baseUrl() const { return m_impl->state.baseUrl(); }

void Server::queue(std::string_view method, std::string_view path, CannedResponse response)
{
    m_impl->scenarios.queue(method, path, std::move(response));
}

void Server::pin(std::string_view method, std::string_view path, CannedResponse response)
{
    m_impl->scenarios.pin(method, path, std::move(response));
}

void Server::unpin(std::string_view method, std::string_view path) { m_impl->scenarios.unpin(method, path); }

void Server::clearScenario() { m_impl->scenarios.clear(); }

void Server::setChaos(std::optional<ChaosSettings> settings) { m_impl->chaos.set(std::move(settings)); }

std::vector<RecordedRequest> Server::requests() const
{
    std::lock_guard lock(m_impl->logMutex);
    return {m_impl->log.begin(), m_impl->log.end()};
}

std::vector<RecordedRequest> Server::requests(std::string_view method, std::string_view path) const
{
    const std::string wanted = toUpperAscii(method);
    const std::string_view wantedPath = path.substr(0, path.find('?'));
    std::vector<RecordedRequest> out;
    std::lock_guard lock(m_impl->logMutex);
    for (const RecordedRequest &rec : m_impl->log) {
        if (rec.method == wanted && rec.path == wantedPath) {
            out.push_back(rec);
        }
    }
    return out;
}

void Server::clearRequests()
{
    std::lock_guard lock(m_impl->logMutex);
    m_impl->log.clear();
}

void Server::addAccessToken(std::string token)
{
    m_impl->state.with([&](StateData &data) { data.accessTokens.insert(std::move(token)); });
}

void Server::useInteractivePasswordHashing()
{
    m_impl->state.with([](StateData &data) { data.accounts.interactiveHashing = true; });
}

void Server::clearAccessTokens()
{
    m_impl->state.with([](StateData &data) { data.accessTokens.clear(); });
}

void Server::setLatestVersion(std::string version)
{
    m_impl->state.with([&](StateData &data) { data.version.latestVersion = std::move(version); });
}

void Server::setDownloadUrl(std::string url)
{
    m_impl->state.with([&](StateData &data) { data.version.downloadUrl = std::move(url); });
}

void Server::setForceUpdate(bool force)
{
    m_impl->state.with([&](StateData &data) { data.version.forceUpdate = force; });
}

void Server::setVersionMessage(std::string message)
{
    m_impl->state.with([&](StateData &data) { data.version.message = std::move(message); });
}

void Server::setCatalogueBody(CatalogueKind kind, std::string jsonText)
{
    m_impl->state.with([&](StateData &data) {
        (kind == CatalogueKind::Shared ? data.sharedCatalogueBody : data.dedicatedCatalogueBody) = std::move(jsonText);
    });
}

void Server::loadCatalogueFile(CatalogueKind kind, const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("zembrel-devbackend: cannot read " + path.string());
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        throw std::runtime_error("zembrel-devbackend: cannot read " + path.string());
    }
    setCatalogueBody(kind, std::move(content).str());
}

void Server::resetCatalogue(CatalogueKind kind)
{
    m_impl->state.with([&](StateData &data) {
        (kind == CatalogueKind::Shared ? data.sharedCatalogueBody : data.dedicatedCatalogueBody).reset();
    });
}

void Server::setRealPeer(std::optional<RealPeer> peer)
{
    m_impl->state.with([&](StateData &data) { data.realPeer = std::move(peer); });
}

void Server::setMachineRealPeer(std::int64_t machineId, RealPeer peer)
{
    m_impl->state.with([&](StateData &data) { data.machinePeers.insert_or_assign(machineId, std::move(peer)); });
}

} // namespace devbackend
