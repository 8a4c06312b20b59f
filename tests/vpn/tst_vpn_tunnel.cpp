// The stage table and the WireGuardTunnel facade, run against the real WireGuard
// plug-in (simulated and unavailable back-ends) on a plug-in registry.

#include "app/core/app_config.h"
#include "app/core/log_sink.h"
#include "app/vpn/vpn_stage.h"
#include "app/vpn/vpn_status.h"
#include "app/vpn/wireguard_tunnel.h"

#include "plugins/wireguard/wireguard_plugin.h"

#include "engine/async.h"
#include "engine/channel.h"
#include "engine/channel_error.h"
#include "engine/channel_names.h"
#include "engine/plugin_registry.h"

#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using vpn::VpnStage;
using vpn::VpnStatus;

namespace vpn {
// Names instead of numbers in failed comparisons.
char *toString(VpnStage stage) { return QTest::toString(toText(stage)); }
// QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// the enum. QTest::toString allocates the returned text, and the test framework frees it with
// delete[]; returning a literal here would break that.
char *toString(VpnStatus status) { return QTest::toString(toText(status)); }
} // namespace vpn

namespace {

// Both keys have 44 characters: 43 that carry data and one '=' of padding, which is the base64
// form of 32 bytes. The tests on key length, spare bits and leaked key pieces rely on this form.
const QString kPrivateKey = QStringLiteral("yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=");
const QString kPublicKey = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");
const QString kServer = QStringLiteral("de1.zembrel.test");

// A configuration as the connect procedure hands it to the plug-in.
QString validConfig()
{
    return QStringLiteral("[Interface]\n"
                          "PrivateKey = %1\n"
                          "Address = 10.7.0.2/32\n"
                          "DNS = 1.1.1.1, 1.0.0.1\n"
                          "[Peer]\n"
                          "PublicKey = %2\n"
                          "Endpoint = de1.zembrel.test:51820\n"
                          "AllowedIPs = 0.0.0.0/0, ::/0\n"
                          "PersistentKeepalive = 25")
        .arg(kPrivateKey, kPublicKey);
}

// The same 32 bytes written with bits set past their end in the last character: another
// spelling of the key that only a lenient decoder takes.
QString withTrailingBits(const QString &key)
{
    // The position of a character in this text is its 6-bit base64 value, so the alphabet must
    // keep this order.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // The last character is the '=' padding, so the last one that carries data is at size - 2. The
    // 43 data characters hold 258 bits for a key of 256, which leaves the two lowest bits of that
    // character unused and zero in the normal spelling.
    const qsizetype last = alphabet.indexOf(key.at(key.size() - 2));
    // Setting the lowest bit touches an unused bit only. For kPrivateKey the character 'k' has the
    // value 36, and 36 | 1 is 37, which is 'l'; a decoder that ignores the spare bits still gets
    // the same 32 bytes.
    return key.left(key.size() - 2) + alphabet.at(last | 1) + QLatin1Char('=');
}

// How long a piece of a key may be before a message holding it counts as holding the key.
constexpr qsizetype kKeyFragment = 8;

// The valid configuration with one line replaced (an empty replacement drops the line).
QString validConfigWith(const QString &line, const QString &replacement)
{
    // The line must match in full, including the spaces around '=', since indexOf compares whole
    // list entries.
    QStringList lines = validConfig().split(QLatin1Char('\n'));
    const qsizetype index = lines.indexOf(line);
    if (index < 0) {
        // Stops the whole test program when a data row names a line that validConfig() no longer
        // has. Going on would use the index -1 on the list.
        qFatal("the test configuration has no line \"%s\"", qPrintable(line));
    }
    // Dropping a line moves every later line up by one, which counts for messages that quote a
    // line number. A replacement such as "Address = " is not empty, so it stays in the text as a
    // setting without a value.
    if (replacement.isEmpty()) {
        lines.removeAt(index);
    } else {
        lines[index] = replacement;
    }
    return lines.join(QLatin1Char('\n'));
}

// A text in the form of a key, of `bytes` bytes.
QString base64Of(int bytes) { return QString::fromLatin1(QByteArray(bytes, 'k').toBase64()); }

plugins::WireGuardSettings simulatedSettings()
{
    // The delays add up to 350 ms from an accepted start to connected. Tests that look at a stage
    // in between, or wait for a late change, are built on these numbers, so check their waits when
    // changing a delay.
    plugins::WireGuardSettings settings;
    settings.backend = plugins::WireGuardBackend::simulated;
    // Long enough for a 5 ms poll to see every stage, even on a busy machine.
    settings.simulated.preparingDelay = 100ms;
    settings.simulated.connectingDelay = 250ms;
    settings.simulated.disconnectingDelay = 150ms;
    return settings;
}

// A registry with the real WireGuard plug-in and the facade on its channel.
struct PluginRig {
    // The members are built before this body runs, so the tunnel already has its channel when the
    // plug-in is registered. That works because the registry hands out a channel for a name before
    // any plug-in has claimed it.
    explicit PluginRig(const plugins::WireGuardSettings &settings)
    {
        engine::PluginRegistrar registrar = registry.registrarFor(QStringLiteral("wireguard"));
        plugins::registerWireGuardPlugin(registrar, settings);
    }
    // Declared before the tunnel on purpose: the tunnel's initialiser takes a channel from the
    // registry, and members are destroyed in reverse order, so the tunnel goes away before the
    // registry its channel came from.
    engine::PluginRegistry registry;
    vpn::WireGuardTunnel tunnel{*registry.channel(QLatin1String(engine::channels::kWireGuard)),
                                core::AppConfig::productionDefaults().tunnelBundleIdentifier};
};

// One operation as it reached the channel, kept by value so that a test can compare it after the
// call has ended.
struct Call {
    QString operation;
    QVariantMap arguments;
};

// Shared between the handler on a channel and the test that reads it. The handler looks at
// `answer` on each call, so a test may set it after recordOn() has installed the handler.
struct Recorder {
    QList<Call> calls;
    // Optional behaviour per call; the default answers nothing.
    std::function<QCoro::Task<QVariant>(Call)> answer;

