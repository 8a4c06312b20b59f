// Every command of zembrelvpn-cli against a real client process signed in to the local backend,
// with the simulated tunnel. The client's own record of its state (its VpnState log lines, what
// its screens show) must agree with what the command line reports at every step.
#include "client_process.h"
#include "devbackend/account_data.h"
#include "support/backend_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

using testsupport::ClientProcess;

// Output that is not a JSON object gives an empty object, whose missing keys read as "", false or
// an empty array instead of failing here.
QJsonObject jsonOf(const ClientProcess::Result &result)
{
    return QJsonDocument::fromJson(result.out.toUtf8()).object();
}

// The last VpnState the client logged: what its screens were showing.
QString lastLoggedState(const QString &log)
{
    // A record is taken to fill the rest of its line. In "a VpnState(x)\nb\n" it starts at 2 and
    // the newline is at 13, so 11 characters are returned: "VpnState(x)".
    const qsizetype at = log.lastIndexOf(QLatin1String("VpnState("));
    return at < 0 ? QString() : log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one client, one backend
// and m_location, so the order matters. The catalogue test picks the location, the connect test
// leaves the tunnel up, and the disconnect test takes it down again. A new slot has to leave the
// client in the state the next one expects.
class CliCommandsTest final : public QObject {
    Q_OBJECT
private slots:
    // The backend comes first because its URL goes into the client's configuration, and its access
    // token is registered before the client runs. A failed check here makes Qt Test skip the test
    // slots, so they can use both pointers without testing them.
    void initTestCase()
    {
        m_backend = std::make_unique<testsupport::BackendFixture>();
        m_backend->server().addAccessToken(std::string(devbackend::kDemoAccessToken));
        m_client = std::make_unique<ClientProcess>(m_backend->baseUrl());
        QVERIFY(m_client->signInDemoUser());
        QVERIFY(m_client->start());
    }

    // The client is stopped before the backend it talks to.
    void cleanupTestCase()
    {
        m_client.reset();
        m_backend.reset();
    }

    void statusShowsTheSignedInUser()
    {
        // Runs first, on a fresh profile, so the expected values are the client's initial ones: no
        // connection and the kill switch off.
        const ClientProcess::Result result = cli({QStringLiteral("status"), QStringLiteral("--json")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QJsonObject status = jsonOf(result);
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("disconnected"));
        QCOMPARE(status.value(QStringLiteral("signedIn")).toBool(), true);
        QCOMPARE(status.value(QStringLiteral("killSwitch")).toBool(), false);
        // The text form carries the same.
        const ClientProcess::Result text = cli({QStringLiteral("status")});
        QVERIFY2(text.out.contains(QLatin1String("Status:       disconnected")), qPrintable(text.out));
    }

    void locationsListTheCatalogue()
    {
        // locations() turns a failed command into an empty array, so this check covers the exit
        // code too.
        const QJsonArray all = locations({});
        QVERIFY(!all.isEmpty());
        const QJsonObject first = all.first().toObject();
        QVERIFY(!first.value(QStringLiteral("name")).toString().isEmpty());
        QVERIFY(!first.value(QStringLiteral("nodes")).toArray().isEmpty());
        QVERIFY(first.contains(QStringLiteral("latencyMs")));
        QVERIFY(first.contains(QStringLiteral("favourite")));

        // Searching for a full name must put that very entry first, not merely somewhere among the
        // matches.
        const QString name = first.value(QStringLiteral("name")).toString();
        const QJsonArray found = locations({QStringLiteral("--search"), name});
        QVERIFY(!found.isEmpty());
        QCOMPARE(found.first().toObject().value(QStringLiteral("name")).toString(), name);
        QVERIFY(locations({QStringLiteral("--search"), QStringLiteral("no such place anywhere")}).isEmpty());
        // A failed check leaves the slot at once, so the name is stored only when the checks above
        // have passed. The tests that first need it verify that it is not empty.
        m_location = name;
    }

    void connectWaitsAndStatusShowsTheLocation()
    {
        QVERIFY(!m_location.isEmpty());
        // With --wait the command returns once the connection is up, so the status query below can
        // expect "connected" without polling.
        const ClientProcess::Result connected =
            cli({QStringLiteral("connect"), m_location, QStringLiteral("--wait"), QStringLiteral("--json")});
        QVERIFY2(connected.exitCode == 0, qPrintable(connected.err));

        const QJsonObject status = jsonOf(cli({QStringLiteral("status"), QStringLiteral("--json")}));
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("connected"));
        QCOMPARE(status.value(QStringLiteral("location")).toString(), m_location);
        // The location was named in the command, so the client must not report it as a
        // fastest-location choice.
        QCOMPARE(status.value(QStringLiteral("fastest")).toBool(), false);
        // Kept to be compared with the server named in the client's own log.
        const QString machine = status.value(QStringLiteral("machine")).toString();
        QVERIFY(!machine.isEmpty());
        // The client's screens show the same connection.
        QTRY_VERIFY_WITH_TIMEOUT(
            lastLoggedState(m_client->log()).contains(QLatin1String("status: VpnStatus.connected")), 5000);
        // Status and server belong to the same logged record, so no second polling is needed once
        // "connected" has appeared.
        QVERIFY2(lastLoggedState(m_client->log()).contains(QStringLiteral("currentServer: ") + machine),
                 qPrintable(lastLoggedState(m_client->log())));
    }

    void aWaitWhileConnectingLastsUntilTheConnectionIsUp()
    {
        QVERIFY(!m_location.isEmpty());
        // A tunnel that takes its time, so the second command comes while the first connects.
        ClientProcess slow(m_backend->baseUrl());
        // This client has its own profile and runtime folder. It therefore needs its own sign-in,
        // and it can run beside m_client without sharing a socket.
        QVERIFY(slow.signInDemoUser());
        QVERIFY(slow.start({QStringLiteral("--tunnel-delay-ms=700")}));
        // Without --wait the command returns while the attempt is still running, and the 700 ms
        // delay leaves time to observe "connecting".
        const ClientProcess::Result started =
            slow.cli({QStringLiteral("connect"), m_location, QStringLiteral("--json")});
        QVERIFY2(started.exitCode == 0, qPrintable(started.err));
        QCOMPARE(jsonOf(started).value(QStringLiteral("status")).toString(), QStringLiteral("connecting"));

        // Connecting (and reconnecting, which is connecting too) is not connected yet.
        const ClientProcess::Result waited =
            slow.cli({QStringLiteral("connect"), QStringLiteral("--wait"), QStringLiteral("--json")});
        QVERIFY2(waited.exitCode == 0, qPrintable(waited.err));
        // A wait that ended with the first reply would still report "connecting" here.
        QCOMPARE(jsonOf(waited).value(QStringLiteral("status")).toString(), QStringLiteral("connected"));
    }

    void disconnectTakesTheTunnelDown()
    {
        // Relies on the connection that connectWaitsAndStatusShowsTheLocation() left up.
        const ClientProcess::Result result = cli({QStringLiteral("disconnect"), QStringLiteral("--wait")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(jsonOf(cli({QStringLiteral("status"), QStringLiteral("--json")}))
                     .value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("disconnected"));
        // The log is a file written by another process, so its line may arrive after the command
        // has returned; hence the polling for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            lastLoggedState(m_client->log()).contains(QLatin1String("status: VpnStatus.disconnected")), 5000);
    }

    void aConnectTheBackendRefusesFailsWithTheClientsMessage()
    {
        // Until it is unpinned, this request gets the canned 503, which makes the connection
        // attempt fail at the step that fetches the tunnel's configuration.
        m_backend->server().pin(
            "POST", "/api/vpn/wireguard/config",
            devbackend::CannedResponse::json(503, R"({"status":false,"message":"Service unavailable"})"));
        const ClientProcess::Result result = cli({QStringLiteral("connect"), m_location, QStringLiteral("--wait")});
        // Unpinned before any check, because a failing check returns from the slot and would leave
        // the 503 in place for the tests that follow.
        m_backend->server().unpin("POST", "/api/vpn/wireguard/config");
        // Exactly 1 means the command itself reported failure; finish() gives -1 for a crash or a
        // timeout.
        QCOMPARE(result.exitCode, 1);
        // Trimming removes the final line break, so a newline found below means that the message
        // spans several lines.
        const QString message = result.err.trimmed();
        QVERIFY(!message.isEmpty());
        QVERIFY2(!message.contains(QLatin1Char('\n')), qPrintable(result.err));
        // The message is the one the client keeps, and shows, for that failure.
        const QJsonObject status = jsonOf(cli({QStringLiteral("status"), QStringLiteral("--json")}));
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("disconnected"));
        QCOMPARE(status.value(QStringLiteral("error")).toString(), message);
    }

    void twoCommandsAtOnceAreBothAnswered()
    {
        QProcess status;
        QProcess list;
        m_client->startCli(status, {QStringLiteral("status"), QStringLiteral("--json")});
        m_client->startCli(list, {QStringLiteral("locations"), QStringLiteral("--json")});
        // Waiting begins only after both commands were started, so they can overlap at the client.
        // Finishing them in this fixed order does not affect either result.
        const ClientProcess::Result statusResult = ClientProcess::finish(status);
        const ClientProcess::Result listResult = ClientProcess::finish(list);
        QVERIFY2(statusResult.exitCode == 0, qPrintable(statusResult.err));
        QVERIFY2(listResult.exitCode == 0, qPrintable(listResult.err));
        QVERIFY(jsonOf(statusResult).contains(QStringLiteral("status")));
        QVERIFY(!jsonOf(listResult).value(QStringLiteral("locations")).toArray().isEmpty());
    }

    // Each row pairs a command name with the field of the JSON status that must follow it, as
    // "kill-switch" goes with "killSwitch".
    void switchesAreStored_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("field");
        QTest::newRow("kill switch") << QStringLiteral("kill-switch") << QStringLiteral("killSwitch");
        QTest::newRow("auto-connect") << QStringLiteral("auto-connect") << QStringLiteral("autoConnect");
    }

    void switchesAreStored()
    {
        QFETCH(QString, command);
        QFETCH(QString, field);
        // On comes before off, so each row proves a change in both directions and ends with the
        // switch off. A kill switch left on would carry over into the later tests.
        for (const bool on : {true, false}) {
            const ClientProcess::Result result = cli({command, on ? QStringLiteral("on") : QStringLiteral("off")});
            QVERIFY2(result.exitCode == 0, qPrintable(result.err));
            // The value is read back by a separate process, so it has to come from the client and
            // not from the command that set it.
            QCOMPARE(jsonOf(cli({QStringLiteral("status"), QStringLiteral("--json")})).value(field).toBool(), on);
        }
    }

    void devicesListAndSignOut()
    {
        const QJsonArray devices = devicesNow();
        // Two entries are needed: the first must be the current device, and the second is the one
        // removed. Removing the first would act on the very session the later commands use.
        QVERIFY(devices.size() >= 2);
        QVERIFY(devices.first().toObject().value(QStringLiteral("current")).toBool());
        const QString phone = devices.at(1).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!phone.isEmpty());

        const ClientProcess::Result removed = cli({QStringLiteral("devices"), QStringLiteral("remove"), phone});
        QVERIFY2(removed.exitCode == 0, qPrintable(removed.err));
        QVERIFY2(removed.out.contains(QLatin1String("has been logged out")), qPrintable(removed.out));
        // The list is fetched again, so the check covers the state after the removal and not the
        // earlier copy.
        for (const QJsonValue &device : devicesNow()) {
            QVERIFY(device.toObject().value(QStringLiteral("id")).toString() != phone);
        }
        // The id no longer exists, so a repeated removal must fail, and the error must name the id
        // that was asked for.
        const ClientProcess::Result again = cli({QStringLiteral("devices"), QStringLiteral("remove"), phone});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(phone), qPrintable(again.err));
    }

    // Goes through signed out, a refused connection, a wrong password and a good one. It ends
    // signed in, as it began, so slots after it still find a session.
    void signOutAndInAgain()
    {
        const ClientProcess::Result out = cli({QStringLiteral("logout")});
        QVERIFY2(out.exitCode == 0, qPrintable(out.err));
        QCOMPARE(jsonOf(cli({QStringLiteral("status"), QStringLiteral("--json")}))
                     .value(QStringLiteral("signedIn"))
                     .toBool(),
                 false);
        // --fastest needs no location, so the missing sign-in is what the command has to complain
        // about.
        const ClientProcess::Result refused = cli({QStringLiteral("connect"), QStringLiteral("--fastest")});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err, QStringLiteral("You are not signed in. Sign in with: zembrelvpn-cli login\n"));

        const QString email = QString::fromStdString(std::string(devbackend::kDemoEmail));
        // The password travels through standard input as one line, and cli() closes the channel
        // after it.
        const ClientProcess::Result wrong = cli({QStringLiteral("login"), email, QStringLiteral("--password-stdin")},
                                                QByteArrayLiteral("not the password\n"));
        QCOMPARE(wrong.exitCode, 1);
        QVERIFY(!wrong.err.trimmed().isEmpty());

        // The bytes are copied by pointer and length, so no terminating null is relied on; the
        // added newline ends the line.
        const ClientProcess::Result in =
            cli({QStringLiteral("login"), email, QStringLiteral("--password-stdin")},
                QByteArray(devbackend::kDemoPassword.data(), qsizetype(devbackend::kDemoPassword.size())) + '\n');
        QVERIFY2(in.exitCode == 0, qPrintable(in.err));
        QCOMPARE(in.out, QStringLiteral("Signed in as %1.\n").arg(email));
        QCOMPARE(jsonOf(cli({QStringLiteral("status"), QStringLiteral("--json")}))
                     .value(QStringLiteral("signedIn"))
                     .toBool(),
                 true);
    }

    // The first line comes from the tool and the second from the running client, the one start()
    // polls for. Both numbers are literals, so a version change in either program has to be made
    // here too.
    void versionNamesBothPrograms()
    {
        const ClientProcess::Result result = cli({QStringLiteral("version")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("zembrelvpn-cli 1.2.7\nclient 1.2.7\n"));
    }

private:
    ClientProcess::Result cli(const QStringList &arguments, const QByteArray &input = {}) const
    {
        return m_client->cli(arguments, input);
    }

    // A failed command and a search without matches both give an empty array.
    QJsonArray locations(const QStringList &extra) const
    {
        const ClientProcess::Result result =
            cli(QStringList{QStringLiteral("locations"), QStringLiteral("--json")} + extra);
        return result.exitCode == 0 ? jsonOf(result).value(QStringLiteral("locations")).toArray() : QJsonArray();
    }

    // The exit code is not looked at; a failed command shows up as an empty list.
    QJsonArray devicesNow() const
    {
        return jsonOf(cli({QStringLiteral("devices"), QStringLiteral("--json")}))
            .value(QStringLiteral("devices"))
            .toArray();
    }

    // Declared before m_client, so it is destroyed after it even if cleanupTestCase() has not
    // reset them.
    std::unique_ptr<testsupport::BackendFixture> m_backend;
    std::unique_ptr<ClientProcess> m_client;
    // Empty until locationsListTheCatalogue() has passed.
    QString m_location;
};

// Provides a QCoreApplication, enough for the event loop that QProcess and the polling checks use,
// so the tests need no display.
QTEST_GUILESS_MAIN(CliCommandsTest)
#include "tst_cli_commands.moc"
