/*
 * Builds the home screen's services out of plain fields that a test sets and reads back. In
 * services() the questions read the current field, notices and messages are appended to one list
 * in the order they come, and the listeners hang on the two notifiers. Setting a field alone tells
 * a listener nothing: the matching notifier has to fire too, after the field has its new value.
 */
#pragma once

#include "support/catalogue_json.h"
#include "support/fake_services.h"
#include "support/panel_fixture.h"

#include "app/vpn/home_screen_services.h"

#include <QStringList>

#include <memory>

namespace testsupport {

// What the home screen was told to show and a profile readiness the test flips.
struct HomeRecorder {
    QStringList shown; // "notice <title>: <message>", "message <text>"
    bool profileReady = true;
    bool autoConnect = false;
    // Starts out empty, which is neither true nor false.
    std::optional<bool> hasInternet;
    engine::detail::CompletionSignal profileNotifier;
    engine::detail::CompletionSignal internetNotifier;

    // Takes the pointer as a parameter because a coroutine keeps its parameters in its own frame,
    // while a lambda's captures go with the lambda.
    static QCoro::Task<bool> readAutoConnect(std::shared_ptr<HomeRecorder> self) { co_return self->autoConnect; }

    // `self` must own this same recorder: the callbacks copy it and so keep the recorder alive as
    // long as they exist.
    [[nodiscard]] vpn::HomeScreenServices services(std::shared_ptr<HomeRecorder> self,
                                                   std::shared_ptr<RecordedConnection> connection) const
    {
        return {
            .connection = connection->control(connection),
            .hasInternet = [self] { return self->hasInternet; },
            .listenInternet =
                [self](QObject *context, std::function<void()> changed) {
                    // Tied to `context`, so the callback stops when that object is destroyed.
                    return QObject::connect(&self->internetNotifier, &engine::detail::CompletionSignal::fired, context,
                                            std::move(changed));
                },
            .profileReady = [self] { return self->profileReady; },
            .listenProfileReady =
                [self](QObject *context, std::function<void()> changed) {
                    return QObject::connect(&self->profileNotifier, &engine::detail::CompletionSignal::fired, context,
                                            std::move(changed));
                },
            .readAutoConnect = [self] { return readAutoConnect(self); },
            .showNotice = [self](const ui::Notice &n) { self->shown.append("notice " + n.title + ": " + n.message); },
            .showMessage = [self](const QString &text,
                                  std::chrono::milliseconds) { self->shown.append("message " + text); },
            .timings = {.autoConnectDelay = std::chrono::milliseconds(30),
                        .connectingDotsInterval = std::chrono::milliseconds(20),
                        .messageDuration = std::chrono::milliseconds(4000)},
        };
    }
};

// Two locations; "Belgium"'s only node has nothing but an inactive machine.
inline std::string homeCatalogue()
{
    using testcatalogue::LocationSpec;
    return testcatalogue::catalogueJson({
        {1, QStringLiteral("Austria"), {{11, QStringLiteral("Vienna"), QStringLiteral("127.0.0.11")}}},
        {2,
         QStringLiteral("Belgium"),
         {{21, QStringLiteral("Brussels"), QStringLiteral("127.0.0.21"), QStringLiteral("inactive")}}},
    });
}

} // namespace testsupport
