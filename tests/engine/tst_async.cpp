/*
 * Exercises the waiting helpers of the engine: a plain sleep, a time limit around a task, a signal
 * with a limit, and a completion that several waiters share. Two small coroutines stand in for
 * real work, one delivering a value after a delay and one failing after it. Each test starts such
 * work and blocks in `await` until it ends. The clock checks keep a wide gap between delays and
 * limits, so a slow machine does not change the outcome.
 */
#include "engine/async.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using testsupport::await;

namespace {
// `finished` is shared with the test because the coroutine can outlive the wait on it; the flag
// then tells whether the body ran to its end.
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value, std::shared_ptr<bool> finished = {})
{
    co_await engine::sleep(delay);
    if (finished) {
        *finished = true;
    }
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay)
{
    co_await engine::sleep(delay);
    // Thrown after a suspension, so the exception is kept in the task and surfaces where the task
    // is awaited.
    throw std::runtime_error("backend unreachable");
}
} // namespace

class AsyncTest final : public QObject {
    Q_OBJECT
private slots:
    void sleepWaitsAtLeastItsDuration()
    {
        QElapsedTimer timer;
        timer.start();
        await(engine::sleep(50ms));
        // Five milliseconds of slack, since Qt's coarse timers may fire slightly early.
        QVERIFY(timer.elapsed() >= 45);
    }

    void withTimeoutReturnsAResultThatArrivesInTime()
    {
        QCOMPARE(await(engine::withTimeout(valueAfter(10ms, 7), 1s, QStringLiteral("lookup"))), 7);
    }

    void withTimeoutPassesTheTasksOwnFailureOn()
    {
        try {
            await(engine::withTimeout(failAfter(10ms), 1s, QStringLiteral("lookup")));
            QFAIL("expected the task's failure");
        } catch (const engine::TimeoutError &) {
            QFAIL("a failure inside the limit is not a time-out");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("backend unreachable"));
        }
    }

    void withTimeoutGivesUpAndAbandonsTheLateResult()
    {
        auto finished = std::make_shared<bool>(false);
        QElapsedTimer timer;
        timer.start();
        try {
            // The limit passes at 30 ms and the task ends at 300 ms. An elapsed time under 250 ms
            // therefore shows that the wait did not last until the task's end.
            await(engine::withTimeout(valueAfter(300ms, 1, finished), 30ms, QStringLiteral("public IP lookup")));
            QFAIL("expected a time-out");
        } catch (const engine::TimeoutError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("public IP lookup"));
        }
        QVERIFY2(timer.elapsed() < 250, "the limit must not wait for the task");
        QVERIFY(!*finished);
        // The abandoned task still runs to its end without touching anything freed.
        QTRY_VERIFY_WITH_TIMEOUT(*finished, 2000);
    }

    // The limit's timer holds what it would report; a wait that ended in time must have let go
    // of it, or every quick request leaves a timer behind until its limit passes.
    void withTimeoutLetsGoOfItsTimerOnceTheTaskIsDone()
    {
        // Built at run time so the text has its own counted buffer. A copy held elsewhere makes
        // `isDetached()` false, which reveals a timer that still keeps it; a bare literal could
        // not serve as this probe.
        QString what = QString::number(7).prepend(QStringLiteral("lookup "));
        QVERIFY(what.isDetached());
        QCOMPARE(await(engine::withTimeout(valueAfter(1ms, 7), 1h, what)), 7);
        QVERIFY2(what.isDetached(), "a timer still holds the finished wait's text");
    }

    void signalOrTimeoutEndsAtTheSignalOrTheLimit()
    {
        QTimer sender;
        sender.setSingleShot(true);
        QElapsedTimer clock;
        clock.start();
        sender.start(20ms);
        await(engine::signalOrTimeout(&sender, &QTimer::timeout, 1h));
        QVERIFY2(clock.elapsed() < 1000, "the signal must end the wait");

        clock.restart();
        // The single-shot sender has already fired and is not started again, so only the 30 ms
        // limit can end this wait.
        await(engine::signalOrTimeout(&sender, &QTimer::timeout, 30ms));
        QVERIFY(clock.elapsed() >= 25);

        // A sender that goes away leaves the limit.
        auto doomed = std::make_unique<QTimer>();
        // The wait has to begin while the sender exists; sharing it keeps it pending across the
        // reset below.
        auto waiting = engine::share(engine::signalOrTimeout(doomed.get(), &QTimer::timeout, 50ms));
        doomed.reset();
        await(waiting.wait());
    }

    void sharedCompletionServesEveryWaiterOnce()
    {
        engine::SharedCompletion<QString> completion;
        auto first = engine::share(completion.wait());
        auto second = engine::share(completion.wait());
        QVERIFY(!first.isDone());
        QVERIFY(completion.complete(QStringLiteral("device-1")));
        // The first result is final: the second call returns false and "device-2" reaches nobody.
        QVERIFY(!completion.complete(QStringLiteral("device-2")));
        QCOMPARE(await(first.wait()), QStringLiteral("device-1"));
        QCOMPARE(await(second.wait()), QStringLiteral("device-1"));
        // A waiter that arrives after completion gets the same result at once.
        QCOMPARE(await(completion.wait()), QStringLiteral("device-1"));
    }

    void sharedCompletionFailureReachesEveryWaiter()
    {
        engine::SharedCompletion<> completion;
        auto waiter = engine::share(completion.wait());
        completion.fail(std::make_exception_ptr(std::runtime_error("load failed")));
        QVERIFY(!completion.complete());
        // Covers a waiter that was pending when the failure came and a wait begun afterwards.
        for (const auto &pending : {waiter, completion}) {
            try {
                await(pending.wait());
                QFAIL("expected the failure");
            } catch (const std::runtime_error &error) {
                QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("load failed"));
            }
        }
    }
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "tst_async.moc"
