/*
 * Tests the two parts that keep application state. A StateGraph builds a container at the first
 * read of its type, hands out the same one until it is discarded, and takes a replacement factory
 * for a type; a StateHolder keeps one value and tells its listeners when it changes. Counter
 * counts its own constructions, and Doubler reads Counter from its constructor, which shows that
 * one container can depend on another.
 */
#include "app/core/state_graph.h"
#include "app/core/state_holder.h"

#include <QSignalSpy>
#include <QTest>

namespace {
struct Selection {
    int location = -1;
    bool fastest = false;
    bool operator==(const Selection &) const = default;
};

class Counter final : public QObject {
    Q_OBJECT
public:
    Counter() { ++created; }
    explicit Counter(int start) : value(start) { ++created; }
    int value = 0;
    static inline int created = 0;
};

// A container that reads another one while it is being built.
class Doubler final : public QObject {
    Q_OBJECT
public:
    explicit Doubler(core::StateGraph &graph) : value(graph.read<Counter>().value * 2) {}
    int value;
};
} // namespace

class StateTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function; created is static and would otherwise carry
    // over.
    void init() { Counter::created = 0; }

    void containersAreCreatedOnFirstUseAndThenShared()
    {
        core::StateGraph graph;
        QVERIFY(!graph.contains<Counter>());
        Counter &first = graph.read<Counter>();
        first.value = 5;
        QCOMPARE(&graph.read<Counter>(), &first);
        QCOMPARE(Counter::created, 1);
        // Doubler finds the Counter already holding 5, so it gets 10; a new Counter would have
        // given 0.
        QCOMPARE(graph.read<Doubler>().value, 10);
    }

    void overridesApplyAtCreation()
    {
        core::StateGraph graph;
        graph.overrideWith<Counter>([](core::StateGraph &) { return std::make_unique<Counter>(21); });
        QCOMPARE(graph.read<Doubler>().value, 42);
    }

    void discardedContainersStartAfresh()
    {
        core::StateGraph graph;
        // A QPointer turns null when its object is deleted, so it can be checked later without
        // touching freed memory.
        QPointer<Counter> first = &graph.read<Counter>();
        first->value = 9;
        graph.discard<Counter>();
        QVERIFY(!graph.contains<Counter>());
        QCOMPARE(graph.read<Counter>().value, 0);
        QTRY_VERIFY(first.isNull()); // deleted once control returns to the loop
    }

    void listenersSeePreviousAndNextOnlyForRealChanges()
    {
        core::StateHolder<Selection> holder;
        QObject context;
        QList<std::pair<Selection, Selection>> seen;
        holder.listen(&context, [&seen](const Selection &previous, const Selection &next) {
            seen.append({previous, next});
        });

        holder.set(Selection{.location = 2, .fastest = false});
        holder.set(Selection{.location = 2, .fastest = false}); // equal: no notification
        holder.update([](Selection &s) { s.fastest = true; });

        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].first.location, -1);
        QCOMPARE(seen[0].second.location, 2);
        QVERIFY(!seen[1].first.fastest);
        QVERIFY(seen[1].second.fastest);
    }

    void listenersEndWithTheirContext()
    {
        core::StateHolder<int> holder(0);
        int calls = 0;
        {
            QObject context;
            holder.listen(&context, [&calls](int, int) { ++calls; });
            holder.set(1);
        }
        // The context is gone and its listener with it, so the count stays at 1.
        holder.set(2);
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(StateTest)
#include "tst_state.moc"
