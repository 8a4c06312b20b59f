#pragma once

#include "app/account/auth_state.h"
#include "app/core/state_holder.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace core {
class StateGraph;
}

namespace account {

// The password reset screen (both layouts): asks the backend for a reset e-mail and reports the
// outcome as a notice. It never leaves by itself; the form stays filled for another attempt.
// Not final: QML wraps creatable types in a class derived from them.
class ResetPasswordViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(ResetPasswordViewModel)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    struct Dependencies {
        std::function<const core::StateHolder<AuthState> &()> authState;
        std::function<QCoro::Task<>(QString email)> forgotPassword;
    };

    explicit ResetPasswordViewModel(QObject *parent = nullptr);
    ResetPasswordViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString &email);
    [[nodiscard]] bool compact() const { return m_compact; }
    void setCompact(bool compact);
    [[nodiscard]] bool loading() const;

    // A blank e-mail: an error notice and nothing sent; otherwise the trimmed e-mail is sent.
    // Nothing while an account request runs.
    Q_INVOKABLE void submit();
    // "Back to Login": the sign-in screen of the same layout in place of this one.
    Q_INVOKABLE void openSignIn();
    // The back arrow: closes this screen, uncovering the one that opened it.
    Q_INVOKABLE void close();

signals:
    void emailChanged();
    void compactChanged();
    void loadingChanged();

private:
    void onAuthState(const AuthState &next);

    core::StateGraph &m_graph;
    Dependencies m_dependencies;
    QString m_email;
    bool m_compact = false;
};

} // namespace account
