/*
 * Joins a state graph to an in-process backend, so that the repository and controller are tested
 * over real HTTP. The backend is created first because the graph's settings need its base URL, and
 * the graph then gets its own factories for the two services.
 */
#pragma once

#include "app/backend/http_client.h"
#include "app/core/state_graph.h"
#include "app/servers/home_controller.h"
#include "app/servers/home_repository.h"
#include "support/backend_fixture.h"
#include "support/test_settings.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace testsupport {

// The local backend and a state graph whose HomeController loads from it with the fixture's
// token and short timings; preferences go to `dataDir`.
struct PanelFixture {
    explicit PanelFixture(const QString &dataDir)
    {
        backend = std::make_unique<BackendFixture>();
        graph = std::make_unique<core::StateGraph>(
            useTestSettings({.dataDir = dataDir, .backendBaseUrl = backend->baseUrl()}));
        graph->overrideWith<servers::HomeRepository>([](core::StateGraph &g) {
            return std::make_unique<servers::HomeRepository>(
                backend::createHttpClient(), servers::HomeRepository::Settings{
                                                 .readAccessToken = []() -> QCoro::Task<std::optional<QString>> {
                                                     // This is the token BackendFixture registers with
                                                     // its server, so requests that carry it are
                                                     // accepted. The coroutine lambda captures nothing,
                                                     // so nothing in it can dangle.
                                                     co_return BackendFixture::accessToken();
                                                 },
                                                 .listTimeLimit = std::chrono::seconds(3),
                                                 .config = g.config(),
                                             });
        });
        graph->overrideWith<servers::HomeController>([](core::StateGraph &g) {
            return std::make_unique<servers::HomeController>(
                g, servers::HomeController::Settings{
                       .timings = {.emptyListRetryDelay = std::chrono::milliseconds(20)},
                       .readDeviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device"); },
                   });
        });
    }

    ~PanelFixture()
    {
        // The graph goes first, while the backend its services load from still exists. Destroying
        // the members in reverse order would do the same, but the explicit resets keep this order
        // even if the declarations are moved.
        graph.reset();
        backend.reset();
    }
    PanelFixture(const PanelFixture &) = delete;
    PanelFixture &operator=(const PanelFixture &) = delete;

    std::unique_ptr<BackendFixture> backend;
    std::unique_ptr<core::StateGraph> graph;
};

} // namespace testsupport
