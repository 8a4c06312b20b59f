#include "app/settings/feedback_view_model.h"

#include "app/settings/feedback_form.h"
#include "app/shell/app_context.h"
#include "app/shell/detached_task.h"
#include "app/shell/navigator.h"
#include "app/shell/state_graph.h"

namespace settings {

namespace {

shell::StateGraph &appGraph()
{
    shell::AppContext *context = shell::AppContext::current();
    Q_ASSERT_X(context, "FeedbackViewModel", "the feedback screen is built after start-up installed the app context");
    return context->graph();
}

} // namespace

FeedbackViewModel::FeedbackViewModel(QObject *parent)
    : FeedbackViewModel(appGraph().read<FeedbackForm>(), appGraph().read<shell::Navigator>(), parent)
{
}

FeedbackViewModel::FeedbackViewModel(FeedbackForm &form, shell::Navigator &navigator, QObject *parent)
    : QObject(parent), m_form(&form), m_navigator(&navigator)
{
    connect(&form, &FeedbackForm::fieldsChanged, this, &FeedbackViewModel::fieldsChanged);
    connect(&form, &FeedbackForm::sendingChanged, this, &FeedbackViewModel::sendingChanged);
}

QString FeedbackViewModel::email() const { return m_form ? m_form->email() : QString(); }

void FeedbackViewModel::setEmail(const QString &email)
{
    if (m_form) {
        m_form->setEmail(email);
    }
}

QString FeedbackViewModel::subject() const { return m_form ? m_form->subject() : QString(); }

void FeedbackViewModel::setSubject(const QString &subject)
{
    if (m_form) {
        m_form->setSubject(subject);
    }
}

QString FeedbackViewModel::message() const { return m_form ? m_form->message() : QString(); }

void FeedbackViewModel::setMessage(const QString &message)
{
    if (m_form) {
        m_form->setMessage(message);
    }
}

bool FeedbackViewModel::sending() const { return m_form && m_form->isSending(); }

void FeedbackViewModel::submit()
{
    if (m_form && !m_form->isSending()) {
        shell::startDetached(send(m_form), QStringLiteral("Sending feedback"));
    }
}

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
