#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace account {

// Ends a session, however it ends (the side menu, a rejected token, no token at connect): the
// tunnel down, every trace of the account gone from memory and storage, the server told, and
// the user back on the sign-in screen, with a message when one is given. One logout at a time.
class SessionService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionService)
public:
    struct Dependencies {
        // Makes every piece of work started for the signed-in user stale, before anything else.
        std::function<void()> endSessionWork;
        std::function<QCoro::Task<>()> disconnectVpn;
        std::function<QCoro::Task<>()> clearAuthSession;
        // Empties the profile (when there is one) and lowers the profile-ready flag.
        std::function<QCoro::Task<>()> clearProfile;
        // Drops every container that holds the signed-in user's data. The profile is not among
        // them: it is emptied instead, and kept so that its ready flag is raised once per run.
        std::function<void()> discardUserContainers;
        std::function<QCoro::Task<std::optional<QString>>()> readAccessToken;
        std::function<void()> showSignIn;
        std::function<void(QString message)> showErrorNotice;
        std::chrono::milliseconds vpnDisconnectLimit{std::chrono::seconds(5)};
    };

    explicit SessionService(core::StateGraph &graph);
    explicit SessionService(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] bool isLoggingOut() const { return m_loggingOut; }

    // The whole sign-out; a call while one runs returns at once (its message is not shown).
    // Lets only unexpected failures through.
    QCoro::Task<> logout(std::optional<QString> message = std::nullopt);
    // logout with "Your session has ended. Please log in again." as a task of its own; returns
    // at once.
    void requestLogout();
    // The backend rejected `token`: a logout with `message`, unless a logout runs already or the
    // stored token is another one (a newer sign-in must not be undone).
    QCoro::Task<> handleUnauthorized(QString token, QString message);

    // Points the session-end gate and the logout request of the configuration request at the
    // graph's service.
    static void installGateTargets();

private:
    static QCoro::Task<> runLogout(QPointer<SessionService> self, std::optional<QString> message);
    static QCoro::Task<> runHandleUnauthorized(QPointer<SessionService> self, QString token, QString message);

    Dependencies m_dependencies;
    bool m_loggingOut = false;
};

// The keys of the location selection, removed at every sign-out.
[[nodiscard]] const QStringList &selectionPreferenceKeys();

} // namespace account