    // Includes the call that is being answered at the moment, because recordCall() appends before
    // it asks `answer`. A count of 1 inside `answer` therefore means the first call of that
    // operation.
    [[nodiscard]] qsizetype count(const QString &operation) const
    {
        return std::count_if(calls.cbegin(), calls.cend(), [&](const Call &c) { return c.operation == operation; });
    }
};

// The parameters are taken by value because this is a coroutine: they are moved into its frame and
// live as long as it does. References would dangle once the handler that called it has returned,
// and the shared pointer keeps the recorder alive while an answer is pending.
QCoro::Task<QVariant> recordCall(std::shared_ptr<Recorder> recorder, QString operation, QVariantMap arguments)
{
    // Recorded before anything is awaited, so a call is listed even when its answer fails or has
    // not arrived yet.
    recorder->calls.append({operation, arguments});
    if (recorder->answer) {
        // A named task, not a temporary inside the co_await: GCC 12 may destroy temporaries
        // of an awaited expression twice.
        QCoro::Task<QVariant> answer = recorder->answer(recorder->calls.last());
        co_return co_await std::move(answer);
    }
    // An invalid QVariant stands for an operation that succeeds without a result, which is enough
    // for tests that look only at what was sent.
    co_return QVariant{};
}

// A function of its own, so that the answer lives in the coroutine frame. A lambda that is itself
// a coroutine would keep its captures in the lambda object, which may be gone when the coroutine
// resumes.
QCoro::Task<QVariant> answerWith(QVariant answer) { co_return answer; }

QCoro::Task<QVariant> answerLater(std::chrono::milliseconds delay)
{
    // Suspends without blocking the event loop, so other callers can run while this call is still
    // open.
    co_await engine::sleep(delay);
    co_return QVariant{};
}

QCoro::Task<QVariant> failWith(QString message)
{
    // The exception is stored in the task and comes out where the task is awaited, just as a
    // failure inside a plug-in would, and not at the call of failWith().
    throw engine::ChannelError(message);
    // Not reached at run time, but the co_return is what makes this function a coroutine. Without
    // it the exception would be thrown straight out of the call.
    co_return QVariant{};
}

// Installs a recording handler on `channel` in place of a plug-in.
std::shared_ptr<Recorder> recordOn(engine::Channel &channel)
{
    // Held by both the handler and the caller, so the recorder outlives whichever of the two lets
    // go first.
    auto recorder = std::make_shared<Recorder>();
    channel.setHandler([recorder](QString operation, QVariantMap arguments) {
        return recordCall(recorder, std::move(operation), std::move(arguments));
    });
    return recorder;
}

// The text of the ChannelError a task fails with; empty when it succeeds.
QString failureOf(QCoro::Task<> task)
{
    // Catches ChannelError alone; any other exception passes through to the test. As an empty text
    // stands for success, callers compare with a message or look for a part of one, and so also
    // notice a start that was wrongly accepted.
    try {
        testsupport::await(std::move(task));
    } catch (const engine::ChannelError &error) {
        return error.message();
    }
    return {};
}

// Polls "stage" until it answers `wanted` or `limit` passes; every distinct answer is added
// to `seen` in order.
bool pollUntil(vpn::WireGuardTunnel &tunnel, VpnStage wanted, QList<VpnStage> &seen,
               std::chrono::milliseconds limit = 3s)
{
    // The limit is checked between two answers, so it bounds the number of polls and does not cut
    // off a request that is already waiting.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limit.count()) {
        const VpnStage stage = testsupport::await(tunnel.stage());
        // Only a repetition of the previous answer is dropped. A stage that comes back after
        // another one is added again, so a sequence that falls back, such as connecting,
        // preparing, connecting, shows up in full.
        if (seen.isEmpty() || seen.last() != stage) {
            seen.append(stage);
        }
        if (stage == wanted) {
            return true;
        }
        // Runs the event loop while waiting, which lets the timers behind the simulated stages
        // fire; a plain thread sleep would hold them up. A stage shorter than this interval could
        // be missed.
        QTest::qWait(5);
    }
    return false;
}

} // namespace

