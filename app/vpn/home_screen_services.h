#pragma once

#include "app/ui/notice.h"
#include "app/vpn/screen_connection.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace vpn {

struct HomeScreenTimings {
    std::chrono::milliseconds autoConnectDelay{800};
    std::chrono::milliseconds connectingDotsInterval{400};
    std::chrono::milliseconds messageDuration{4000};
};

// Whether the internet was found at start, as the start-up check saw it, and a way to hear when
// that answer may have changed (a connectivity change) while `context` lives. Empty when no
// check runs: the answer is then unknown, which counts as available.
struct InternetCheck {
    std::function<std::optional<bool>()> answer;
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> changed)> listen;
};

// What the home screen uses of the rest of the program.
struct HomeScreenServices {
    ScreenConnection connection;
    // Whether the splash check found the internet; none (not checked) counts as available.
    std::function<std::optional<bool>()> hasInternet;
    // Calls `changed` when that answer may have changed (a connectivity change) while `context` lives.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> changed)> listenInternet;
    // The profile has loaded; and a way to hear when that changes.
    std::function<bool()> profileReady;
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> changed)> listenProfileReady;
    // The "auto_connect" preference.
    std::function<QCoro::Task<bool>()> readAutoConnect;
    std::function<void(ui::Notice)> showNotice;
    std::function<void(QString text, std::chrono::milliseconds duration)> showMessage;
    HomeScreenTimings timings;
};

// The running program's services for home screens, kept in the state graph so a test can put
// its own in place before a screen is created from QML.
class HomeScreenEnvironment final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeScreenEnvironment)
public:
    explicit HomeScreenEnvironment(core::StateGraph &graph, InternetCheck internet = {});
    explicit HomeScreenEnvironment(HomeScreenServices services);

    [[nodiscard]] const HomeScreenServices &services() const { return m_services; }

private:
    HomeScreenServices m_services;
};

} // namespace vpn
