/*
 * Sends real echo requests to loopback addresses and checks the result, the time taken and the
 * number in flight. Tests that need the kernel to behave differently first move the thread into a
 * private network namespace and change a setting there; they are skipped when that cannot be done.
 * The namespace is held until the test ends and is declared before the pinger, so the pinger is
 * destroyed while the thread is still inside.
 */
#include "app/locations/icmp_ping.h"
#include "network_namespace.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using locations::IcmpPing;
using locations::icmp::SocketKind;
using testsupport::await;
using testsupport::PrivateNetworkNamespace;

// Makes the enum usable as a column of test data; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(locations::icmp::SocketKind)

namespace {

// Kept short because the tests that expect silence must sit it out in full.
constexpr auto kShortTimeout = 300ms;

IcmpPing::Settings settingsWith(locations::icmp::SocketKind kind, std::chrono::milliseconds timeout = 2000ms)
{
    IcmpPing::Settings settings;
    settings.echo.socketKind = kind;
    settings.echo.timeout = timeout;
    return settings;
}

} // namespace

class IcmpPingTest final : public QObject {
    Q_OBJECT

private:
    // A namespace whose loopback drops every echo request unanswered; skips the test when the
    // machine cannot make one.
    std::unique_ptr<PrivateNetworkNamespace> enterNamespace(bool answerEchoes)
    {
        QString why;
        auto entered = PrivateNetworkNamespace::enter(&why);
        // With answerEchoes true this setting is left alone and the kernel goes on replying. If
        // the write fails, the reset below takes the thread back at once, so no test runs in a
        // half-prepared namespace.
        if (entered && !answerEchoes && !entered->setIpv4Setting(QStringLiteral("icmp_echo_ignore_all"), "1")) {
            why = QStringLiteral("cannot make the namespace's loopback ignore echoes");
            entered.reset();
        }
        if (!entered) {
            // The callers skip with a general message, so the actual reason is logged here.
            qWarning("%s", qPrintable(why));
        }
        return entered;
    }

private slots:
    void loopbackAnswers_data()
    {
        QTest::addColumn<locations::icmp::SocketKind>("kind");
        QTest::addColumn<bool>("privateNamespace");
        QTest::addColumn<QByteArray>("pingGroupRange");
        QTest::addColumn<QString>("host");

        QTest::newRow("automatic, this machine's loopback")
            << SocketKind::Automatic << false << QByteArray() << QStringLiteral("127.0.0.1");
        QTest::newRow("name resolved by the system")
            << SocketKind::Automatic << false << QByteArray() << QStringLiteral("localhost");
        QTest::newRow("raw socket") << SocketKind::Raw << true << QByteArray() << QStringLiteral("127.0.0.1");
        // The setting holds the lowest and highest group id that may open an ICMP datagram socket.
        QTest::newRow("datagram socket allowed for every group")
            << SocketKind::Datagram << true << QByteArray("0 2147483647") << QStringLiteral("127.0.0.1");
        // A range from 1 to 0 contains no group, so the datagram socket is refused and a reply can
        // only come through the raw one.
        QTest::newRow("datagram refused, falls back to raw")
            << SocketKind::Automatic << true << QByteArray("1 0") << QStringLiteral("127.0.0.1");
        QTest::newRow("another loopback address")
            << SocketKind::Automatic << true << QByteArray() << QStringLiteral("127.0.0.53");
    }

    void loopbackAnswers()
    {
        QFETCH(locations::icmp::SocketKind, kind);
        QFETCH(bool, privateNamespace);
        QFETCH(QByteArray, pingGroupRange);
        QFETCH(QString, host);

        // Declared outside the if, so the thread stays in the namespace until the test returns.
        std::unique_ptr<PrivateNetworkNamespace> scope;
        if (privateNamespace) {
            scope = enterNamespace(true);
            if (!scope) {
                // QSKIP returns from the function it stands in, so each test has to do this itself
                // and the helper can only return null.
                QSKIP("this machine cannot create a network namespace for the test");
            }
            if (!pingGroupRange.isEmpty()) {
                QVERIFY(scope->setIpv4Setting(QStringLiteral("ping_group_range"), pingGroupRange));
            }
        }
        // Collects what the pinger logs, to be printed if no reply arrives.
        const testsupport::LogCapture log;
        IcmpPing ping(settingsWith(kind));
        const auto roundTrip = await(ping.ping(host));
        QVERIFY2(roundTrip.has_value(), qPrintable(log.lines().join(QLatin1Char('\n'))));
        QVERIFY(*roundTrip > 0ns);
        // The upper bound is the default timeout of settingsWith.
        QVERIFY(*roundTrip < 2000ms);
        QCOMPARE(ping.inFlight(), 0);
    }