// QtTest runs each private slot as a test, with init() and cleanup() around every test function
// and every data row. A slot with the suffix _data fills the table for the slot of the same name,
// and the column names there must match the QFETCH names.
class TunnelInterfaceTest final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new list for each test, so that tests which compare the whole log do not see lines of
        // an earlier one.
        m_log = std::make_shared<QStringList>();
        // The sink holds its own reference to the list, so a line logged while m_log is being
        // replaced still has a list to go to.
        setLogSink([log = m_log](const QString &line) { log->append(line); });
    }

    // Lets go of the list of the finished test and drops any line that is logged between two
    // tests.
    void cleanup() { setLogSink(discardingLogSink()); }

    // --- VpnStage and VpnStatus ---

    void stagesAreListedInOrder()
    {
        // Comparing the joined list checks the order, the spelling and the number of entries at
        // once: a stage added to kAllVpnStages fails here until its name is added, and should then
        // get a row in stageResult_data() too.
        QStringList names;
        for (const VpnStage stage : vpn::kAllVpnStages) {
            names.append(vpn::vpnStageName(stage));
        }
        QCOMPARE(names, QStringList({"connected", "connecting", "disconnecting", "disconnected", "waitingConnection",
                                     "authenticating", "reconnect", "noConnection", "preparing", "denied", "exiting"}));
    }

    void stageResult_data()
    {
        // Each of the eleven stages has a row with its name, its text form and the status it is
        // folded into. Four stages besides connecting itself count as connecting, noConnection and
        // denied count as disconnected, and exiting counts as disconnecting. No row expects
        // VpnStatus::error, so an error has to come from somewhere other than a stage.
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<VpnStage>("stage");
        QTest::addColumn<QString>("stageText");
        QTest::addColumn<VpnStatus>("status");

        QTest::newRow("connected") << QVariant("connected") << VpnStage::connected << "VpnStage.connected"
                                   << VpnStatus::connected;
        QTest::newRow("connecting") << QVariant("connecting") << VpnStage::connecting << "VpnStage.connecting"
                                    << VpnStatus::connecting;
        QTest::newRow("disconnecting") << QVariant("disconnecting") << VpnStage::disconnecting
                                       << "VpnStage.disconnecting" << VpnStatus::disconnecting;
        QTest::newRow("disconnected") << QVariant("disconnected") << VpnStage::disconnected << "VpnStage.disconnected"
                                      << VpnStatus::disconnected;
        QTest::newRow("waitingConnection") << QVariant("waitingConnection") << VpnStage::waitingConnection
                                           << "VpnStage.waitingConnection" << VpnStatus::connecting;
        QTest::newRow("authenticating") << QVariant("authenticating") << VpnStage::authenticating
                                        << "VpnStage.authenticating" << VpnStatus::connecting;
        QTest::newRow("reconnect") << QVariant("reconnect") << VpnStage::reconnect << "VpnStage.reconnect"
                                   << VpnStatus::connecting;
        QTest::newRow("noConnection") << QVariant("noConnection") << VpnStage::noConnection << "VpnStage.noConnection"
                                      << VpnStatus::disconnected;
        QTest::newRow("preparing") << QVariant("preparing") << VpnStage::preparing << "VpnStage.preparing"
                                   << VpnStatus::connecting;
        QTest::newRow("denied") << QVariant("denied") << VpnStage::denied << "VpnStage.denied"
                                << VpnStatus::disconnected;
        QTest::newRow("exiting") << QVariant("exiting") << VpnStage::exiting << "VpnStage.exiting"
                                 << VpnStatus::disconnecting;

        // Anything that is not exactly a name is the stage disconnected.
        QTest::newRow("no result") << QVariant() << VpnStage::disconnected << "VpnStage.disconnected"
                                   << VpnStatus::disconnected;
        QTest::newRow("empty text") << QVariant("") << VpnStage::disconnected << "VpnStage.disconnected"
                                    << VpnStatus::disconnected;
        QTest::newRow("unknown name") << QVariant("tunnelling") << VpnStage::disconnected << "VpnStage.disconnected"
                                      << VpnStatus::disconnected;
        QTest::newRow("other letter case")
            << QVariant("Connected") << VpnStage::disconnected << "VpnStage.disconnected" << VpnStatus::disconnected;
        // The output of toText() is not accepted as input: the prefix "VpnStage." belongs to the
        // text form alone, while the channel carries the bare name.
        QTest::newRow("text form, not a name") << QVariant("VpnStage.connected") << VpnStage::disconnected
                                               << "VpnStage.disconnected" << VpnStatus::disconnected;
        QTest::newRow("surrounding spaces")
            << QVariant(" connected ") << VpnStage::disconnected << "VpnStage.disconnected" << VpnStatus::disconnected;
        QTest::newRow("a number") << QVariant(3) << VpnStage::disconnected << "VpnStage.disconnected"
                                  << VpnStatus::disconnected;
    }

    void stageResult()
    {
        QFETCH(QVariant, result);
        QFETCH(VpnStage, stage);
        QFETCH(QString, stageText);
        QFETCH(VpnStatus, status);

        // The three checks follow one answer along its way: the plug-in result is turned into a
        // stage, and the stage into its text and its status.
        QCOMPARE(vpn::stageFromResult(result), stage);
        QCOMPARE(vpn::toText(stage), stageText);
        QCOMPARE(vpn::statusOf(stage), status);
    }

    void statusText_data()
    {
        // `active` is true for connected and connecting alone. A tunnel that is being taken down
        // already counts as inactive, although its stage has not reached disconnected yet.
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("active");
        QTest::newRow("connected") << VpnStatus::connected << "VpnStatus.connected" << true;
        QTest::newRow("connecting") << VpnStatus::connecting << "VpnStatus.connecting" << true;
        QTest::newRow("disconnected") << VpnStatus::disconnected << "VpnStatus.disconnected" << false;
        QTest::newRow("disconnecting") << VpnStatus::disconnecting << "VpnStatus.disconnecting" << false;
        QTest::newRow("error") << VpnStatus::error << "VpnStatus.error" << false;
    }

    void statusText()
    {
        QFETCH(VpnStatus, status);
        QFETCH(QString, text);
        QFETCH(bool, active);
        QCOMPARE(vpn::toText(status), text);
        QCOMPARE(vpn::isActive(status), active);
    }

    // --- What the facade sends ---

    void initializeNamesTheTunnelWg0()
    {
        // Only the registry is real here; the recorder takes the place of the plug-in, so the test
        // sees exactly what the facade sends. The same set-up serves the other tests of this
        // group.
        engine::PluginRegistry registry;
        engine::Channel &channel = *registry.channel(QLatin1String(engine::channels::kWireGuard));
        const auto recorder = recordOn(channel);
        vpn::WireGuardTunnel tunnel(channel, core::AppConfig::productionDefaults().tunnelBundleIdentifier);

        testsupport::await(tunnel.initialize());

        QCOMPARE(recorder->calls.size(), 1);
        QCOMPARE(recorder->calls.at(0).operation, QStringLiteral("initialize"));
        // The whole map is compared, so an extra, missing or renamed argument fails as well as a
        // wrong value.
        QCOMPARE(recorder->calls.at(0).arguments,
                 QVariantMap({{"localizedDescription", "wg0"}, {"win32ServiceName", "wg0"}}));
    }

    void startSendsAddressConfigurationAndBundleIdentifier()
    {
        engine::PluginRegistry registry;
        engine::Channel &channel = *registry.channel(QLatin1String(engine::channels::kWireGuard));
        const auto recorder = recordOn(channel);
        vpn::WireGuardTunnel tunnel(channel, QStringLiteral("com.zembrel.test.tunnel"));

        // The five calls are awaited one after the other, which fixes their positions in
        // recorder->calls. The first start and stop use the default arguments, the second pair
        // sets them explicitly.
        testsupport::await(tunnel.start(kServer, validConfig()));
        testsupport::await(tunnel.stop());
        testsupport::await(tunnel.start(kServer, validConfig(), true, {QStringLiteral("192.0.2.10")}));
        testsupport::await(tunnel.stop(vpn::BlockAfterStop::keep));
        testsupport::await(tunnel.setKillSwitch(false));

        QCOMPARE(recorder->calls.size(), 5);
        QCOMPARE(recorder->calls.at(0).operation, QStringLiteral("start"));
        // With the defaults the kill switch is off and the list of addresses is empty, but both
        // keys are still sent. The full map is checked once; the second start below is checked for
        // the two optional arguments.
        QCOMPARE(recorder->calls.at(0).arguments, QVariantMap({{"serverAddress", kServer},
                                                               {"wgQuickConfig", validConfig()},
                                                               {"providerBundleIdentifier", "com.zembrel.test.tunnel"},
                                                               {"killSwitch", false},
                                                               {"allowedAddresses", QStringList()}}));
        QCOMPARE(recorder->calls.at(1).operation, QStringLiteral("stop"));
        QCOMPARE(recorder->calls.at(1).arguments, QVariantMap({{"keepBlock", false}}));
        QCOMPARE(recorder->calls.at(2).arguments.value(QStringLiteral("killSwitch")), QVariant(true));
        QCOMPARE(recorder->calls.at(2).arguments.value(QStringLiteral("allowedAddresses")).toStringList(),
                 QStringList{QStringLiteral("192.0.2.10")});
        // BlockAfterStop::keep travels as the plain flag keepBlock = true, and a stop without an
        // argument as false.
        QCOMPARE(recorder->calls.at(3).arguments, QVariantMap({{"keepBlock", true}}));
        QCOMPARE(recorder->calls.at(4).operation, QStringLiteral("setKillSwitch"));
        QCOMPARE(recorder->calls.at(4).arguments, QVariantMap({{"killSwitch", false}}));
    }

    void stageReadsThePluginAnswer()
    {
        engine::PluginRegistry registry;
        engine::Channel &channel = *registry.channel(QLatin1String(engine::channels::kWireGuard));
        const auto recorder = recordOn(channel);
        // This lambda is not a coroutine; it merely passes on the task of answerWith(), so nothing
        // depends on how long the lambda lives. The stage reconnect is used because it differs
        // from disconnected, the result for an answer that is not understood.
        recorder->answer = [](Call) { return answerWith(QStringLiteral("reconnect")); };
        vpn::WireGuardTunnel tunnel(channel, core::AppConfig::productionDefaults().tunnelBundleIdentifier);

        QCOMPARE(testsupport::await(tunnel.stage()), VpnStage::reconnect);
        QCOMPARE(recorder->calls.at(0).operation, QStringLiteral("stage"));
        QVERIFY(recorder->calls.at(0).arguments.isEmpty());
    }

    void failuresOfThePluginArePassedOn()
    {
        engine::PluginRegistry registry;
        engine::Channel &channel = *registry.channel(QLatin1String(engine::channels::kWireGuard));
        // Makes each call on the channel fail with this reason, with no handler involved.
        channel.setUnavailable(QStringLiteral("no tunnel here"));
        vpn::WireGuardTunnel tunnel(channel, core::AppConfig::productionDefaults().tunnelBundleIdentifier);

        QVERIFY(failureOf(tunnel.stop()).contains(QStringLiteral("no tunnel here")));
        // A failed request must throw and not be read as the stage disconnected, as an unknown
        // answer would be. Otherwise a caller could take a broken channel for a tunnel that is
        // down.
        QVERIFY_THROWS_EXCEPTION(engine::ChannelError, testsupport::await(tunnel.stage()));
    }

    // --- The simulated tunnel through the facade ---

    void startMovesThroughTheStagesToConnected()
    {
        PluginRig rig(simulatedSettings());
        testsupport::await(rig.tunnel.ensureInitialized());
        QVERIFY(rig.tunnel.isInitialized());
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);

        testsupport::await(rig.tunnel.start(kServer, validConfig()));

        // "start" returns once accepted; the tunnel is not up yet.
        QList<VpnStage> seen;
        QVERIFY(pollUntil(rig.tunnel, VpnStage::connected, seen));
        // The exact list shows that no stage is skipped or repeated. The first poll follows the
        // accepted start at once, well inside the 100 ms of preparing, so preparing has to be the
        // first entry.
        QCOMPARE(seen, QList<VpnStage>({VpnStage::preparing, VpnStage::connecting, VpnStage::connected}));
        QCOMPARE(vpn::statusOf(seen.at(0)), VpnStatus::connecting);
        QCOMPARE(vpn::statusOf(seen.at(2)), VpnStatus::connected);

        // It stays up.
        QTest::qWait(100);
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::connected);
    }

    void stopMovesThroughDisconnectingToDisconnected()
    {
        PluginRig rig(simulatedSettings());
        testsupport::await(rig.tunnel.ensureInitialized());
        testsupport::await(rig.tunnel.start(kServer, validConfig()));
        QList<VpnStage> seen;
        QVERIFY(pollUntil(rig.tunnel, VpnStage::connected, seen));

        // Sharing the task lets the stop run while the test goes on asking for the stage. Awaiting
        // it directly would return only after the 150 ms of disconnecting, and that stage could
        // not be seen.
        const engine::SharedCompletion<> stopping = engine::share(rig.tunnel.stop());
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnecting);
        QCOMPARE(vpn::statusOf(VpnStage::disconnecting), VpnStatus::disconnecting);
        // The stop is still open while the stage is disconnecting, so a caller that awaits stop()
        // knows afterwards that the tunnel is down.
        QVERIFY(!stopping.isDone());

        testsupport::await(stopping.wait());
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);

        // Stopping a stopped tunnel is fine.
        testsupport::await(rig.tunnel.stop());
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);
    }

    void stopWhileConnectingEndsDisconnected()
    {
        PluginRig rig(simulatedSettings());
        testsupport::await(rig.tunnel.ensureInitialized());
        testsupport::await(rig.tunnel.start(kServer, validConfig()));
        // Read within the first 100 ms after the start, so the stop below interrupts a start that
        // still has both of its stage changes ahead.
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::preparing);

        testsupport::await(rig.tunnel.stop());
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);

        // The stages the start had scheduled never come.
        QTest::qWait(300);
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);
    }

    void invalidConfigurationIsRejected_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("message");

        // The expected messages are written out in full and compared exactly, so a change of
        // wording in the plug-in has to be made here too. Unless a row says otherwise, it breaks a
        // single thing in the valid configuration, so that no other rule can be the one that
        // answers.
        const QString invalid = QStringLiteral("Invalid WireGuard configuration: ");
        const QString notAKey = QStringLiteral(" is not a valid WireGuard key (a key is 32 bytes written in base64).");
        const QString peerEndpoint = QStringLiteral("Endpoint = de1.zembrel.test:51820");

        QTest::newRow("empty") << QString() << invalid + "the text is empty.";
        QTest::newRow("only white space") << QStringLiteral(" \n\t\n") << invalid + "the text is empty.";
        QTest::newRow("no [Interface]") << validConfig().mid(validConfig().indexOf(QStringLiteral("[Peer]")))
                                        << invalid + "there is no [Interface] section.";
        // section() with 0, 0 returns the text in front of the first "[Peer]", which leaves a
        // complete [Interface] section.
        QTest::newRow("no [Peer]") << validConfig().section(QStringLiteral("[Peer]"), 0, 0)
                                   << invalid + "there is no [Peer] section.";
        QTest::newRow("two [Interface]") << validConfig() + "\n[Interface]\nPrivateKey = " + kPrivateKey
                                         << invalid
                                                + "there is more than one [Interface] section (the second starts "
                                                  "on line 10).";
        QTest::newRow("unknown section") << validConfig() + "\n[Proxy]\nHost = x"
                                         << invalid
                                                + "line 10 starts an unknown section; only [Interface] and "
                                                  "[Peer] are allowed.";
        QTest::newRow("setting before any section") << "MTU = 1420\n" + validConfig()
                                                    << invalid
                                                           + "line 1 comes before any section; settings belong "
                                                             "under [Interface] or [Peer].";
        QTest::newRow("line without =") << validConfigWith("Address = 10.7.0.2/32", "Address 10.7.0.2/32")
                                        << invalid + "line 3 is not a \"Key = Value\" setting.";
        QTest::newRow("unknown setting") << validConfigWith("DNS = 1.1.1.1, 1.0.0.1", "Colour = blue")
                                         << invalid + "line 4 has a setting that [Interface] does not know.";

        QTest::newRow("no PrivateKey") << validConfigWith("PrivateKey = " + kPrivateKey, {})
                                       << invalid + "the [Interface] section has no PrivateKey.";
        // The base64 form of 31 bytes has 44 characters, as has that of 32 or 33 bytes; only the
        // padding differs. A check of the text length alone would let this row and the next one
        // through, so the decoded size has to count.
        QTest::newRow("PrivateKey of 31 bytes")
            << validConfigWith("PrivateKey = " + kPrivateKey, "PrivateKey = " + base64Of(31))
            << invalid + "the PrivateKey in the [Interface] section" + notAKey;
        QTest::newRow("PrivateKey of 33 bytes")
            << validConfigWith("PrivateKey = " + kPrivateKey, "PrivateKey = " + base64Of(33))
            << invalid + "the PrivateKey in the [Interface] section" + notAKey;
        // Again 43 characters and one '=', the right shape for a key, but '!' is not in the base64
        // alphabet.
        QTest::newRow("PrivateKey not base64")
            << validConfigWith("PrivateKey = " + kPrivateKey, "PrivateKey = " + QString(43, QLatin1Char('!')) + "=")
            << invalid + "the PrivateKey in the [Interface] section" + notAKey;
        // A PrivateKey that is present but empty is reported as an invalid key, while a missing
        // line is reported as having none. For Address, below, both cases give the same message.
        QTest::newRow("PrivateKey empty") << validConfigWith("PrivateKey = " + kPrivateKey, "PrivateKey =")
                                          << invalid + "the PrivateKey in the [Interface] section" + notAKey;
        QTest::newRow("PrivateKey twice") << validConfigWith("DNS = 1.1.1.1, 1.0.0.1", "PrivateKey = " + kPublicKey)
                                          << invalid
                                                 + "PrivateKey is set twice in one [Interface] section (lines 2 "
                                                   "and 4).";
        QTest::newRow("no Address") << validConfigWith("Address = 10.7.0.2/32", {})
                                    << invalid + "the [Interface] section has no Address.";
        QTest::newRow("empty Address") << validConfigWith("Address = 10.7.0.2/32", "Address = ")
                                       << invalid + "the [Interface] section has no Address.";
        QTest::newRow("Address not an IP") << validConfigWith("Address = 10.7.0.2/32", "Address = 10.7.0.300/32")
                                           << invalid
                                                  + "an Address in the [Interface] section (line 3) is not an IP "
                                                    "address with an optional /prefix.";
        // An IPv4 address has 32 bits, so /32 is the longest prefix and 33 is the first value
        // beyond it.
        QTest::newRow("Address prefix too long") << validConfigWith("Address = 10.7.0.2/32", "Address = 10.7.0.2/33")
                                                 << invalid
                                                        + "an Address in the [Interface] section (line 3) is not an "
                                                          "IP address with an optional /prefix.";

        QTest::newRow("no PublicKey") << validConfigWith("PublicKey = " + kPublicKey, {})
                                      << invalid + "the [Peer] section has no PublicKey.";
        QTest::newRow("PublicKey not a key") << validConfigWith("PublicKey = " + kPublicKey, "PublicKey = abc")
                                             << invalid + "the PublicKey in the [Peer] section" + notAKey;
        QTest::newRow("no Endpoint") << validConfigWith(peerEndpoint, {})
                                     << invalid + "the [Peer] section has no Endpoint.";
        QTest::newRow("Endpoint without port") << validConfigWith(peerEndpoint, "Endpoint = de1.zembrel.test")
                                               << invalid
                                                      + "the Endpoint in the [Peer] section has no port; it must be "
                                                        "written host:port.";
        // Ports 0 and 65536 are the values just outside the accepted range of 1 to 65535.
        QTest::newRow("Endpoint port 0") << validConfigWith(peerEndpoint, "Endpoint = de1.zembrel.test:0")
                                         << invalid
                                                + "the Endpoint in the [Peer] section has an invalid port; the "
                                                  "port must be a number from 1 to 65535.";
        QTest::newRow("Endpoint port too big") << validConfigWith(peerEndpoint, "Endpoint = de1.zembrel.test:65536")
                                               << invalid
                                                      + "the Endpoint in the [Peer] section has an invalid port; the "
                                                        "port must be a number from 1 to 65535.";
        QTest::newRow("Endpoint port not a number") << validConfigWith(peerEndpoint, "Endpoint = de1.zembrel.test:wg")
                                                    << invalid
                                                           + "the Endpoint in the [Peer] section has an invalid port; "
                                                             "the port must be a number from 1 to 65535.";
        QTest::newRow("Endpoint without host") << validConfigWith(peerEndpoint, "Endpoint = :51820")
                                               << invalid
                                                      + "the Endpoint in the [Peer] section does not start with a "
                                                        "valid host name or IP address.";
        // Without brackets the colon in front of the port cannot be told from those inside the
        // address, so this case has a message of its own that shows the form to use.
        QTest::newRow("Endpoint IPv6 without brackets") << validConfigWith(peerEndpoint, "Endpoint = fd00::1:51820")
                                                        << invalid
                                                               + "the Endpoint in the [Peer] section must put an IPv6 "
                                                                 "address in brackets, as in [fd00::1]:51820.";
        // The first peer is complete, so this shows that later peers are checked too. With more
        // than one peer the message gives the number of the section, counted from 1.
        QTest::newRow("second peer without Endpoint")
            << validConfig() + "\n[Peer]\nPublicKey = " + kPublicKey + "\nAllowedIPs = 10.0.0.0/8"
            << invalid + "[Peer] section 2 has no Endpoint.";

        // Text that would reach ip, wg, nft or resolv.conf as words of its own, and keys whose
        // last character carries bits beyond the 32 bytes (wg refuses them, quoting the key).
        const QString addressProblem =
            invalid + "an Address in the [Interface] section (line 3) is not an IP address with an optional /prefix.";
        QTest::newRow("Address zone holding ip words")
            << validConfigWith("Address = 10.7.0.2/32", "Address = fd00::2%x dev lo label y/64") << addressProblem;
        QTest::newRow("Address zone naming a table")
            << validConfigWith("Address = 10.7.0.2/32", "Address = ::%a dev lo table main/0") << addressProblem;
        // The zone is a single plain word here, without spaces, and it is still refused: the rule
        // is that an address has no zone at all, not merely that the zone looks harmless.
        QTest::newRow("Address zone of an interface")
            << validConfigWith("Address = 10.7.0.2/32", "Address = fe80::2%lo") << addressProblem;
        // The port after the bracket is valid, so the text between the brackets is what has to be
        // rejected, and as a whole: the part before the '%' would be a proper IPv6 address.
        QTest::newRow("Endpoint zone holding nft rules")
            << validConfigWith(peerEndpoint, "Endpoint = [fe80::1%lo udp dport 1 accept; tcp dport 22]:51820")
            << invalid + "the Endpoint in the [Peer] section does not hold an IPv6 address in its brackets.";
        QTest::newRow("AllowedIPs with a zone")
            << validConfigWith("AllowedIPs = 0.0.0.0/0, ::/0", "AllowedIPs = fd00::%eth0 table main/0")
            << invalid
                   + "an AllowedIPs entry in the [Peer] section (line 8) is not an IP address with an optional "
                     "/prefix.";
        const QString dnsProblem =
            invalid + "a DNS entry in the [Interface] section (line 4) is neither an IP address nor a domain name.";
        QTest::newRow("DNS entries read as resolver options")
            << validConfigWith("DNS = 1.1.1.1, 1.0.0.1", "DNS = -h, corp.example ndots:9") << dnsProblem;
        QTest::newRow("DNS server with a zone")
            << validConfigWith("DNS = 1.1.1.1, 1.0.0.1", "DNS = fe80::53%eth0") << dnsProblem;
        QTest::newRow("DNS label too long")
            << validConfigWith("DNS = 1.1.1.1, 1.0.0.1", "DNS = 1.1.1.1, " + QString(64, QLatin1Char('a')) + ".example")
            << dnsProblem;
        // Decoded leniently, this is the same key as in the valid configuration, so the refusal
        // can come only from the spelling of its last character.
        QTest::newRow("PrivateKey with trailing bits")
            << validConfigWith("PrivateKey = " + kPrivateKey, "PrivateKey = " + withTrailingBits(kPrivateKey))
            << invalid + "the PrivateKey in the [Interface] section" + notAKey;
        QTest::newRow("PublicKey with trailing bits")
            << validConfigWith("PublicKey = " + kPublicKey, "PublicKey = " + withTrailingBits(kPublicKey))
            << invalid + "the PublicKey in the [Peer] section" + notAKey;
        // The '=' that pads the key makes this line look like a setting whose name is the key and
        // whose value is empty. It is therefore reported as an unknown setting, by its line
        // number, since quoting the name would print the key.
        QTest::newRow("key alone on its line") << validConfigWith("DNS = 1.1.1.1, 1.0.0.1", kPrivateKey)
                                               << invalid + "line 4 has a setting that [Interface] does not know.";
        // The padding is cut off so that the first '=' on the line is the one between name and
        // value; the name is then the 43 data characters of the key.
        QTest::newRow("key as a setting's name")
            << validConfigWith("DNS = 1.1.1.1, 1.0.0.1", kPrivateKey.chopped(1) + " = " + kPublicKey)
            << invalid + "line 4 has a setting that [Interface] does not know.";
        // Here a key ends up as the value of another setting, so the message must describe the
        // problem without quoting the value.
        QTest::newRow("FwMark not a number") << validConfigWith("DNS = 1.1.1.1, 1.0.0.1", "FwMark = " + kPrivateKey)
                                             << invalid
                                                    + "the FwMark is not a number or \"off\" in the [Interface] "
                                                      "section.";
    }

    void invalidConfigurationIsRejected()
    {
        QFETCH(QString, config);
        QFETCH(QString, message);
        // Every row gets a rig of its own, so a configuration that was wrongly accepted in one row
        // cannot affect the stage seen in the next.
        PluginRig rig(simulatedSettings());
        testsupport::await(rig.tunnel.ensureInitialized());

        const QString failure = failureOf(rig.tunnel.start(kServer, config));

        QCOMPARE(failure, message);
        // No key, nor any recognisable part of one, in any message.
        for (const QString &key :
             {kPrivateKey, kPublicKey, withTrailingBits(kPrivateKey), withTrailingBits(kPublicKey)}) {
            // Steps through the key in pieces that do not overlap. A key of 44 characters gives
            // pieces at 0, 8, 16, 24 and 32, because a piece at 40 would reach past the end. A
            // stretch of 15 characters taken from the first 40 always holds one whole piece,
            // wherever it begins.
            for (qsizetype at = 0; at + kKeyFragment <= key.size(); at += kKeyFragment) {
                QVERIFY2(!failure.contains(key.mid(at, kKeyFragment)), qPrintable(failure));
            }
        }
        // The refusal has to come before any stage change, so a rejected start leaves the tunnel
        // as it was.
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);
    }

    void refusalModeFailsStartWithPermission()
    {
        plugins::WireGuardSettings settings = simulatedSettings();
        settings.simulated.refusePermission = true;
        PluginRig rig(settings);
        testsupport::await(rig.tunnel.ensureInitialized());

        const QString failure = failureOf(rig.tunnel.start(kServer, validConfig()));

        QCOMPARE(failure, QStringLiteral("The user denied permission to create the tunnel"));
        // The word "permission" marks a refusal by the user. The tests for other failed starts
        // check that their messages do not contain it, so keep it out of unrelated messages.
        QVERIFY(failure.toLower().contains(QStringLiteral("permission")));
        // As long as the preparing stage lasts, so that a start which went on in spite of the
        // refusal would have time to show itself.
        QTest::qWait(100);
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);
    }

    void startBeforeInitializeFails()
    {
        // ensureInitialized() is left out on purpose: the facade must not initialise silently on
        // start, and the plug-in has to refuse by itself.
        PluginRig rig(simulatedSettings());

        const QString failure = failureOf(rig.tunnel.start(kServer, validConfig()));

        QVERIFY2(failure.contains(QStringLiteral("not initialised")), qPrintable(failure));
        QVERIFY(!failure.toLower().contains(QStringLiteral("permission")));
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);
    }

    // --- The unavailable back-end (the default) ---

    void unavailableBackendRefusesToStart()
    {
        // Settings left at their defaults select the unavailable back-end, so a real tunnel is
        // never pretended unless the simulation is asked for.
        PluginRig rig(plugins::WireGuardSettings{});
        testsupport::await(rig.tunnel.ensureInitialized());
        // Initialising succeeds even though this back-end cannot carry a tunnel; the failure is
        // kept for start(), where the message can tell the user that the connection is not
        // protected.
        QVERIFY(rig.tunnel.isInitialized());
        QVERIFY(m_log->filter(QStringLiteral("init failed")).isEmpty());

        const QString failure = failureOf(rig.tunnel.start(kServer, validConfig()));

        QVERIFY2(failure.contains(QStringLiteral("cannot bring up a real WireGuard tunnel")), qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("not protected")));
        QVERIFY(!failure.toLower().contains(QStringLiteral("permission")));
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);
        // A stop after a refused start must succeed, so that clean-up code can call it without
        // knowing how far the start got.
        testsupport::await(rig.tunnel.stop());
        QCOMPARE(testsupport::await(rig.tunnel.stage()), VpnStage::disconnected);
    }

    // --- ensureInitialized ---

    void ensureInitializedRetriesAfterAFailedInit()
    {
        // The real simulated plug-in behind a channel whose first "initialize" fails.
        PluginRig rig(simulatedSettings());
        // A second registry with a channel of the same name stands in front of the real one. Calls
        // go from the tunnel to the recorder, and from there to the plug-in in `rig`, unless the
        // answer below makes them fail.
        engine::PluginRegistry front;
        engine::Channel &channel = *front.channel(QLatin1String(engine::channels::kWireGuard));
        const auto recorder = recordOn(channel);
        const QPointer<engine::Channel> plugin = rig.registry.channel(QLatin1String(engine::channels::kWireGuard));
        // A plain pointer, because the lambda is stored inside the recorder: capturing the shared
        // pointer would make the recorder own itself, and it would never be freed.
        Recorder *calls = recorder.get();
        recorder->answer = [plugin, calls](Call call) {
            // The current call is already recorded, so the count is 1 for the first "initialize",
            // which fails, and 2 for the second, which goes on to the plug-in. Other operations
            // are passed on at all times.
            const bool fail = call.operation == QLatin1String("initialize") && calls->count(call.operation) == 1;
            return fail ? failWith(QStringLiteral("the tunnel service could not be installed"))
                        : plugin->invoke(call.operation, call.arguments);
        };
        vpn::WireGuardTunnel tunnel(channel, core::AppConfig::productionDefaults().tunnelBundleIdentifier);

        // The await returns normally although the initialisation failed: ensureInitialized() logs
        // the error and leaves isInitialized() false, which is what allows the next call to try
        // again.
        testsupport::await(tunnel.ensureInitialized());
        QVERIFY(!tunnel.isInitialized());
        QCOMPARE(*m_log,
                 QStringList({"Initializing WireGuard",
                              "WireGuard init failed (continuing): the tunnel service could not be installed"}));

        testsupport::await(tunnel.ensureInitialized());
        QVERIFY(tunnel.isInitialized());
        // The failed attempt counts too, so two requests mean one failure and one retry.
        QCOMPARE(recorder->count(QStringLiteral("initialize")), 2);
        QCOMPARE(*m_log, QStringList({"Initializing WireGuard",
                                      "WireGuard init failed (continuing): the tunnel service could not be installed",
                                      "Initializing WireGuard"}));

        // Once initialised, nothing more is sent or logged.
        testsupport::await(tunnel.ensureInitialized());
        QCOMPARE(recorder->count(QStringLiteral("initialize")), 2);
        QCOMPARE(m_log->size(), 3);

        // And the plug-in behind it accepts a start.
        testsupport::await(tunnel.start(kServer, validConfig()));
        QList<VpnStage> seen;
        QVERIFY(pollUntil(tunnel, VpnStage::connected, seen));
    }

    void concurrentCallersShareOneInitialization()
    {
        engine::PluginRegistry registry;
        engine::Channel &channel = *registry.channel(QLatin1String(engine::channels::kWireGuard));
        const auto recorder = recordOn(channel);
        // Keeps the first "initialize" open for 30 ms, so that the second caller arrives while it
        // is running. With an immediate answer the second call would find the tunnel initialised,
        // and sharing would not be tested.
        recorder->answer = [](Call) { return answerLater(30ms); };
        vpn::WireGuardTunnel tunnel(channel, core::AppConfig::productionDefaults().tunnelBundleIdentifier);

        // Both tasks are started before either is awaited; awaiting the first one here would turn
        // the two calls into a sequence.
        const engine::SharedCompletion<> first = engine::share(tunnel.ensureInitialized());
        const engine::SharedCompletion<> second = engine::share(tunnel.ensureInitialized());
        testsupport::await(first.wait());
        testsupport::await(second.wait());

        QVERIFY(tunnel.isInitialized());
        // One request and one log line for two callers: the second waits for the attempt already
        // under way. Both awaits above must also finish, so a caller that joins late is not left
        // hanging.
        QCOMPARE(recorder->count(QStringLiteral("initialize")), 1);
        QCOMPARE(*m_log, QStringList({"Initializing WireGuard"}));
    }

private:
    // The lines logged during the current test, shared with the sink that init() installs.
    std::shared_ptr<QStringList> m_log;
};

// Runs the tests with a QCoreApplication: timers and the event loop work, which the delays and
// coroutines need, and no display is required.
QTEST_GUILESS_MAIN(TunnelInterfaceTest)
#include "tst_vpn_tunnel.moc"
