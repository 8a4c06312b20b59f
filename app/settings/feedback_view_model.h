#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/core/followed_container.h"

namespace ui {
class Navigator;
}

namespace settings {

class FeedbackForm;

// The "Contact Us" screen over the feedback form, which lives outside the screen: the fields as
// typed, the busy button while a send is under way, and the back arrow.
// Not final: QML wraps creatable types in a class derived from them.
class FeedbackViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(FeedbackViewModel)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY fieldsChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY fieldsChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
public:
    explicit FeedbackViewModel(QObject *parent = nullptr);
    explicit FeedbackViewModel(core::StateGraph &graph, QObject *parent = nullptr);

    [[nodiscard]] QString email() const;
    void setEmail(const QString &email);
    [[nodiscard]] QString subject() const;
    void setSubject(const QString &subject);
    [[nodiscard]] QString message() const;
    void setMessage(const QString &message);
    [[nodiscard]] bool sending() const;

    // "Submit Message": sends the form unless a send is under way. A failed send shows nothing
    // here (it is logged); the fields keep their text and the button is usable again.
    Q_INVOKABLE void submit();
    // The back arrow.
    Q_INVOKABLE void close();

signals:
    void fieldsChanged();
    void sendingChanged();

private:
    static QCoro::Task<> send(QPointer<FeedbackForm> form);

    core::FollowedContainer<FeedbackForm> m_form;
    QPointer<ui::Navigator> m_navigator;
};

} // namespace settings
