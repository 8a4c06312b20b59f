#pragma once

#include "app/account/device_details.h"
#include "app/backend/endpoints.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace engine {
class Channel;
}

namespace shell {
class StateGraph;
}

namespace account {

// Account requests of the signed-in user's session. One per process (a state container), so the
// device details and the public address it found last for the whole run.
class AuthService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthService)
public:
    struct Environment {
        std::function<engine::Channel *()> deviceInfo;  // the "device_info" channel
        std::function<QCoro::Task<QString>()> deviceId; // the install device id
        std::function<QUrl()> publicIpEchoUrl;
        std::chrono::milliseconds publicIpLimit = backend::endpoints::kPublicIpLimitAtSignIn;
    };

    // The running app's: its plug-ins, its device id and its settings.
    explicit AuthService(shell::StateGraph &graph);
    explicit AuthService(Environment environment, QObject *parent = nullptr);

    // This computer's description; read once, then reused with the current device id.
    [[nodiscard]] QCoro::Task<DeviceDetails> getDeviceDetails();

    // The public address the echo service sees, or "null" when it cannot tell (not kept, so the
    // next sign-in asks again).
    [[nodiscard]] QCoro::Task<QString> getLoginIpAddress();

    [[nodiscard]] static Environment processEnvironment();

private:
    static QCoro::Task<DeviceDetails> deviceDetailsOf(QPointer<AuthService> self);
    static QCoro::Task<QString> loginIpAddressOf(QPointer<AuthService> self);

    Environment m_environment;
    std::optional<DeviceDetails> m_deviceDetails;
    std::optional<QString> m_loginIpAddress;
};

} // namespace account
