/*
 * Holds the current notice and the current bar message, each with its own timer and serial, so one
 * can come and go without touching the other. Showing stores the content, raises the serial,
 * starts the timer and then signals; the timer ends in the same dismiss method that QML can call.
 */
#include "app/ui/notice_service.h"

#include "app/core/state_graph.h"
#include "app/ui/qml_graph.h"

#include <QQmlEngine>

namespace ui {

NoticeService::NoticeService(core::StateGraph &)
{
    m_noticeTimer.setSingleShot(true);
    m_messageTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, &NoticeService::dismissNotice);
    connect(&m_messageTimer, &QTimer::timeout, this, &NoticeService::dismissMessage);
}

NoticeService *NoticeService::create(QQmlEngine *, QJSEngine *)
{
    auto *service = &QmlGraph::graph().read<NoticeService>();
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

void NoticeService::showNotice(const Notice &notice)
{
    m_notice = notice;
    ++m_noticeSerial;
    // Starting a running timer restarts it, so a replacement gets its full time: with 3000 ms, a
    // notice replaced after 2 seconds closes 5 seconds after the first one appeared.
    m_noticeTimer.start(m_timings.notice);
    emit noticeChanged();
    emit noticeShown();
}

void NoticeService::showNotice(const QString &iconName, const QString &title, const QString &message,
                               ui::NoticeAccent accent, ui::IconStyle iconStyle)
{
    showNotice(
        Notice{.iconName = iconName, .iconStyle = iconStyle, .title = title, .message = message, .accent = accent});
}

void NoticeService::showErrorNotice(const QString &errorText)
{
    const std::optional<ui::ErrorNotice> notice = ui::errorNoticeFor(errorText);
    if (!notice) {
        return;
    }
    showNotice(notice->iconName, notice->title, notice->message, notice->accent, notice->iconStyle);
}

void NoticeService::showMessage(const QString &text, bool isError) { showMessage(text, isError, m_timings.message); }

void NoticeService::showMessage(const QString &text, bool isError, std::chrono::milliseconds duration)
{
    m_message = BarMessage{.text = text, .isError = isError};
    ++m_messageSerial;
    m_messageTimer.start(duration);
    emit messageChanged();
}

void NoticeService::showSuccessMessage(const QString &text, std::chrono::milliseconds duration)
{
    // isError keeps its default of false, so a success message is not flagged as an error too.
    m_message = BarMessage{.text = text, .isSuccess = true};
    ++m_messageSerial;
    m_messageTimer.start(duration);
    emit messageChanged();
}

void NoticeService::dismissNotice()
{
    // An early close must also stop the timer, which would otherwise still fire later.
    m_noticeTimer.stop();
    // The exchange clears the notice and tells whether there was one, so dismissing twice signals
    // once. The state is already empty when the slots run.
    if (std::exchange(m_notice, std::nullopt)) {
        emit noticeChanged();
    }
}

void NoticeService::dismissMessage()
{
    m_messageTimer.stop();
    if (std::exchange(m_message, std::nullopt)) {
        emit messageChanged();
    }
}

QColor NoticeService::noticeAccent() const
{
    // With no notice the binding still needs a colour, so it falls back to the default accent.
    return ui::accentColor(m_notice ? m_notice->accent : ui::NoticeAccent::ErrorRed);
}

} // namespace ui
