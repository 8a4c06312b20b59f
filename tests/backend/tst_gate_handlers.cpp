/*
 * Checks how the process-wide version and unauthorized gates pass a refusal on to targets that are
 * installed separately from the gate handlers. Registration comes first and binds the handlers to
 * a state graph; until a target is set, a refusal ends only in a log line. The first test goes
 * through the gates, the second calls the forced update directly. Both share the log sink and the
 * target slots of the process, so the state one test leaves behind is visible to the next.
 */
#include "app/backend/gates.h"
#include "app/core/log_sink.h"
#include "app/core/state_graph.h"

#include <QtTest>

using namespace backend;

class TestGateHandlers final : public QObject {
    Q_OBJECT

private slots:
    void reportsWaitForTheirTargetsAndThenReachThem()
    {
        // The sink holds its own reference to the list, so it stays valid even if a failed check
        // leaves the test before the sink is replaced.
        auto lines = std::make_shared<QStringList>();
        setLogSink([lines](const QString &line) { lines->append(line); });
        core::StateGraph graph;
        registerGateHandlers(graph);

        // Before the update screen exists a refusal is logged and the gate stays ready.
        AppVersionGate::instance().onRefusedVersion(QStringLiteral(R"({"message":"Too old"})"));
        QTRY_VERIFY(lines->contains(
            QStringLiteral("AppVersionGate: handler failed: no forced-update screen is installed yet")));
        QTRY_VERIFY(!AppVersionGate::instance().isInProgress());
        UnauthorizedGate::instance().onUnauthorized(QStringLiteral("{}"), QStringLiteral("tok-1"));
        QTRY_VERIFY(lines->contains(
            QStringLiteral("UnauthorizedGate: handler failed: no session-end handler is installed yet")));

        auto updates = std::make_shared<QStringList>();
        auto sessionEnds = std::make_shared<QStringList>();
        core::StateGraph *const appGraph = &graph;
        setForcedUpdateTarget([updates, appGraph](core::StateGraph &target,
                                                  std::optional<UnsupportedVersionError> details) -> QCoro::Task<> {
            // The suffix appears only when the target gets the very graph object that was
            // registered, so one string comparison checks both message and graph.
            updates->append((details ? details->message() : QStringLiteral("<none>"))
                            + (&target == appGraph ? QStringLiteral(" in the app's graph") : QString()));
            co_return;
        });
        setSessionEndTarget([sessionEnds](core::StateGraph &, QString token, QString message) -> QCoro::Task<> {
            sessionEnds->append(token + QLatin1Char('|') + message);
            co_return;
        });
        AppVersionGate::instance().onRefusedVersion(QStringLiteral(R"({"message":"Too old"})"));
        UnauthorizedGate::instance().onUnauthorized(QStringLiteral(R"({"message":"Token revoked"})"),
                                                    QStringLiteral("tok-2"));
        QTRY_COMPARE(*updates, QStringList{QStringLiteral("Too old in the app's graph")});
        QTRY_COMPARE(*sessionEnds, QStringList{QStringLiteral("tok-2|Token revoked")});
        // A handler that finished without an error leaves the gate in progress, unlike the failed
        // run above, which made it ready again.
        QVERIFY(AppVersionGate::instance().isInProgress());
        setLogSink(discardingLogSink());
    }

    void otherCallersReachTheSameForcedUpdate()
    {
        auto lines = std::make_shared<QStringList>();
        setLogSink([lines](const QString &line) { lines->append(line); });
        core::StateGraph graph;
        // An empty target clears whatever an earlier test installed, so the first call below meets
        // the uninstalled state.
        setForcedUpdateTarget({});

        // Nothing is shown yet: the caller goes on and the log says why.
        startForcedUpdate(graph, std::nullopt);
        QCOMPARE(*lines, QStringList{QStringLiteral(
                             "Forced update could not be shown: no forced-update screen is installed yet")});

        auto updates = std::make_shared<QStringList>();
        setForcedUpdateTarget(
            [updates](core::StateGraph &, std::optional<UnsupportedVersionError> details) -> QCoro::Task<> {
                updates->append(details ? details->message() : QStringLiteral("<none>"));
                co_return;
            });
        startForcedUpdate(graph, std::nullopt);
        // No gate stands in between here, so a second call reaches the target again instead of
        // being swallowed.
        startForcedUpdate(graph, UnsupportedVersionError(QStringLiteral("Update now")));
        QCOMPARE(*updates, QStringList({QStringLiteral("<none>"), QStringLiteral("Update now")}));
        setForcedUpdateTarget({});
        setLogSink(discardingLogSink());
    }
};

QTEST_GUILESS_MAIN(TestGateHandlers)
#include "tst_gate_handlers.moc"
