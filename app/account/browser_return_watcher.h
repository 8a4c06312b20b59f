#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace account {

// Gives a browser sign-in up when the user comes back to the app without finishing it: once the
// app has lost the foreground, its return starts a countdown whose end runs the give-up action;
// leaving again before the end stops the countdown.
class BrowserReturnWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserReturnWatcher)
public:
    BrowserReturnWatcher(std::chrono::milliseconds giveUpDelay, std::function<void()> giveUp,
                         QObject *parent = nullptr);

    void onApplicationStateChanged(Qt::ApplicationState state);

    [[nodiscard]] bool hasLeft() const { return m_hasLeft; }
    [[nodiscard]] bool isCountingDown() const { return m_timer.isActive(); }

    void stop() { m_timer.stop(); }

private:
    bool m_hasLeft = false;
    QTimer m_timer;
    std::function<void()> m_giveUp;
};

} // namespace account
