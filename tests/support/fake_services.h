/*
 * Provides scripted doubles for a VPN connection and a ping function, each a plain struct holding
 * both the script and the record. control() and ping() hand out callables that capture a shared
 * pointer to the struct, so the test and the code under test work on the same state. Pass them the
 * pointer that owns the very object they are called on, because the callables use `self` and not
 * `this`.
 */
#pragma once

#include "app/locations/latency_prober.h"
#include "app/vpn/screen_connection.h"
#include "engine/async.h"

#include <QHash>
#include <QStringList>

#include <chrono>
#include <memory>

namespace testsupport {

// A VPN connection that records what it was asked to do.
struct RecordedConnection {
    // A coroutine copies its parameters into its frame but not a lambda's captures, so the lambdas
    // in control() are plain functions that pass `self` in here by value. QCoro tasks start at
    // once, so the call is logged even before the caller awaits it.
    static QCoro::Task<> record(std::shared_ptr<RecordedConnection> self, QString call)
    {
        self->calls.append(call);
        co_return;
    }

    // An empty status makes the snapshot itself empty, which differs from a snapshot that says
    // disconnected.
    std::optional<vpn::VpnStatus> status = vpn::VpnStatus::disconnected;
    std::optional<QString> currentIp = QStringLiteral("203.0.113.7");
    std::optional<QString> currentServer;
    std::chrono::milliseconds connectedTime{0};
    bool isGettingConfig = false;
    bool isBlocking = false;
    std::optional<QString> errorMessage;
    bool isReconnecting = false;
    std::optional<QDateTime> signInOpenUntil;
    // Writing a field notifies nobody. Set the fields first and then call changed(), so that a
    // listener taking a snapshot sees the new values.
    engine::detail::CompletionSignal notifier; // fired by changed()
    int polls = 0;

    // Tells listeners the state changed.
    void changed() { emit notifier.fired(); }
    QStringList calls; // "disconnect", "disconnectForMove", "connect <address> <vps id>", "openForSignIn"

    [[nodiscard]] vpn::ScreenConnection control(std::shared_ptr<RecordedConnection> self) const
    {
        return {
            .snapshot =
                [self] {
                    if (!self->status) {
                        return std::optional<vpn::ConnectionSnapshot>();
                    }
                    // Built from the fields on each call, so a test can alter them between two
                    // snapshots.
                    return std::optional(vpn::ConnectionSnapshot{.status = *self->status,
                                                                 .currentIp = self->currentIp,
                                                                 .currentServer = self->currentServer,
                                                                 .connectedTime = self->connectedTime,
                                                                 .isGettingConfig = self->isGettingConfig,
                                                                 .isBlocking = self->isBlocking,
                                                                 .errorMessage = self->errorMessage,
                                                                 .isReconnecting = self->isReconnecting,
                                                                 .signInOpenUntil = self->signInOpenUntil});
                },
            .listen =
                [self](QObject *context, std::function<void()> callback) {
                    // Tied to `context`: Qt drops the connection when that object is destroyed,
                    // and the callback is not called after that.
                    return QObject::connect(&self->notifier, &engine::detail::CompletionSignal::fired, context,
                                            std::move(callback));
                },
            .connect =
                [self](QString address, qint64 vpsId) {
                    return record(self, QStringLiteral("connect %1 %2").arg(address).arg(vpsId));
                },
            .disconnect = [self] { return record(self, QStringLiteral("disconnect")); },
            .disconnectForMove = [self] { return record(self, QStringLiteral("disconnectForMove")); },
            .startStatusPolling = [self] { return record(self, QStringLiteral("startStatusPolling")); },
            .syncStatusOnce = [self] { return record(self, QStringLiteral("syncStatusOnce")); },
            .openForSignIn = [self] { return record(self, QStringLiteral("openForSignIn")); },
        };
    }
};

// Answers pings after a delay with a set round trip per host (none: no answer), and records the
// order in which probes start and end and how many ran at once.
struct ScriptedPing {
    std::chrono::milliseconds delay{30};
    QHash<QString, std::optional<std::chrono::nanoseconds>> answers; // missing host: never answers
    QStringList events;                                              // "start h", "end h"
    int running = 0;
    int mostAtOnce = 0;

    static QCoro::Task<std::optional<std::chrono::nanoseconds>> answer(std::shared_ptr<ScriptedPing> self, QString host)
    {
        // Overlapping probes show up as "start a", "start b", "end a", "end b"; probes run one
        // after another give "start a", "end a", "start b", "end b".
        self->events.append(QStringLiteral("start ") + host);
        // The count goes up before the comparison, so a probe includes itself: one alone records
        // 1, and a second starting during its wait records 2.
        self->mostAtOnce = std::max(self->mostAtOnce, ++self->running);
        const std::optional<std::optional<std::chrono::nanoseconds>> scripted =
            self->answers.contains(host) ? std::optional(self->answers.value(host)) : std::nullopt;
        co_await engine::sleep(scripted ? self->delay : std::chrono::milliseconds(60'000));
        --self->running;
        self->events.append(QStringLiteral("end ") + host);
        co_return scripted.value_or(std::nullopt);
    }

    [[nodiscard]] locations::LatencyProber::Ping ping(std::shared_ptr<ScriptedPing> self) const
    {
        return [self](QString host) { return answer(self, std::move(host)); };
    }
};

} // namespace testsupport
