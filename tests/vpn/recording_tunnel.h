#pragma once

#include "engine/async.h"
#include "engine/channel.h"
#include "engine/channel_error.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// A tunnel plug-in for the paths the simulated tunnel cannot reach: it records every
// "start" and "stop", answers "start" at once (the tunnel is up right away) or holds it until
// the test fails it or the recorder goes, or refuses it with a given text.
class RecordingTunnel final {
public:
    // Installs itself as `channel`'s handler in place of the plug-in's.
    explicit RecordingTunnel(engine::Channel &channel) : m_state(std::make_shared<State>())
    {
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

private:
    struct State {
        QStringList operations;
        QString stage = QStringLiteral("disconnected");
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
        state->stage = QStringLiteral("connected");
        co_return QVariant();
    }

    std::shared_ptr<State> m_state;
};

} // namespace testsupport
