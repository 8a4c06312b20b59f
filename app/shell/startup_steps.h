#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

namespace core {
struct AppConfig;
class StateGraph;
} // namespace core

namespace shell {

class Application;
// The start-up steps that belong to other subsystems, called in order by the start-up
// sequence. Tests replace them to observe the order; production uses defaultStartupSteps().
struct StartupSteps {
    // Every HTTP client is gated, telling the backend by the program's settings.
    std::function<void(const core::AppConfig &config)> enterHttpClientScope;
    // Awaited before anything reads a token.
    std::function<QCoro::Task<>(core::StateGraph &graph)> migrateSecureStorage;
    std::function<void(core::StateGraph &graph)> registerGateHandlers;
    // With the first screen: the desktop shell that decides what closing the window means.
    // Without it a close is only reported.
    std::function<void(Application &application)> startDesktopShell = {};
};

[[nodiscard]] StartupSteps defaultStartupSteps();

} // namespace shell
