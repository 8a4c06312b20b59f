#pragma once

#include "app/account/auth_state.h"
#include "app/core/state_holder.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace core {
class StateGraph;
}

namespace account {

// The sign-in screen (both layouts): the form's state, the busy flag, and the rules that turn
// each new AuthState into an error notice, or the main window after the catalogue has been
// reloaded. Busy follows the account's loading state, so every sign-in screen shows the one
// account operation that runs; only the screen that started a sign-in takes the user into the app.
// Not final: QML wraps creatable types in a class derived from them.
class SignInViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(SignInViewModel)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(bool hidePassword READ hidePassword NOTIFY formChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY formChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    struct Dependencies {
        std::function<const core::StateHolder<AuthState> &()> authState;
        std::function<QCoro::Task<>(QString email, QString password)> login;
        std::function<QCoro::Task<>()> signInWithGoogle;
        // The catalogue reloaded with force; awaited before the main window opens.
        std::function<QCoro::Task<>()> reloadServers;
        // The forced refresh of the user's data, started without waiting.
        std::function<void()> refreshProfile;
    };

    explicit SignInViewModel(QObject *parent = nullptr);
    SignInViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString &email);
    [[nodiscard]] QString password() const { return m_password; }
    void setPassword(const QString &password);
    [[nodiscard]] bool hidePassword() const { return m_hidePassword; }
    [[nodiscard]] bool rememberMe() const { return m_rememberMe; }
    void setRememberMe(bool rememberMe);
    [[nodiscard]] bool compact() const { return m_compact; }
    void setCompact(bool compact);
    [[nodiscard]] bool busy() const;

    // Each does nothing while busy.
    Q_INVOKABLE void login();
    Q_INVOKABLE void continueWithGoogle();
    Q_INVOKABLE void togglePasswordVisibility();
    // Open the password reset or sign-up screen of the same layout on top of this one.
    Q_INVOKABLE void openPasswordReset();
    Q_INVOKABLE void openSignUp();

    // The error as the notice shows it: without "[", "]" and ",".
    [[nodiscard]] static QString noticeText(const QString &error);

signals:
    void formChanged();
    void compactChanged();
    void busyChanged();

private:
    void onAuthState(const AuthState &previous, const AuthState &next);
    void openOnTop(const char *route);

    core::StateGraph &m_graph;
    Dependencies m_dependencies;
    QString m_email;
    QString m_password;
    bool m_hidePassword = true;
    bool m_rememberMe = false;
    bool m_compact = false;
    bool m_startedSignIn = false;
    bool m_enteringMain = false;
};

} // namespace account
