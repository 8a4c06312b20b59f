/*
 * Puts the contact form in front of QML while keeping no field text of its own. Getters and
 * setters go straight through m_form, and the form's two change signals are sent on under the same
 * names. submit() starts a detached send on the form, and close() asks the navigator to pop.
 */
#include "app/settings/feedback_view_model.h"

#include "app/core/detached_task.h"
#include "app/core/state_graph.h"
#include "app/settings/feedback_form.h"
#include "app/ui/navigator.h"
#include "app/ui/qml_graph.h"

namespace settings {

FeedbackViewModel::FeedbackViewModel(QObject *parent) : FeedbackViewModel(ui::QmlGraph::graph(), parent) {}

FeedbackViewModel::FeedbackViewModel(core::StateGraph &graph, QObject *parent)
    : QObject(parent),
      m_form(
          graph, this,
          [this](FeedbackForm &form, QObject *context) {
              connect(&form, &FeedbackForm::fieldsChanged, context, [this] { emit fieldsChanged(); });
              connect(&form, &FeedbackForm::sendingChanged, context, [this] { emit sendingChanged(); });
          },
          [this] {
              // All four properties read through m_form, so both signals are needed to make QML
              // read every one again.
              emit fieldsChanged();
              emit sendingChanged();
          }),
      m_navigator(&graph.read<ui::Navigator>())
{
    static_cast<void>(m_form.get());
}

QString FeedbackViewModel::email() const { return m_form->email(); }

void FeedbackViewModel::setEmail(const QString &email) { m_form->setEmail(email); }

QString FeedbackViewModel::subject() const { return m_form->subject(); }

void FeedbackViewModel::setSubject(const QString &subject) { m_form->setSubject(subject); }

QString FeedbackViewModel::message() const { return m_form->message(); }

void FeedbackViewModel::setMessage(const QString &message) { m_form->setMessage(message); }

bool FeedbackViewModel::sending() const { return m_form->isSending(); }

void FeedbackViewModel::submit()
{
    // Tested here so that no detached task is started at all while a send is under way.
    if (!m_form->isSending()) {
        core::startDetached(send(&m_form.get()), QStringLiteral("Sending feedback"));
    }
}

// Static and given only the form: after the co_await nothing touches the view model, which may be
// gone by then.
QCoro::Task<> FeedbackViewModel::send(QPointer<FeedbackForm> form)
{
    try {
        QCoro::Task<> sending = form->sendFeedback();
        co_await std::move(sending);
    } catch (...) {
        // Already logged by the form; a refused version has reached the update gate as well.
    }
}

void FeedbackViewModel::close()
{
    if (m_navigator) {
        m_navigator->pop();
    }
}

} // namespace settings
