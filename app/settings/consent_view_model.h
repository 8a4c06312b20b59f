#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace settings {

// The user consent screen: the terms, the "I agree" mark, and acceptConsent, which records the
// consent once per installation and moves on to the compact sign-in screen. A screen opened
// when consent is already recorded moves on at once.
// Not final: QML wraps creatable types in a class derived from them.
class ConsentViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY_MOVE(ConsentViewModel)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)
    Q_PROPERTY(QStringList terms READ terms CONSTANT)
public:
    struct Dependencies {
        std::function<QCoro::Task<std::optional<bool>>()> readConsent;
        std::function<QCoro::Task<>()> writeConsent; // throws when the preference cannot be saved
    };

    explicit ConsentViewModel(QObject *parent = nullptr);
    ConsentViewModel(core::StateGraph &graph, Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies preferenceDependencies();

    void classBegin() override {}
    void componentComplete() override { moveOnWhenAlreadyGiven(); }

    // Reads the recorded consent; when it is there, replaces the screen with the sign-in screen.
    void moveOnWhenAlreadyGiven();

    [[nodiscard]] bool agreed() const { return m_agreed; }
    void setAgreed(bool agreed);
    [[nodiscard]] static QStringList terms();

    // Only while agreed: records the consent, then opens the compact sign-in screen; a failure
    // to record it is shown in the message bar and the screen stays.
    Q_INVOKABLE void acceptConsent();

signals:
    void agreedChanged();

private:
    static QCoro::Task<> runCheck(QPointer<ConsentViewModel> self);
    static QCoro::Task<> runAccept(QPointer<ConsentViewModel> self);
    void openSignIn();

    core::StateGraph &m_graph;
    Dependencies m_dependencies;
    bool m_agreed = false;
    bool m_accepting = false; // a second press while the consent is being saved does nothing
};

} // namespace settings