    void silentAddressGivesNothingAfterTheLimit()
    {
        const auto scope = enterNamespace(false);
        if (!scope) {
            QSKIP("this machine cannot create a network namespace for the test");
        }
        IcmpPing ping(settingsWith(SocketKind::Automatic, kShortTimeout));
        QElapsedTimer clock;
        clock.start();
        const auto roundTrip = await(ping.ping(QStringLiteral("127.0.0.1")));
        QVERIFY(!roundTrip.has_value());
        // With a limit of 300 ms the result has to come after at least 295 ms and before 900 ms.
        // The 5 ms allow for a timer that fires slightly early.
        QVERIFY(clock.elapsed() >= kShortTimeout.count() - 5);
        QVERIFY(clock.elapsed() < 3 * kShortTimeout.count());
    }

    void unusableHostsGiveNothingAtOnce_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("empty") << QString();
        QTest::newRow("IPv6 address") << QStringLiteral("::1");
    }

    void unusableHostsGiveNothingAtOnce()
    {
        QFETCH(QString, host);
        // The timeout is twice the 1000 ms allowed below, so a pinger that waited for a reply
        // would fail the test.
        IcmpPing ping(settingsWith(SocketKind::Automatic, 2000ms));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!await(ping.ping(host)).has_value());
        QVERIFY(clock.elapsed() < 1000);
    }

    // Uses the same empty group range as the fallback row above, but asks for a datagram socket
    // explicitly. That kind must not fall back to raw: the ping gives nothing and logs exactly one
    // line.
    void refusedSocketGivesNothingAndSaysWhy()
    {
        const auto scope = enterNamespace(true);
        if (!scope) {
            QSKIP("this machine cannot create a network namespace for the test");
        }
        QVERIFY(scope->setIpv4Setting(QStringLiteral("ping_group_range"), "1 0"));
        const testsupport::LogCapture log;
        IcmpPing ping(settingsWith(SocketKind::Datagram));
        QVERIFY(!await(ping.ping(QStringLiteral("127.0.0.1"))).has_value());
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().constFirst().startsWith(QLatin1String("Ping failed: ICMP datagram socket")),
                 qPrintable(log.lines().constFirst()));
    }

    void atMostSixEchoesAtOnce()
    {
        const auto scope = enterNamespace(false);
        if (!scope) {
            QSKIP("this machine cannot create a network namespace for the test");
        }
        // Unanswered echoes hold their slots for the whole timeout, which makes the limit visible.
        IcmpPing ping(settingsWith(SocketKind::Automatic, kShortTimeout));
        QElapsedTimer clock;
        clock.start();
        std::vector<std::shared_ptr<bool>> finished;
        int mostInFlight = 0;
        for (int i = 0; i < 8; ++i) {
            auto done = std::make_shared<bool>(false);
            finished.push_back(done);
            // The lambda captures nothing and takes its values as parameters, because those are
            // copied into the coroutine, while captures would vanish with the temporary lambda.
            // The returned task is dropped and the coroutine runs on, so the shared flag is how
            // the test learns that it finished.
            [](IcmpPing *facility, std::shared_ptr<bool> flag) -> QCoro::Task<> {
                co_await facility->ping(QStringLiteral("127.0.0.1"));
                *flag = true;
            }(&ping, done);
            // A task runs up to its first suspension when called, so the count already includes
            // this ping: it climbs to 6 and stays there for the last two.
            mostInFlight = std::max(mostInFlight, ping.inFlight());
        }
        QCOMPARE(mostInFlight, 6);
        // Two timeouts of 300 ms take about 600 ms, well within this limit.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(finished.begin(), finished.end(), [](const auto &f) { return *f; }), 3000);
        // Two waves: the last two waited for a free slot.
        QVERIFY(clock.elapsed() >= 2 * kShortTimeout.count() - 10);
        // Pings that timed out must give their slots back too.
        QCOMPARE(ping.inFlight(), 0);
    }
};

// A core application supplies the event loop the coroutines need, without a display.
QTEST_GUILESS_MAIN(IcmpPingTest)
#include "tst_icmp_ping.moc"
