#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

namespace shell {

class Application;
class StateGraph;

// The start-up steps that belong to other subsystems, called in order by the start-up
// sequence. Tests replace them to observe the order; production uses defaultStartupSteps().
struct StartupSteps {
    std::function<void()> enterHttpClientScope;          // every HTTP client is gated
    std::function<QCoro::Task<>()> migrateSecureStorage; // awaited before anything reads a token
    std::function<void(StateGraph &graph)> registerGateHandlers;
    // With the first screen: the desktop shell that decides what closing the window means.
    // Without it a close is only reported.
    std::function<void(Application &application)> startDesktopShell = {};
};

[[nodiscard]] StartupSteps defaultStartupSteps();

} // namespace shell
