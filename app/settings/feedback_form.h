#pragma once

#include "app/core/app_config.h"
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace settings {

// The "Contact Us" form: its three fields outlive the screen, so text typed and left unsent is
// still there when it opens again, and the sending flag keeps the button busy during a send.
// A per-user container: sign-out discards it with what was typed.
class FeedbackForm final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackForm)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY fieldsChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY fieldsChanged)
    Q_PROPERTY(bool sending READ isSending NOTIFY sendingChanged)
public:
    enum class MessageTone { Success, Failure };

    struct Dependencies {
        std::function<QCoro::Task<std::optional<QString>>()> readAccessToken;
        // A short message-bar text, green for success, red otherwise, shown for 4 seconds.
        std::function<void(QString text, MessageTone tone)> showMessage;
        core::AppConfig config; // where the backend is
    };

    explicit FeedbackForm(core::StateGraph &graph);
    explicit FeedbackForm(Dependencies dependencies, QObject *parent = nullptr);

    [[nodiscard]] static Dependencies graphDependencies(core::StateGraph &graph);

    [[nodiscard]] const QString &email() const { return m_email; }
    [[nodiscard]] const QString &subject() const { return m_subject; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] bool isSending() const { return m_sending; }
    void setEmail(const QString &email);
    void setSubject(const QString &subject);
    void setMessage(const QString &message);

    // POST "/api/feedback/store" with the fields as typed. Empty fields: a red message and
    // nothing sent. Status 201: fields emptied and a green message. Anything else fails with the
    // logged text; a refused version passes as UnsupportedVersionError. The sending flag is set
    // at once and cleared in every case; a call while it is set does nothing.
    QCoro::Task<> sendFeedback();

signals:
    void fieldsChanged();
    void sendingChanged();

private:
    static QCoro::Task<> runSend(QPointer<FeedbackForm> self);
    void setSending(bool sending);

    Dependencies m_dependencies;
    QString m_email;
    QString m_subject;
    QString m_message;
    bool m_sending = false;
};

} // namespace settings
