/*
 * Checks how a Navigator keeps its stack of screens, which signals it emits and when the task
 * returned by push() completes. Each test builds its own navigator, usually puts one numbered
 * splash entry at the bottom, and then pushes, replaces or pops. The tests use a single real
 * route, so the argument "n" is what tells entries apart. Pushes are either awaited directly or
 * watched through a shared record that is filled in when the pushed screen leaves.
 */
#include "app/core/state_graph.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

using testsupport::await;
using ui::Navigator;

namespace {
const QString kSplash = QLatin1String(ui::routes::kSplash);

// Turns the stack, bottom first, into strings such as "splash#1" and "splash#2", so one comparison
// covers order, depth and arguments.
QStringList routesOf(const Navigator &navigator)
{
    QStringList routes;
    for (const auto &entry : navigator.stack()) {
        routes.append(entry.route + QLatin1Char('#') + entry.arguments.value(QStringLiteral("n")).toString());
    }
    return routes;
}

QVariantMap numbered(int n) { return {{QStringLiteral("n"), n}}; }

// Starts a push and records its result once it completes.
struct PushWatch {
    bool done = false;
    QVariant result;
};

// Takes both parameters by value: the coroutine outlives the call that started it, and its own
// shared pointer keeps the record alive. The result is stored before done is set, so a test that
// sees done can read the result.
QCoro::Task<> watchPush(QCoro::Task<QVariant> push, std::shared_ptr<PushWatch> watch)
{
    watch->result = co_await std::move(push);
    watch->done = true;
}

std::shared_ptr<PushWatch> startPush(Navigator &navigator, const QVariantMap &arguments)
{
    auto watch = std::make_shared<PushWatch>();
    // A QCoro task starts running at once and carries on after its Task object is dropped, so the
    // screen is already on the stack when this returns.
    watchPush(navigator.push(kSplash, arguments), watch);
    return watch;
}
} // namespace

class NavigatorTest final : public QObject {
    Q_OBJECT
private slots:
    // Checks one known route and one unknown route; the unknown one must give an empty URL, which
    // is how a missing screen shows.
    void everyRouteHasAScreenFileOrNone()
    {
        QVERIFY(!ui::routes::screenUrl(kSplash).isEmpty());
        QCOMPARE(ui::routes::screenUrl(kSplash).scheme(), QStringLiteral("qrc"));
        QVERIFY(ui::routes::screenUrl(QStringLiteral("nowhere")).isEmpty());
    }

    void pushCompletesWithTheValueHandedToPop()
    {
        core::StateGraph graph;
        Navigator navigator(graph);
        navigator.replaceAll(kSplash, numbered(1));
        auto watch = startPush(navigator, numbered(2));
        QCOMPARE(routesOf(navigator), QStringList({"splash#1", "splash#2"}));
        QVERIFY(!watch->done);

        navigator.pop(true);
        // The waiting coroutine may resume only from the event loop, which this macro runs while
        // it polls.
        QTRY_VERIFY(watch->done);
        QCOMPARE(watch->result, QVariant(true));
        QCOMPARE(routesOf(navigator), QStringList({"splash#1"}));
    }

    // Both rows start from splash#1 with splash#2 pushed on top. Replacing all leaves only
    // splash#9, while replacing the top keeps splash#1 below it.
    void screensLeavingOtherwiseHandBackNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("stackAfter");
        QTest::newRow("replace all") << "replaceAll" << QStringList({"splash#9"});
        QTest::newRow("replace top") << "replace" << QStringList({"splash#1", "splash#9"});
    }

    void screensLeavingOtherwiseHandBackNothing()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, stackAfter);
        core::StateGraph graph;
        Navigator navigator(graph);
        navigator.replaceAll(kSplash, numbered(1));
        auto watch = startPush(navigator, numbered(2));

        if (how == QLatin1String("replaceAll")) {
            navigator.replaceAll(kSplash, numbered(9));
        } else {
            navigator.replace(kSplash, numbered(9));
        }
        QTRY_VERIFY(watch->done);
        // An invalid QVariant means no value was handed back, which differs from a screen that
        // popped with false.
        QVERIFY(!watch->result.isValid());
        QCOMPARE(routesOf(navigator), stackAfter);
    }

    void theLastScreenCannotBePopped()
    {
        core::StateGraph graph;
        Navigator navigator(graph);
        navigator.replaceAll(kSplash, numbered(1));
        QSignalSpy popped(&navigator, &Navigator::popped);
        QVERIFY(!navigator.canPop());
        navigator.pop(true);
        QCOMPARE(routesOf(navigator), QStringList({"splash#1"}));
        QCOMPARE(popped.count(), 0);
    }

    void aRouteWithoutAScreenLeavesTheStackAlone()
    {
        core::StateGraph graph;
        Navigator navigator(graph);
        navigator.replaceAll(kSplash, numbered(1));
        // Created after the first replaceAll, so the expected count of 0 covers only the three
        // calls with the unknown route.
        QSignalSpy changes(&navigator, &Navigator::stackChanged);

        navigator.replaceAll(QStringLiteral("nowhere"));
        navigator.replace(QStringLiteral("nowhere"));
        // The push must complete by itself here, since no screen appears that could later be
        // popped.
        const QVariant pushed = await(navigator.push(QStringLiteral("nowhere")));

        QVERIFY(!pushed.isValid());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(routesOf(navigator), QStringList({"splash#1"}));
    }

    // The stack goes from 1 to 1, 2, then 1, 3, and back to 1, so each of the four signals is due
    // exactly once.
    void signalsTellTheScreenStackWhatToDo()
    {
        core::StateGraph graph;
        Navigator navigator(graph);
        QSignalSpy replacedAll(&navigator, &Navigator::replacedAll);
        QSignalSpy replacedTop(&navigator, &Navigator::replacedTop);
        QSignalSpy pushed(&navigator, &Navigator::pushed);
        QSignalSpy popped(&navigator, &Navigator::popped);

        navigator.replaceAll(kSplash, numbered(1));
        // The task is held but not awaited, because this test looks only at the signals and the
        // final stack.
        [[maybe_unused]] auto push = navigator.push(kSplash, numbered(2));
        navigator.replace(kSplash, numbered(3));
        navigator.pop();

        QCOMPARE(replacedAll.count(), 1);
        QCOMPARE(replacedAll.first().at(0).toUrl(), ui::routes::screenUrl(kSplash));
        QCOMPARE(replacedAll.first().at(1).toMap(), numbered(1));
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed.first().at(1).toMap(), numbered(2));
        QCOMPARE(replacedTop.count(), 1);
        QCOMPARE(replacedTop.first().at(1).toMap(), numbered(3));
        QCOMPARE(popped.count(), 1);
        QCOMPARE(navigator.currentRoute(), kSplash);
        QCOMPARE(navigator.depth(), 1);
    }

    // Replaces a screen with the same route, so only the entry's id can tell the old one from the
    // new: the old id must be gone although the route is still there.
    void entriesAreKnownUntilTheyLeave()
    {
        core::StateGraph graph;
        Navigator navigator(graph);
        navigator.replaceAll(kSplash);
        const quint64 first = navigator.stack().last().id;
        QVERIFY(navigator.contains(first));
        navigator.replace(kSplash);
        QVERIFY(!navigator.contains(first));
        QVERIFY(navigator.contains(navigator.stack().last().id));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below for
// the test to build.
QTEST_MAIN(NavigatorTest)
#include "tst_navigator.moc"
