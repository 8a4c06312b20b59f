/*
 * Sends the user's feedback to the backend and reports how it went. sendFeedback enters runSend,
 * which marks the form as sending, reads the access token, checks the fields, posts them and
 * clears them on success. Token reading, messages and configuration come in through Dependencies,
 * so the form itself needs no state graph. The coroutine follows the form through a QPointer, as
 * the form may be destroyed during either wait. Empty fields only show a message, while a missing
 * token or a failed request leaves through the returned task as an exception.
 */
#include "app/settings/feedback_form.h"

#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_client.h"
#include "app/backend/json_answer.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/profile/sign_in_answer.h"
#include "app/storage/secure_storage_service.h"
#include "app/ui/notice_service.h"

#include <QJsonObject>

#include <stdexcept>

namespace settings {

namespace {

QJsonObject feedbackBody(const QString &email, const QString &subject, const QString &message)
{
    return QJsonObject{
        {QStringLiteral("email"), email}, {QStringLiteral("subject"), subject}, {QStringLiteral("message"), message}};
}

} // namespace

FeedbackForm::FeedbackForm(core::StateGraph &graph) : FeedbackForm(graphDependencies(graph)) {}

FeedbackForm::FeedbackForm(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

FeedbackForm::Dependencies FeedbackForm::graphDependencies(core::StateGraph &graph)
{
    // The message function keeps this pointer, so the graph must outlive the form and each copy of
    // its dependencies.
    core::StateGraph *const app = &graph;
    return Dependencies{
        .readAccessToken = [secure = storage::SecureStorageService(graph)] { return secure.getAccessToken(); },
        .showMessage =
            [app](QString text, MessageTone tone) {
                auto &notices = app->read<ui::NoticeService>();
                if (tone == MessageTone::Success) {
                    notices.showSuccessMessage(text, std::chrono::seconds(4));
                } else {
                    notices.showMessage(text, true, std::chrono::seconds(4));
                }
            },
        .config = graph.config(),
    };
}

void FeedbackForm::setEmail(const QString &email)
{
    // The three field setters share one signal and raise it only on a real change, so a handler
    // that writes the same value back does not set off another round.
    if (email != m_email) {
        m_email = email;
        emit fieldsChanged();
    }
}

void FeedbackForm::setSubject(const QString &subject)
{
    if (subject != m_subject) {
        m_subject = subject;
        emit fieldsChanged();
    }
}

void FeedbackForm::setMessage(const QString &message)
{
    if (message != m_message) {
        m_message = message;
        emit fieldsChanged();
    }
}

void FeedbackForm::setSending(bool sending)
{
    if (sending != m_sending) {
        m_sending = sending;
        emit sendingChanged();
    }
}

QCoro::Task<> FeedbackForm::sendFeedback() { return runSend(QPointer<FeedbackForm>(this)); }

QCoro::Task<> FeedbackForm::runSend(QPointer<FeedbackForm> self)
{
    // Marked before the token is read, so a second press during that read sends nothing more.
    if (self->m_sending) {
        co_return;
    }
    self->setSending(true);
    // This copy lives in the coroutine frame, so the token reader and the message function stay
    // usable when the form is destroyed during a wait.
    const Dependencies dependencies = self->m_dependencies;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> reading = dependencies.readAccessToken();
        const std::optional<QString> token = co_await std::move(reading);
        if (!self) {
            co_return;
        }
        // Tested before the fields, so an empty form without a token ends in the token error, not
        // in the prompt to fill it in.
        if (!token) {
            throw std::runtime_error("Token is missing");
        }
        // The fields are read after the token wait, so edits made during it are what gets checked
        // and sent.
        if (self->m_email.isEmpty() || self->m_subject.isEmpty() || self->m_message.isEmpty()) {
            dependencies.showMessage(QStringLiteral("Please fill in all fields"), MessageTone::Failure);
            self->setSending(false);
            co_return;
        }
        QCoro::Task<backend::HttpResponse> sending = backend::http::fetch(backend::endpointRequest(
            dependencies.config, backend::endpoints::kFeedback, backend::authHeaders(dependencies.config, *token),
            feedbackBody(self->m_email, self->m_subject, self->m_message)));
        const backend::HttpResponse response = co_await std::move(sending);
        const QJsonValue answer = backend::checkedJsonBody(response);
        // Only 201 counts as success; even a 200 ends as "Failed to send feedback: 200".
        if (response.statusCode != 201) {
            const QString text = QStringLiteral("Failed to send feedback: %1").arg(response.statusCode);
            logSink(text);
            throw std::runtime_error(text.toStdString());
        }
        // Logged even when the form is gone, because the feedback has been accepted by then.
        logSink(QStringLiteral("Feedback sent successfully: ") + core::redactedJsonText(answer));
        if (self) {
            self->setEmail({});
            self->setSubject({});
            self->setMessage({});
            dependencies.showMessage(QStringLiteral("Your form submitted successfully, team will contact you soon!"),
                                     MessageTone::Success);
            // Comes last, so the form takes no new send until its fields are cleared.
            self->setSending(false);
        }
        co_return;
    } catch (const backend::UnsupportedVersionError &) {
        // Passed on with its own type, not wrapped like the failures below, so the caller can tell
        // it apart.
        failure = std::current_exception();
    } catch (const std::exception &error) {
        const QString text = QStringLiteral("Error sending feedback: ") + core::loggableErrorText(error);
        logSink(text);
        // The caller gets a plain runtime_error with the same text as the log, whatever the
        // original type was.
        failure = std::make_exception_ptr(std::runtime_error(text.toStdString()));
    }
    if (self) {
        self->setSending(false);
    }
    // Reached only from the two handlers, each of which has set failure; the other paths return
    // earlier.
    std::rethrow_exception(failure);
}

} // namespace settings
