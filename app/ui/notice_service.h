#pragma once

#include "app/ui/notice.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace core {
class StateGraph;
}

namespace ui {

// Shows the app's notices and message-bar texts. At most one notice is visible: a new one
// replaces it, there is no queue. The root application draws what this service holds; tests
// read it directly.
class NoticeService final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_DISABLE_COPY_MOVE(NoticeService)
    Q_PROPERTY(bool noticeVisible READ noticeVisible NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeIcon READ noticeIcon NOTIFY noticeChanged)
    Q_PROPERTY(bool noticeIconOutlined READ noticeIconOutlined NOTIFY noticeChanged)
    Q_PROPERTY(QColor noticeAccent READ noticeAccent NOTIFY noticeChanged)
    Q_PROPERTY(int noticeSerial READ noticeSerial NOTIFY noticeChanged)
    Q_PROPERTY(bool messageVisible READ messageVisible NOTIFY messageChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY messageChanged)
    Q_PROPERTY(bool messageIsSuccess READ messageIsSuccess NOTIFY messageChanged)
    Q_PROPERTY(int messageSerial READ messageSerial NOTIFY messageChanged)
public:
    // Made by the state graph only: QML must reach the graph's instance through create(), and
    // a default constructor would let the QML engine build a second one of its own.
    explicit NoticeService(core::StateGraph &graph);

    // The graph's notice service, for QML.
    static NoticeService *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    void setTimings(NoticeTimings timings) { m_timings = timings; }

    // Replaces any visible notice with this one for the notice duration.
    void showNotice(const Notice &notice);
    void showNotice(const QString &iconName, const QString &title, const QString &message, ui::NoticeAccent accent,
                    ui::IconStyle iconStyle = ui::IconStyle::Rounded);
    // Cleans and classifies an error text and shows it; shows nothing for an empty text.
    void showErrorNotice(const QString &errorText);
    // A short text in the message bar, replacing the one shown.
    void showMessage(const QString &text, bool isError = false);
    void showMessage(const QString &text, bool isError, std::chrono::milliseconds duration);
    // A short text in the message bar in green: something the user asked for went through.
    void showSuccessMessage(const QString &text, std::chrono::milliseconds duration);

    Q_INVOKABLE void dismissNotice();
    Q_INVOKABLE void dismissMessage();

    [[nodiscard]] const std::optional<Notice> &currentNotice() const { return m_notice; }
    [[nodiscard]] const std::optional<BarMessage> &currentMessage() const { return m_message; }

    [[nodiscard]] bool noticeVisible() const { return m_notice.has_value(); }
    [[nodiscard]] QString noticeTitle() const { return m_notice ? m_notice->title : QString(); }
    [[nodiscard]] QString noticeMessage() const { return m_notice ? m_notice->message : QString(); }
    [[nodiscard]] QString noticeIcon() const { return m_notice ? m_notice->iconName : QString(); }
    [[nodiscard]] bool noticeIconOutlined() const { return m_notice && m_notice->iconStyle == ui::IconStyle::Outlined; }
    [[nodiscard]] QColor noticeAccent() const;
    // Grows with every notice shown, so the card can restart its entrance for a replacement.
    [[nodiscard]] int noticeSerial() const { return m_noticeSerial; }
    [[nodiscard]] bool messageVisible() const { return m_message.has_value(); }
    [[nodiscard]] QString messageText() const { return m_message ? m_message->text : QString(); }
    [[nodiscard]] bool messageIsError() const { return m_message && m_message->isError; }
    [[nodiscard]] bool messageIsSuccess() const { return m_message && m_message->isSuccess; }
    // Grows with every message shown, so an equal message is announced again.
    [[nodiscard]] int messageSerial() const { return m_messageSerial; }

signals:
    void noticeChanged();
    void messageChanged();
    // One per notice shown, including replacements of an equal notice.
    void noticeShown();

private:
    NoticeTimings m_timings;
    std::optional<Notice> m_notice;
    std::optional<BarMessage> m_message;
    int m_noticeSerial = 0;
    int m_messageSerial = 0;
    QTimer m_noticeTimer;
    QTimer m_messageTimer;
};

} // namespace ui
