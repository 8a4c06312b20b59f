/*
 * Fetches the shared and the dedicated server list from the backend and turns failures into
 * messages fit for the user. Both public fetches go through fetchList, which reads the access
 * token, adds the headers and hands over to requestList for the request and the parsing. A refused
 * app version passes through both layers unchanged, because callers react to its type. Other
 * standard exceptions are logged and reworded, and the message names the kind of list.
 */
#include "app/servers/home_repository.h"

#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_client.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/servers/background_parse.h"
#include "app/servers/list_failure.h"
#include "app/storage/secure_storage_service.h"

#include <stdexcept>

namespace servers {

namespace {

// Steps after the token was read: one GET within the time limit, then the answer. Every
// failure here except a refused version becomes the "Network error" message.
QCoro::Task<ServerListResponse> requestList(std::shared_ptr<backend::HttpClient> client, backend::HttpRequest request,
                                            QString kindWord)
{
    try {
        const backend::HttpResponse response = co_await client->fetch(std::move(request));
        if (response.statusCode != 200) {
            logSink(QStringLiteral("API error: ") + QString::number(response.statusCode));
            // Runs before the general throw below, so a refused version leaves with its own type
            // instead of as a plain status error.
            backend::throwIfUnsupportedVersion(response.statusCode, response.bodyText().text);
            throw std::runtime_error("the backend answered with status " + std::to_string(response.statusCode));
        }
        // A large list takes a noticeable time to read: never on the GUI thread.
        QCoro::Task<ParsedServerList> parsing = parseServerListInBackground(response);
        const ParsedServerList parsed = co_await std::move(parsing);
        // A rejected answer is thrown as an ordinary error, so it takes the same path as a failed
        // request: the reason goes to the log and the caller gets the network message.
        if (!parsed.isAccepted()) {
            throw std::runtime_error(parsed.rejection().reason.toStdString());
        }
        logSink(kindWord + QStringLiteral(" list fetched successfully (")
                + QString::number(parsed.response().servers.size()) + QStringLiteral(" locations)"));
        // Must stand before the std::exception handler, which could otherwise swallow the refusal
        // and report it as a network error.
        co_return parsed.response();
    } catch (const backend::UnsupportedVersionError &) {
        throw;
    } catch (const std::exception &error) {
        logSink(QStringLiteral("API request error: ") + core::loggableErrorText(error));
    }
    throw backend::ApiMessageError(listFailureMessage(kindWord, networkErrorTail()));
}

} // namespace

HomeRepository::HomeRepository(core::StateGraph &graph)
    : HomeRepository(backend::createHttpClient(), defaultSettings(graph))
{
}

HomeRepository::HomeRepository(std::unique_ptr<backend::HttpClient> client, Settings settings)
    : m_client(std::move(client)), m_settings(std::move(settings))
{
}

HomeRepository::~HomeRepository() = default;

HomeRepository::Settings HomeRepository::defaultSettings(core::StateGraph &graph)
{
    // The token reader owns its storage service, so it does not depend on the repository. The time
    // limit is taken from the shared list's endpoint, which must define one, and applies to the
    // dedicated list as well.
    return Settings{
        .readAccessToken = [secure = storage::SecureStorageService(graph)] { return secure.getAccessToken(); },
        .listTimeLimit = *backend::endpoints::kServers.timeLimit,
        .config = graph.config(),
    };
}

QCoro::Task<ServerListResponse> HomeRepository::fetchSharedList()
{
    return fetchList(backend::endpoints::kServers, QStringLiteral("Server"));
}

QCoro::Task<ServerListResponse> HomeRepository::fetchDedicatedList()
{
    return fetchList(backend::endpoints::kDedicatedServers, QStringLiteral("Dedicated server"));
}

QCoro::Task<ServerListResponse> HomeRepository::fetchList(backend::Endpoint endpoint, QString kindWord)
{
    // Everything the coroutine needs is copied before its first wait, so it never touches the
    // repository again: sign-out may discard the repository while a fetch is under way.
    const std::shared_ptr<backend::HttpClient> client = m_client;
    // The copy also keeps whatever the reader captured alive in this frame while the token is
    // being read.
    const AccessTokenReader readAccessToken = m_settings.readAccessToken;
    const core::AppConfig config = m_settings.config;
    backend::HttpRequest request = backend::endpointRequest(config, endpoint, {});
    // Replaces any limit the endpoint request came with, so the value from Settings is the one
    // that counts.
    request.timeLimit = m_settings.listTimeLimit;
    try {
        const std::optional<QString> token = co_await readAccessToken();
        if (!token) {
            throw backend::ApiMessageError(QStringLiteral("No authentication token found"));
        }
        request.headers = backend::authHeaders(config, *token);
        co_return co_await requestList(client, std::move(request), kindWord);
    } catch (const backend::UnsupportedVersionError &) {
        throw;
    } catch (const std::exception &error) {
        const QString text = core::loggableErrorText(error);
        logSink(QStringLiteral("Repository error: ") + text);
        // Such an error was already worded by requestList. Passing it on as it is avoids wrapping
        // one failure message inside another; other errors, such as a failed token read, get their
        // wording below.
        if (text.contains(networkErrorTail())) {
            throw;
        }
        throw backend::ApiMessageError(listFailureMessage(kindWord, text));
    }
}

HomeRepository &homeRepositoryProvider(core::StateGraph &graph) { return graph.read<HomeRepository>(); }

} // namespace servers
