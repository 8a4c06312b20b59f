#pragma once

#include "app/account/auth_state.h"
#include "app/account/password_strength.h"
#include "app/account/sign_in_completion.h"
#include "app/core/state_holder.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace core {
class StateGraph;
}

namespace account {

// The sign-up screen (both layouts): the form with its password strength and consent mark, the
// consent check before anything is sent, and the rules that turn each new AuthState into a
// notice, the wide sign-in screen after a wide sign-up, or (compact layout, Google sign-in) the
// main window.
// Not final: QML wraps creatable types in a class derived from them.
class SignUpViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(SignUpViewModel)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(bool hidePassword READ hidePassword NOTIFY formChanged)
    Q_PROPERTY(bool consentTicked READ consentTicked WRITE setConsentTicked NOTIFY formChanged)
    Q_PROPERTY(bool strengthVisible READ strengthVisible NOTIFY formChanged)
    Q_PROPERTY(QString strengthLabel READ strengthLabel NOTIFY formChanged)
    Q_PROPERTY(double strengthFraction READ strengthFraction NOTIFY formChanged)
    Q_PROPERTY(QColor strengthColor READ strengthColor NOTIFY formChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QStringList consentStatements READ consentStatements CONSTANT)
public:
    struct Dependencies {
        std::function<const core::StateHolder<AuthState> &()> authState;
        std::function<QCoro::Task<>(QString email, QString name, QString password)> signup;
        std::function<QCoro::Task<>()> signInWithGoogle;
        std::function<void()> resetMessages;
        // After a Google sign-in started here (compact layout).
        SignInCompletion completion;
    };

    explicit SignUpViewModel(QObject *parent = nullptr);
    SignUpViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] QString userName() const { return m_userName; }
    void setUserName(const QString &userName);
    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString &email);
    [[nodiscard]] QString password() const { return m_password; }
    void setPassword(const QString &password);
    [[nodiscard]] bool hidePassword() const { return m_hidePassword; }
    [[nodiscard]] bool consentTicked() const { return m_consentTicked; }
    void setConsentTicked(bool ticked);
    [[nodiscard]] bool strengthVisible() const { return !m_strength.label.isEmpty(); }
    [[nodiscard]] QString strengthLabel() const { return m_strength.label; }
    [[nodiscard]] double strengthFraction() const { return m_strength.fraction; }
    [[nodiscard]] QColor strengthColor() const { return m_strength.color; }
    [[nodiscard]] bool compact() const { return m_compact; }
    void setCompact(bool compact);
    [[nodiscard]] bool loading() const;

    // The statements of the User Consent Policy, in the order the dialog lists them.
    [[nodiscard]] static QStringList consentStatements();
    // The notice text for a missing consent mark in this layout.
    [[nodiscard]] QString missingConsentText() const;

    // Called once the screen has drawn its first frame: clears earlier results and errors.
    Q_INVOKABLE void screenShown();
    // Without the consent mark: an error notice and nothing sent. Nothing either while an account
    // request runs.
    Q_INVOKABLE void signUp();
    Q_INVOKABLE void continueWithGoogle();
    Q_INVOKABLE void togglePasswordVisibility();
    // "Login": the sign-in screen of the same layout in place of this one.
    Q_INVOKABLE void openSignIn();

signals:
    void formChanged();
    void compactChanged();
    void loadingChanged();

private:
    void onAuthState(const AuthState &next);

    core::StateGraph &m_graph;
    Dependencies m_dependencies;
    QString m_userName;
    QString m_email;
    QString m_password;
    PasswordStrength m_strength;
    bool m_hidePassword = true;
    bool m_consentTicked = false;
    bool m_compact = false;
    bool m_enteringMain = false;
};

} // namespace account
