// The helper's control socket under pressure, in the lab's client namespace with helpers of the
// test's own: a flood of silent callers while file descriptors run short, two users of one
// computer, a start that waits on a slow tool, oversized configurations, and what callers can
// put into the helper's log. The tunnels are real (see network_lab.h); the tools are the real
// ones, or recording stand-ins in front of them where a test needs one slow.
#include "helper_caller.h"
#include "network_lab.h"
#include "tunnel_helper_process.h"

#include "tunneld/tunnel_owner.h"
#include "tunneld/tunnel_plan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using tunneltest::CallerSocket;
using tunneltest::connectAs;
using tunneltest::HelperLines;
using tunneltest::kReplyLimitMs;
using tunneltest::NetworkLab;

namespace {

// The group the helper admits besides root in these tests, and two of its members.
constexpr auto kAllowedGroup = "nogroup";
constexpr gid_t kAllowedGid = 65534;
constexpr uid_t kUnprivilegedUid = 65534;
constexpr uid_t kOtherMemberUid = 65533;
// A helper that answers within this while busy with something else is responsive.
constexpr int kPromptMs = 700;
const QByteArray kOriginalResolvConf = "nameserver 10.213.0.53\n";

QJsonObject startRequest(const QString &config, const QString &serverAddress = QLatin1String(NetworkLab::kPeerUnderlay))
{
    return {{QStringLiteral("wgQuickConfig"), config},
            {QStringLiteral("serverAddress"), serverAddress},
            {QStringLiteral("killSwitch"), false}};
}

QList<int> openDescriptors(qint64 pid)
{
    QList<int> numbers;
    for (const QString &entry : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System)) {
        numbers.append(entry.toInt());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString descriptorList(const QList<int> &numbers)
{
    QStringList texts;
    for (const int number : numbers) {
        texts.append(QString::number(number));
    }
    return texts.join(QLatin1Char(' '));
}

bool writeExecutable(const QString &path, const QByteArray &script)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(script) == script.size()
           && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TunneldControlTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<NetworkLab> m_lab;
    std::unique_ptr<tunneltest::TunnelHelperProcess> m_helper;
    int m_dedicatedHelpers = 0;

    // The lab peer's configuration, as the backend issues it.
    QString labConfig() const
    {
        return QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = %2/32\nDNS = %3\n\n"
                              "[Peer]\nPublicKey = %4\nEndpoint = %5:%6\nAllowedIPs = 0.0.0.0/0\n")
            .arg(m_lab->clientPrivateKey(), QLatin1String(NetworkLab::kClientTunnelAddress),
                 QLatin1String(NetworkLab::kPeerTunnelAddress), m_lab->peerPublicKey(),
                 QLatin1String(NetworkLab::kPeerUnderlay))
            .arg(NetworkLab::kPeerPort);
    }

    // A helper of the test's own beside the shared one, in a folder of its own, for what
    // changes how it runs (its limits, its log, stand-ins for its tools).
    std::unique_ptr<tunneltest::TunnelHelperProcess> dedicatedHelper(tunneltest::TunnelHelperOptions options)
    {
        const QString folder = m_lab->folder() + QStringLiteral("/helper-%1").arg(++m_dedicatedHelpers);
        if (!QDir().mkpath(folder)) {
            return {};
        }
        auto helper = std::make_unique<tunneltest::TunnelHelperProcess>(
            m_lab->clientNamespace(), folder, m_lab->clientInterface(), QLatin1String(kAllowedGroup),
            std::move(options));
        QFile resolvConf(helper->resolvConfPath());
        if (!resolvConf.open(QIODevice::WriteOnly) || resolvConf.write(kOriginalResolvConf) < 0) {
            return {};
        }
        resolvConf.close();
        try {
            helper->start();
        } catch (const std::exception &) {
            return {};
        }
        return helper;
    }

    QString dedicatedFolder() const { return m_lab->folder() + QStringLiteral("/helper-%1").arg(m_dedicatedHelpers); }

