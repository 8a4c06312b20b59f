// zembrel-tunneld killed (SIGKILL) at a random moment of a real tunnel start, and of a stop, in
// the lab's namespaces (see tests/tunneld/network_lab.h). The next helper start must put DNS
// (the lab's resolv.conf) and the routes back as they were before the tunnel, and leave no
// interface, routing rule or nft table of the helper's, no record in its state folder, no
// wireguard-go and no temporary file beside resolv.conf.
//
// The tools the killed helper was running (ip, wg, nft) are let finish before the next start, as
// systemd ends them with the unit's control group before it restarts the helper; wireguard-go
// is left running, so the next helper has to end it the way it ends its own tunnels.
#include "helper_caller.h"
#include "lab_peer.h"
#include "network_lab.h"
#include "soak_plan.h"
#include "tunnel_helper_process.h"

#include "devbackend/real_peer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

using tunneltest::HelperLines;
using tunneltest::NetworkLab;

namespace {

constexpr auto kAllowedGroup = "nogroup";
const QByteArray kOriginalResolvConf = "nameserver 10.213.0.53\n";
// What a start or a stop may take on a loaded machine; a longer wait is a failure.
constexpr int kOperationLimitMs = 10000;
// How long the killed helper's tools and the next helper's wireguard-go take to end at most.
constexpr int kEndLimitMs = 5000;
// The kills spread over the operation as it took when measured, and a little past its end.
constexpr double kDelaySpread = 1.3;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "pid (name) S ppid ...": the state and the parent; a name may hold spaces and parentheses.
struct ProcessStat {
    char state = 'X';
    qint64 parent = 0;
};

ProcessStat statOf(qint64 pid)
{
    const QByteArray line = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0) {
        return {};
    }
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    return fields.size() < 2 ? ProcessStat{} : ProcessStat{fields.at(0).at(0), fields.at(1).toLongLong()};
}

bool hasEnded(qint64 pid)
{
    const char state = statOf(pid).state;
    return state == 'X' || state == 'Z';
}

QList<qint64> allProcesses()
{
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number) {
            pids.append(pid);
        }
    }
    return pids;
}

// Every process below `root`; asked while `root` is stopped, so it starts no new one meanwhile.
QList<qint64> descendantsOf(qint64 root)
{
    QList<qint64> found{root};
    const QList<qint64> pids = allProcesses();
    for (qsizetype next = 0; next < found.size(); ++next) {
        for (const qint64 pid : pids) {
            if (statOf(pid).parent == found.at(next) && !found.contains(pid)) {
                found.append(pid);
            }
        }
    }
    found.removeFirst();
    return found;
}

