/*
 * Checks what becomes of an exception in a task nobody awaits: it must end up in the log, behind
 * the text given to startDetached() and without the secrets in its message. work() sleeps, sets a
 * shared flag and then returns or throws as the row asks. The test uses the flag to see that the
 * task outlives the call, then compares the captured log lines.
 */
#include "app/core/detached_task.h"
#include "engine/async.h"
#include "support/log_capture.h"

#include <QTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

enum class Outcome { Succeeds, ThrowsStdException, ThrowsSomethingElse };

// Waits a little first, so the task is still running when startDetached has returned.
QCoro::Task<> work(Outcome outcome, std::shared_ptr<bool> finished)
{
    co_await engine::sleep(10ms);
    *finished = true;
    switch (outcome) {
    case Outcome::Succeeds:
        co_return;
    case Outcome::ThrowsStdException:
        throw std::runtime_error(R"(save failed for {"access_token":"tok-secret"} with Bearer tok-secret)");
    case Outcome::ThrowsSomethingElse:
        // An int is no std::exception, so this gets past a handler for that type and has no what()
        // to log.
        throw 42;
    }
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestDetachedTask final : public QObject {
    Q_OBJECT

private slots:
    void aFailureIsLoggedRedacted_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("lines"); // each a line's beginning
        QTest::newRow("success logs nothing") << Outcome::Succeeds << QStringList();
        QTest::newRow("an exception is logged after `what`")
            << Outcome::ThrowsStdException << QStringList{QStringLiteral("Saving the toggle failed: save failed for ")};
        QTest::newRow("anything else thrown is logged too")
            << Outcome::ThrowsSomethingElse << QStringList{QStringLiteral("Saving the toggle failed: ")};
    }

    void aFailureIsLoggedRedacted()
    {
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, lines);
        testsupport::LogCapture log;
        // Shared with the coroutine, which may still write to it after a failed check has left
        // this function.
        const auto finished = std::make_shared<bool>(false);
        core::startDetached(work(outcome, finished), QStringLiteral("Saving the toggle failed"));
        QVERIFY(!*finished);
        QTRY_VERIFY(*finished);
        QTRY_COMPARE(log.lines().size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(log.lines().at(i).startsWith(lines.at(i)), qPrintable(log.lines().at(i)));
            QVERIFY2(!log.lines().at(i).contains(QStringLiteral("tok-secret")), qPrintable(log.lines().at(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestDetachedTask)
#include "tst_detached_task.moc"