    // Routes, rules, links and the firewall of the client namespace.
    QByteArray networkSnapshot() const
    {
        QByteArray snapshot;
        for (const QString &command : {QStringLiteral("ip -4 route show table all"), QStringLiteral("ip -4 rule"),
                                       QStringLiteral("ip link"), QStringLiteral("nft list ruleset")}) {
            snapshot += NetworkLab::runIn(m_lab->clientNamespace(), command.split(QLatin1Char(' ')));
        }
        return snapshot;
    }

private slots:
    void initTestCase()
    {
        QString whyNot;
        QVERIFY_THROWS_NO_EXCEPTION(m_lab = NetworkLab::entered(&whyNot));
        if (!m_lab) {
            QSKIP(qPrintable(QStringLiteral("real tunnels cannot run here: %1").arg(whyNot)));
        }
        m_helper = dedicatedHelper({});
        QVERIFY(m_helper);
    }

    void cleanupTestCase()
    {
        m_helper.reset();
        m_lab.reset();
    }

    // Many connections that say nothing, from one member of the group, while the helper is
    // short of file descriptors: the socket stays, every flooding connection is turned away or
    // let go once silent, and the helper greets callers afterwards (and, while it has
    // descriptors, meanwhile).
    void aFloodOfCallersLeavesTheHelperReachable_data()
    {
        // 0: just above the highest descriptor the helper holds at rest, so once the holes
        // below it are taken every accept fails for want of a descriptor until the limit is
        // raised again. (A limit lower than that would leave the spare descriptor itself above
        // the limit, which no process that ran out on its own can be in.)
        QTest::addColumn<int>("descriptorLimit");
        QTest::addColumn<bool>("othersGreetedDuringFlood");
        QTest::newRow("40 callers, 32 descriptors") << 32 << true;
        QTest::newRow("no descriptor left") << 0 << false;
    }

    void aFloodOfCallersLeavesTheHelperReachable()
    {
        QFETCH(int, descriptorLimit);
        QFETCH(bool, othersGreetedDuringFlood);
        constexpr int kCallers = 40;
        constexpr int kIdleTimeoutMs = 800;
        tunneltest::TunnelHelperOptions options;
        options.extraArguments = {QStringLiteral("--idle-timeout-ms"), QString::number(kIdleTimeoutMs)};
        const auto helper = dedicatedHelper(options);
        QVERIFY(helper);
        const QList<int> atRest = openDescriptors(helper->pid());
        QVERIFY2(!atRest.isEmpty() && atRest.last() < 32 - 8,
                 qPrintable(QStringLiteral("descriptors at rest: %1").arg(descriptorList(atRest))));
        const rlim_t limit = descriptorLimit > 0 ? rlim_t(descriptorLimit) : rlim_t(atRest.last() + 1);
        rlimit original{};
        QCOMPARE(prlimit(static_cast<pid_t>(helper->pid()), RLIMIT_NOFILE, nullptr, &original), 0);
        const rlimit descriptors{limit, original.rlim_max};
        QCOMPARE(prlimit(static_cast<pid_t>(helper->pid()), RLIMIT_NOFILE, &descriptors, nullptr), 0);

        std::vector<pollfd> flood;
        for (int caller = 0; caller < kCallers; ++caller) {
            const CallerSocket made = connectAs(kUnprivilegedUid, kAllowedGid, helper->socketPath());
            QCOMPARE(made.error, 0);
            flood.push_back({made.descriptor, POLLIN, 0});
        }
        QVERIFY(QFileInfo(helper->socketPath()).exists());
        if (othersGreetedDuringFlood) {
            HelperLines root(connectAs(0, 0, helper->socketPath()));
            QCOMPARE(root.greeting().value(QStringLiteral("event")).toString(), QStringLiteral("stage"));
        }

        // Every flooding connection is closed by the helper: turned away at once, or let go
        // once silent for the idle time.
        int closed = 0;
        QElapsedTimer waited;
        waited.start();
        while (closed < kCallers && waited.elapsed() < kIdleTimeoutMs * 4) {
            if (poll(flood.data(), flood.size(), 100) <= 0) {
                continue;
            }
            for (pollfd &entry : flood) {
                if (entry.fd < 0 || entry.revents == 0) {
                    continue;
                }
                char buffer[512];
                if (read(entry.fd, buffer, sizeof buffer) <= 0) {
                    close(entry.fd);
                    entry.fd = -1;
                    ++closed;
                }
            }
        }
        for (const pollfd &entry : flood) {
            if (entry.fd >= 0) {
                close(entry.fd);
            }
        }
        QCOMPARE(closed, kCallers);
        QVERIFY(helper->isRunning());
        QCOMPARE(prlimit(static_cast<pid_t>(helper->pid()), RLIMIT_NOFILE, &original, nullptr), 0);
        QVERIFY(QFileInfo(helper->socketPath()).exists());
        for (const uid_t uid : {uid_t(0), kUnprivilegedUid}) {
            HelperLines caller(connectAs(uid, uid == 0 ? 0 : kAllowedGid, helper->socketPath()));
            QCOMPARE(caller.greeting().value(QStringLiteral("event")).toString(), QStringLiteral("stage"));
        }
    }

