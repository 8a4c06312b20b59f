/*
 * Runs the ticket loader and the feedback form through the application's object graph against a
 * local backend server. A test may queue a canned reply before it awaits a call; without one the
 * backend answers from its own data. Results are then read from three places: the object under
 * test, the messages it showed, and the requests the server recorded. Each test and data row gets
 * a new environment with an access token already saved, while the profile directory stays the same
 * for the whole run.
 */
#include "app/backend/backend_errors.h"
#include "app/core/detached_task.h"
#include "app/settings/feedback_form.h"
#include "app/settings/feedback_view_model.h"
#include "app/settings/support_tickets.h"
#include "support/app_test_env.h"
#include "support/log_capture.h"

#include <QTest>

using testsupport::await;

namespace {

// Both arguments are raw JSON, so a string brings its own quotes: "\"high\"" gives
// "priority":"high", while "null" gives a JSON null. The pointer leads into a static string that
// the next call overwrites, so copy the text first, as the QByteArray in each data row does.
const char *ticket(const char *priority, const char *isAdmin)
{
    static std::string json;
    json = std::string(R"({"tickets":[{"id":5,"subject":"S","status":"open","priority":)") + priority
           + R"(,"created_at":"2026-01-01","messages":[{"id":1,"user_id":2,"is_admin":)" + isAdmin
           + R"(,"message":"m","created_at":"2026-01-01","attachments":[{"name":"a.png"}]}]}]})";
    return json.c_str();
}

} // namespace

