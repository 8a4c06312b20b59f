/*
 * Turns application state changes into a single-shot countdown: the state handler starts and stops
 * the timer, and its timeout runs the give-up action.
 */
#include "app/account/browser_return_watcher.h"

namespace account {

BrowserReturnWatcher::BrowserReturnWatcher(std::chrono::milliseconds giveUpDelay, std::function<void()> giveUp,
                                           QObject *parent)
    : QObject(parent), m_giveUp(std::move(giveUp))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(giveUpDelay);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_giveUp) {
            m_giveUp();
        }
    });
}

void BrowserReturnWatcher::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        // m_hasLeft is not reset, so each later activation starts the full delay anew.
        if (m_hasLeft) {
            m_timer.start();
        }
        return;
    }
    m_hasLeft = true;
    m_timer.stop();
}

} // namespace account
