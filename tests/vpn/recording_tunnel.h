#pragma once

#include "engine/async.h"
#include "engine/channel.h"
#include "engine/channel_error.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// A tunnel plug-in for the paths the simulated tunnel cannot reach: it records every
// "start" and "stop", answers "start" at once (the tunnel is up right away) or holds it until
// the test fails it or the recorder goes, or refuses it with a given text. While a tunnel is up
// it counts traffic: every "traffic" read finds both counters grown (unless the tunnel is idle)
// and every "probe" draws an answer, except from a server that went silent, which receives but
// never answers and to which no tunnel comes up any more, and from a hollow one, which completes
// every handshake but carries nothing.
class RecordingTunnel final {
public:
    // Installs itself as `channel`'s handler in place of the plug-in's.
    explicit RecordingTunnel(engine::Channel &channel) : m_state(std::make_shared<State>())
    {
        m_state->channel = &channel;
        channel.setHandler([state = m_state](QString operation, QVariantMap arguments) {
            return answer(state, std::move(operation), std::move(arguments));
        });
    }

    // Held starts end with a failure, so nothing waits on them after the test.
    ~RecordingTunnel() { failHeldStarts(QStringLiteral("the test has ended")); }

    RecordingTunnel(const RecordingTunnel &) = delete;
    RecordingTunnel &operator=(const RecordingTunnel &) = delete;

    // The next `count` starts wait for failHeldStarts instead of answering.
    void holdStarts(int count) { m_state->startsToHold = count; }
    // Every later start fails with `text` (the plug-in's words) at once.
    void refuseStarts(QString text) { m_state->refusal = std::move(text); }

    // `server` stops answering: the tunnel to it carries nothing back from now on, and no new
    // tunnel to it comes up (its stage stays connecting).
    void silence(const QString &server) { m_state->silent.insert(server); }
    // `server` still completes handshakes, so tunnels to it come up, but carries nothing back.
    void hollow(const QString &server) { m_state->hollow.insert(server); }
    // `server` speaks again; a tunnel to it that was still connecting comes up now, and the
    // plug-in says so with a stage event, as the real one does.
    void unsilence(const QString &server)
    {
        m_state->silent.remove(server);
        if (m_state->server == server && m_state->stage == QLatin1String("connecting")) {
            m_state->stage = QStringLiteral("connected");
            if (m_state->channel) {
                m_state->channel->pushEvent(QStringLiteral("stage"), {{QStringLiteral("stage"), m_state->stage}});
            }
        }
    }
    // The tunnel goes down behind the app's back, as with a helper that restarted.
    void loseTunnel() { m_state->stage = QStringLiteral("disconnected"); }
    // Nothing is sent or received unless the app probes.
    void setIdle(bool idle) { m_state->idle = idle; }

    // Held starts are accepted now, and their tunnels come up.
    void releaseHeldStarts()
    {
        std::vector<engine::SharedCompletion<>> held;
        held.swap(m_state->held);
        for (engine::SharedCompletion<> &start : held) {
            start.complete();
        }
    }

    void failHeldStarts(const QString &text)
    {
        std::vector<engine::SharedCompletion<>> held;
        held.swap(m_state->held);
        for (engine::SharedCompletion<> &start : held) {
            start.fail(std::make_exception_ptr(engine::ChannelError(text)));
        }
    }

    // "start ADDRESS" and "stop", in order.
    [[nodiscard]] const QStringList &operations() const { return m_state->operations; }
    [[nodiscard]] QStringList starts() const { return operations().filter(QStringLiteral("start ")); }
    [[nodiscard]] const QString &stage() const { return m_state->stage; }
    // Stops that lifted the kill switch's block (no "keepBlock").
    [[nodiscard]] int liftingStops() const { return m_state->liftingStops; }
    [[nodiscard]] int probes() const { return m_state->probes; }

private:
    struct State {
        QStringList operations;
        QString stage = QStringLiteral("disconnected");
        QString server;
        QSet<QString> silent;
        QSet<QString> hollow;
        bool idle = false;
        qint64 rx = 0;
        qint64 tx = 0;
        qint64 handshake = 0;
        int liftingStops = 0;
        int probes = 0;
        QPointer<engine::Channel> channel;
        int startsToHold = 0;
        std::optional<QString> refusal;
        std::vector<engine::SharedCompletion<>> held;
    };

    static QCoro::Task<QVariant> answer(std::shared_ptr<State> state, QString operation, QVariantMap arguments)
    {
        if (operation == QLatin1String("stage")) {
            co_return state->stage;
        }
        if (operation == QLatin1String("stop")) {
            state->operations.append(operation);
            state->stage = QStringLiteral("disconnected");
            if (!arguments.value(QStringLiteral("keepBlock")).toBool()) {
                ++state->liftingStops;
            }
            co_return QVariant();
        }
        if (operation == QLatin1String("traffic")) {
            if (state->stage != QLatin1String("connected")) {
                co_return QVariant();
            }
            if (!state->idle) {
                exchange(*state, 1000);
            }
            co_return counters(*state);
        }
        if (operation == QLatin1String("probe")) {
            ++state->probes;
            exchange(*state, 84);
            co_return QVariant();
        }
        if (operation == QLatin1String("openForSignIn")) {
            const int seconds = arguments.value(QStringLiteral("seconds")).toInt();
            state->operations.append(QStringLiteral("openForSignIn %1").arg(seconds));
            openWindow(*state, seconds);
            co_return QVariant();
        }
        if (operation != QLatin1String("start")) {
            co_return QVariant(); // initialize
        }
        state->operations.append(QStringLiteral("start ")
                                 + arguments.value(QStringLiteral("serverAddress")).toString());
        if (state->refusal) {
            throw engine::ChannelError(*state->refusal);
        }
        if (state->startsToHold > 0) {
            --state->startsToHold;
            const engine::SharedCompletion<> release;
            state->held.push_back(release);
            co_await release.wait();
        }
        state->server = arguments.value(QStringLiteral("serverAddress")).toString();
        state->rx = state->tx = 0;
        state->handshake = QDateTime::currentSecsSinceEpoch();
        state->stage =
            state->silent.contains(state->server) ? QStringLiteral("connecting") : QStringLiteral("connected");
        co_return QVariant();
    }

    // Built outside the coroutine: GCC 12 mishandles some braced initialisers inside one.
    static QVariantMap counters(const State &state)
    {
        return {{QStringLiteral("rxBytes"), state.rx},
                {QStringLiteral("txBytes"), state.tx},
                {QStringLiteral("latestHandshake"), state.handshake}};
    }

    static void openWindow(const State &state, int seconds)
    {
        if (state.channel) {
            const qint64 until = QDateTime::currentSecsSinceEpoch() + seconds;
            state.channel->pushEvent(QStringLiteral("signInWindow"), {{QStringLiteral("openUntil"), until}});
        }
    }

    // `bytes` go out; an answer comes back unless the far side went silent.
    static void exchange(State &state, qint64 bytes)
    {
        state.tx += bytes;
        if (!state.silent.contains(state.server) && !state.hollow.contains(state.server)) {
            state.rx += bytes;
            state.handshake = QDateTime::currentSecsSinceEpoch();
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace testsupport
