#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace core {
class StateGraph;
}

namespace account {

// What follows a successful sign-in on an account screen (the sign-in screen, or the compact
// sign-up screen's Google sign-in): the catalogue reloaded with force, then, when the screen is
// still shown, the user's data refreshed without waiting and the main window in place of the
// whole navigation stack, so there is no way back to the account screens.
struct SignInCompletion {
    // The catalogue reloaded with force; awaited before the main window opens.
    std::function<QCoro::Task<>()> reloadServers;
    // The forced refresh of the user's data, started without waiting.
    std::function<void()> refreshProfile;
    // Replaces the whole navigation stack with the main window.
    std::function<void()> openMainWindow;

    [[nodiscard]] static SignInCompletion fromGraph(core::StateGraph &graph);
};

// Runs the completion for `screen`; a catalogue failure is logged and the sign-in goes on.
QCoro::Task<> completeSignIn(SignInCompletion steps, QPointer<QObject> screen);

} // namespace account