    // Two members of the group: while one has a tunnel, the other can neither stop nor replace
    // it; root can.
    void anotherUsersTunnelIsNotTheirsToChange()
    {
        const QByteArray before = networkSnapshot();
        HelperLines owner(connectAs(kOtherMemberUid, kAllowedGid, m_helper->socketPath()));
        HelperLines other(connectAs(kUnprivilegedUid, kAllowedGid, m_helper->socketPath()));
        QVERIFY(!owner.greeting().isEmpty());
        QVERIFY(!other.greeting().isEmpty());
        QCOMPARE(
            owner.request(1, QStringLiteral("start"), startRequest(labConfig())).value(QStringLiteral("ok")).toBool(),
            true);
        const QByteArray running = networkSnapshot();
        QVERIFY(running != before);

        int id = 0;
        for (const QString &operation : {QStringLiteral("stop"), QStringLiteral("start")}) {
            const QJsonObject refused = other.request(
                ++id, operation, operation == QLatin1String("start") ? startRequest(labConfig()) : QJsonObject{});
            QCOMPARE(refused.value(QStringLiteral("ok")).toBool(true), false);
            QCOMPARE(refused.value(QStringLiteral("error")).toString(), tunneld::anotherUsersTunnelMessage());
        }
        QCOMPARE(networkSnapshot(), running);
        const QString seen = other.request(++id, QStringLiteral("stage")).value(QStringLiteral("stage")).toString();
        QVERIFY2(seen == QLatin1String("connecting") || seen == QLatin1String("connected"), qPrintable(seen));

        // Once its owner stopped it, it is nobody's.
        QCOMPARE(owner.request(2, QStringLiteral("stop")).value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(networkSnapshot(), before);
        QCOMPARE(other.request(++id, QStringLiteral("stop")).value(QStringLiteral("ok")).toBool(), true);

        // Root may always.
        QCOMPARE(
            owner.request(3, QStringLiteral("start"), startRequest(labConfig())).value(QStringLiteral("ok")).toBool(),
            true);
        HelperLines root(connectAs(0, 0, m_helper->socketPath()));
        QVERIFY(!root.greeting().isEmpty());
        QCOMPARE(root.request(1, QStringLiteral("stop")).value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(networkSnapshot(), before);
    }

    // A start that waits on a slow tool: other callers are still greeted and answered at once,
    // and a "stop" ends the start instead of queueing behind it.
    void aSlowStartNeitherHoldsOthersNorAStop()
    {
        constexpr int kSlowStepSeconds = 3;
        const QString tools = m_lab->folder() + QStringLiteral("/slow-tools");
        const QString record = tools + QStringLiteral("/record");
        QVERIFY(QDir().mkpath(tools));
        const QString realWg = QStandardPaths::findExecutable(QStringLiteral("wg"));
        QVERIFY(!realWg.isEmpty());
        // A recording stand-in for wg whose "setconf" (the keys and peers, the start's last tool)
        // is slow.
        QVERIFY(writeExecutable(tools + QStringLiteral("/wg"),
                                QStringLiteral("#!/bin/sh\n"
                                               "echo \"$*\" >> '%1'\n"
                                               "if [ \"$1\" = setconf ]; then sleep %2; echo 'setconf finished' >> '%1'; fi\n"
                                               "exec '%3' \"$@\"\n")
                                    .arg(record)
                                    .arg(kSlowStepSeconds)
                                    .arg(realWg)
                                    .toUtf8()));
        tunneltest::TunnelHelperOptions options;
        options.toolFolder = tools;
        const auto helper = dedicatedHelper(options);
        QVERIFY(helper);
        const QByteArray before = networkSnapshot();

        HelperLines starter(connectAs(0, 0, helper->socketPath()));
        QVERIFY(!starter.greeting().isEmpty());
        QJsonObject start = startRequest(labConfig());
        start.insert(QStringLiteral("id"), 1);
        start.insert(QStringLiteral("op"), QStringLiteral("start"));
        starter.send(start);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(record).contains("setconf "), kReplyLimitMs);

        QElapsedTimer since;
        since.start();
        HelperLines second(connectAs(kUnprivilegedUid, kAllowedGid, helper->socketPath()));
        QCOMPARE(second.greeting().value(QStringLiteral("event")).toString(), QStringLiteral("stage"));
        QCOMPARE(second.request(1, QStringLiteral("stage"), {}, kPromptMs).value(QStringLiteral("stage")).toString(),
                 QStringLiteral("preparing"));
        QVERIFY2(since.elapsed() < kPromptMs, qPrintable(QStringLiteral("answered after %1 ms").arg(since.elapsed())));

        starter.send({{QStringLiteral("id"), 2}, {QStringLiteral("op"), QStringLiteral("stop")}});
        const QJsonObject started = starter.reply(1);
        QCOMPARE(started.value(QStringLiteral("ok")).toBool(true), false);
        QCOMPARE(starter.reply(2).value(QStringLiteral("ok")).toBool(), true);
        QVERIFY2(since.elapsed() < kSlowStepSeconds * 1000,
                 qPrintable(QStringLiteral("the stop took %1 ms").arg(since.elapsed())));
        QVERIFY(!readFile(record).contains("setconf finished"));
        QCOMPARE(networkSnapshot(), before);
    }

    void tooManyPeersAreRefused()
    {
        const QByteArray before = networkSnapshot();
        QString config = labConfig();
        for (int peer = 1; peer <= tunneld::kMaxPeers; ++peer) {
            config +=
                QStringLiteral("\n[Peer]\nPublicKey = %1\nEndpoint = 10.213.0.%2:51820\nAllowedIPs = 10.215.0.%2/32\n")
                    .arg(QString::fromLatin1(QByteArray(32, char(peer)).toBase64()))
                    .arg(peer + 10);
        }
        HelperLines caller(connectAs(0, 0, m_helper->socketPath()));
        QVERIFY(!caller.greeting().isEmpty());
        const QJsonObject refused = caller.request(1, QStringLiteral("start"), startRequest(config));
        QCOMPARE(refused.value(QStringLiteral("ok")).toBool(true), false);
        QVERIFY2(refused.value(QStringLiteral("error"))
                     .toString()
                     .contains(QStringLiteral("more than %1 peers").arg(tunneld::kMaxPeers)),
                 qPrintable(refused.value(QStringLiteral("error")).toString()));
        QCOMPARE(networkSnapshot(), before);
    }

    // A caller's server address is logged as text: a line break in it cannot start a log line.
    void theServerAddressCannotForgeALogLine()
    {
        const QString log = m_lab->folder() + QStringLiteral("/forged.log");
        tunneltest::TunnelHelperOptions options;
        options.logFile = log;
        const auto helper = dedicatedHelper(options);
        QVERIFY(helper);
        HelperLines caller(connectAs(0, 0, helper->socketPath()));
        QVERIFY(!caller.greeting().isEmpty());
        const QString forged = QStringLiteral("zembrel-tunneld: the tunnel is up (forged)");
        QCOMPARE(
            caller
                .request(1, QStringLiteral("start"), startRequest(labConfig(), QStringLiteral("10.213.0.1\n") + forged))
                .value(QStringLiteral("ok"))
                .toBool(),
            true);
        QCOMPARE(caller.request(2, QStringLiteral("stop")).value(QStringLiteral("ok")).toBool(), true);
        helper->stop();
        const QByteArray logged = readFile(log);
        QVERIFY2(logged.contains("starting the tunnel to 10.213.0.1\\n" + forged.toUtf8()), logged.constData());
        for (const QByteArray &line : logged.split('\n')) {
            QVERIFY2(!line.startsWith(forged.toUtf8()), logged.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TunneldControlTest)
#include "tst_tunneld_control.moc"