// Support tickets and feedback against the local backend.
class SupportTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_profile.isValid()); }

    void init()
    {
        m_env = std::make_unique<testsupport::AppTestEnv>(m_profile.path());
        // Awaited here so that the token is stored before the test body makes its first request.
        await(m_env->secureStorage().saveTokens(testsupport::BackendFixture::accessToken(), QString()));
    }

    void cleanup() { m_env.reset(); }

    void loadsTicketsStrictly_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        // Each body holds at most one ticket. The two malformed rows differ from a valid ticket in
        // a single field and still expect 0, so one wrong type is enough to reject a ticket.
        QTest::newRow("well formed") << QByteArray(ticket("\"high\"", "1")) << 1;
        QTest::newRow("null priority") << QByteArray(ticket("null", "0")) << 0;
        QTest::newRow("is_admin as true") << QByteArray(ticket("\"low\"", "true")) << 0;
        QTest::newRow("no tickets member") << QByteArray(R"({"status":true})") << 0;
    }

    void loadsTicketsStrictly()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        // Has to be queued before the fetch, which would otherwise get the backend's own ticket
        // list.
        m_env->server().queue("GET", "/api/tickets", devbackend::CannedResponse::json(200, body.toStdString()));
        settings::SupportTickets tickets(m_env->graph());
        await(tickets.fetchTickets());
        QCOMPARE(tickets.tickets().size(), count);
        // The rows that expect 0 leave the list empty, and first() must not be called on an empty
        // list.
        if (count) {
            QCOMPARE(tickets.tickets().first().messages.first().attachments.first().value(QStringLiteral("name")),
                     QJsonValue(QStringLiteral("a.png")));
        }
    }

    void theDemoAccountHasATicket()
    {
        settings::SupportTickets tickets(m_env->graph());
        await(tickets.fetchTickets());
        // Nothing is queued here, so the numbers come from the backend's built-in data: one ticket
        // with two messages.
        QCOMPARE(tickets.tickets().size(), 1);
        QCOMPARE(tickets.tickets().first().messages.size(), 2);
    }

    void sendsFeedback()
    {
        QList<std::pair<QString, settings::FeedbackForm::MessageTone>> messages;
        auto dependencies = settings::FeedbackForm::graphDependencies(m_env->graph());
        // Replaces only the message display and keeps the graph's other dependencies. The lambda
        // refers to the local list, which is declared before the form and so outlives it.
        dependencies.showMessage = [&messages](QString text, settings::FeedbackForm::MessageTone tone) {
            messages.append({text, tone});
        };
        settings::FeedbackForm form(dependencies);
        form.setEmail(QStringLiteral("a@x.test"));
        // Two spaces count as filled in. The check on the sent body below expects them to arrive
        // untrimmed.
        form.setSubject(QStringLiteral("  "));
        form.setMessage(QStringLiteral("Hello"));

        await(form.sendFeedback());

        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first,
                 QStringLiteral("Your form submitted successfully, team will contact you soon!"));
        QVERIFY(form.email().isEmpty() && form.subject().isEmpty() && form.message().isEmpty());
        QVERIFY(!form.isSending());
        const auto sent = m_env->server().requests("POST", "/api/feedback/store");
        QVERIFY(sent.back().body.find("\"subject\":\"  \"") != std::string::npos);

        // The first send succeeded and emptied all three fields, so this one is turned down with
        // the "fill in" message.
        await(form.sendFeedback());
        QCOMPARE(messages.last().first, QStringLiteral("Please fill in all fields"));
        QCOMPARE(messages.last().second, settings::FeedbackForm::MessageTone::Failure);
    }

    void feedbackFailuresKeepTheFields_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        // The queued body is "{}", and status 200 with it still counts as a failure, with the
        // status number at the end of the text. Status 426 has a text of its own without the
        // "Error sending feedback" prefix.
        QTest::newRow("200 is not success") << 200 << "Error sending feedback: Failed to send feedback: 200";
        QTest::newRow("refused version") << 426 << "This app version is no longer supported. Please update the app.";
    }

    void feedbackFailuresKeepTheFields()
    {
        QFETCH(int, status);
        QFETCH(QString, failure);
        m_env->server().queue("POST", "/api/feedback/store", devbackend::CannedResponse::json(status, "{}"));
        settings::FeedbackForm form(m_env->graph());
        form.setEmail(QStringLiteral("a@x.test"));
        form.setSubject(QStringLiteral("S"));
        form.setMessage(QStringLiteral("M"));
        // The failure comes out of the awaited task as an exception, and its what() must equal the
        // row's text in full.
        try {
            await(form.sendFeedback());
            QFAIL("the send should fail");
        } catch (const std::exception &error) {
            QCOMPARE(QString::fromUtf8(error.what()), failure);
        }
        // A failed send keeps what was typed, so it can be sent again, and the sending flag is
        // cleared on this path too.
        QCOMPARE(form.message(), QStringLiteral("M"));
        QVERIFY(!form.isSending());
    }

    // Two quick presses send one message: the second comes while the first still reads the token.
    void twoQuickPressesSendOnce_data()
    {
        QTest::addColumn<bool>("throughTheScreen");
        QTest::newRow("the form asked twice") << false;
        QTest::newRow("the screen's button pressed twice") << true;
    }

    void twoQuickPressesSendOnce()
    {
        QFETCH(bool, throughTheScreen);
        // Taken from the graph rather than built here, so that the screen below works on the same
        // form and isSending() reflects its presses.
        settings::FeedbackForm &form = m_env->graph().read<settings::FeedbackForm>();
        form.setEmail(QStringLiteral("a@x.test"));
        form.setSubject(QStringLiteral("S"));
        form.setMessage(QStringLiteral("M"));
        settings::FeedbackViewModel screen(m_env->graph());

        for (int press = 0; press < 2; ++press) {
            if (throughTheScreen) {
                screen.submit();
            } else {
                core::startDetached(form.sendFeedback(), QStringLiteral("Sending feedback"));
            }
            // Checked without returning to the event loop, so the flag must already be set when
            // the press returns. That is what lets the second press see a send under way.
            QVERIFY(form.isSending());
        }

        QTRY_VERIFY(!form.isSending());
        // Gives a stray second request time to reach the server before the requests are counted.
        QTest::qWait(100);
        QCOMPARE(m_env->server().requests("POST", "/api/feedback/store").size(), std::size_t(1));
        QVERIFY(form.message().isEmpty());
    }

private:
    QTemporaryDir m_profile;
    std::unique_ptr<testsupport::AppTestEnv> m_env;
};

QTEST_MAIN(SupportTest)
#include "tst_support.moc"