QString programOf(qint64 pid)
{
    return QString::fromLocal8Bit(readFile(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
}

// The wireguard-go processes serving `interfaceName`, wherever they run.
QList<qint64> userspaceTunnelsOf(const QString &interfaceName)
{
    QList<qint64> found;
    for (const qint64 pid : allProcesses()) {
        const QList<QByteArray> arguments = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (programOf(pid) == QLatin1String("wireguard-go") && !hasEnded(pid)
            && arguments.contains(interfaceName.toLocal8Bit())) {
            found.append(pid);
        }
    }
    return found;
}

// Files beside `kept` named after it: a temporary copy an interrupted write left.
QStringList filesBeside(const QString &kept)
{
    const QFileInfo info(kept);
    QStringList beside = info.dir().entryList({info.fileName() + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    beside.removeAll(info.fileName());
    return beside;
}

QJsonObject startRequest(const NetworkLab &lab)
{
    return {{QStringLiteral("wgQuickConfig"),
             QString::fromStdString(devbackend::realPeerConfigText(tunneltest::labPeer(lab)))},
            {QStringLiteral("serverAddress"), QLatin1String(NetworkLab::kPeerUnderlay)},
            {QStringLiteral("killSwitch"), false}};
}

} // namespace

class HelperKillTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_plan = crashtest::SoakPlan::fromEnvironment(3);
        QString whyNot;
        QVERIFY_THROWS_NO_EXCEPTION(m_lab = NetworkLab::entered(&whyNot));
        if (!m_lab) {
            QSKIP(qPrintable(QStringLiteral("the helper's tunnels cannot run here: %1").arg(whyNot)));
        }
        tunneltest::TunnelHelperOptions options;
        options.resolvConf = kOriginalResolvConf;
        QVERIFY_THROWS_NO_EXCEPTION(m_helper = std::make_unique<tunneltest::TunnelHelperProcess>(
                                        m_lab->clientNamespace(), m_lab->folder(), m_lab->clientInterface(),
                                        QLatin1String(kAllowedGroup), options));
        QVERIFY_THROWS_NO_EXCEPTION(m_helper->start());
        m_before = m_lab->clientNetworkSnapshot();

        // One start and one stop measured, to spread the kills over them.
        HelperLines lines(connectAsRoot());
        QElapsedTimer took;
        took.start();
        QVERIFY(lines.request(1, QStringLiteral("start"), startRequest(*m_lab), kOperationLimitMs)
                    .value(QStringLiteral("ok"))
                    .toBool());
        m_takes.insert(QStringLiteral("start"), took.restart());
        QVERIFY(lines.request(2, QStringLiteral("stop"), {}, kOperationLimitMs).value(QStringLiteral("ok")).toBool());
        m_takes.insert(QStringLiteral("stop"), took.elapsed());
        QCOMPARE(m_lab->clientNetworkSnapshot(), m_before);
        qInfo().noquote() << QStringLiteral("a start took %1 ms, a stop %2 ms")
                                 .arg(m_takes.value(QStringLiteral("start")))
                                 .arg(m_takes.value(QStringLiteral("stop")));
    }

    void cleanupTestCase()
    {
        m_helper.reset();
        m_lab.reset();
    }

    void nextStartPutsEverythingBack_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("killed during a start") << QStringLiteral("start");
        QTest::newRow("killed during a stop") << QStringLiteral("stop");
    }

    void nextStartPutsEverythingBack()
    {
        QFETCH(QString, operation);
        QRandomGenerator random(m_plan.seed);
        const int longest = int(double(m_takes.value(operation)) * kDelaySpread) + 1;
        int round = 0;
        int delay = 0;
        const auto note = qScopeGuard([&] {
            if (QTest::currentTestFailed()) {
                qWarning().noquote() << QStringLiteral("Killed %1 ms into the %2 -").arg(delay).arg(operation)
                                     << m_plan.repeatWith(round);
            }
        });
        for (; round < m_plan.rounds; ++round) {
            delay = int(random.bounded(longest));
            HelperLines lines(connectAsRoot());
            if (operation == QLatin1String("stop")) {
                QVERIFY(lines.request(1, QStringLiteral("start"), startRequest(*m_lab), kOperationLimitMs)
                            .value(QStringLiteral("ok"))
                            .toBool());
            }
            QJsonObject request = operation == QLatin1String("start") ? startRequest(*m_lab) : QJsonObject();
            request.insert(QStringLiteral("id"), 2);
            request.insert(QStringLiteral("op"), operation);
            lines.send(request);
            QThread::msleep(static_cast<unsigned long>(delay));
            killHelperLeavingItsTools();
            if (QTest::currentTestFailed()) {
                return;
            }

            QVERIFY_THROWS_NO_EXCEPTION(m_helper->start());
            verifyNothingLeft();
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        qInfo().noquote() << QStringLiteral("%1 kills during a %2 (0 to %3 ms in), seed %4: the next start put "
                                            "everything back each time")
                                 .arg(m_plan.rounds)
                                 .arg(operation)
                                 .arg(longest)
                                 .arg(m_plan.seed);
    }

private:
    tunneltest::CallerSocket connectAsRoot() const { return tunneltest::connectAs(0, 0, m_helper->socketPath()); }

    // SIGKILL, with the helper stopped first so it starts no tool while its children are listed;
    // then the tools it was running are let finish.
    void killHelperLeavingItsTools()
    {
        const qint64 pid = m_helper->pid();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        const QList<qint64> children = descendantsOf(pid);
        m_helper->crash();
        const QDeadlineTimer deadline(kEndLimitMs);
        for (const qint64 child : children) {
            if (programOf(child) == QLatin1String("wireguard-go")) {
                continue;
            }
            while (!hasEnded(child) && !deadline.hasExpired()) {
                QThread::msleep(10);
            }
            QVERIFY2(hasEnded(child),
                     qPrintable(
                         QStringLiteral("%1 (%2) of the killed helper did not end").arg(programOf(child)).arg(child)));
        }
    }

    void verifyNothingLeft()
    {
        QCOMPARE(readFile(m_helper->resolvConfPath()), kOriginalResolvConf);
        QCOMPARE(filesBeside(m_helper->resolvConfPath()), QStringList());
        QCOMPARE(m_lab->clientNetworkSnapshot(), m_before);
        const QString state = QDir(m_lab->folder()).filePath(QStringLiteral("state"));
        QCOMPARE(QDir(state).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(userspaceTunnelsOf(m_lab->clientInterface()), QList<qint64>(), kEndLimitMs);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/var/run/wireguard/%1.sock").arg(m_lab->clientInterface())));
    }

    crashtest::SoakPlan m_plan;
    std::unique_ptr<NetworkLab> m_lab;
    std::unique_ptr<tunneltest::TunnelHelperProcess> m_helper;
    QByteArray m_before;
    QMap<QString, qint64> m_takes;
};

QTEST_GUILESS_MAIN(HelperKillTest)
#include "tst_helper_kill.moc"
