// The real client killed (SIGKILL) at a random moment of what the command line asks of it: a
// sign-in, a sign-out, a switch written to the preferences, a connect (which also writes the
// location among the recent ones). After every kill the profile must hold its preferences and
// its encrypted store whole, with nothing half-written beside them; the restarted client must
// answer, keep every change it confirmed before the kill, and be either signed in with a
// session that still connects or cleanly signed out.
#include "client_process.h"
#include "soak_plan.h"

#include "app/storage/preferences_file.h"
#include "devbackend/account_data.h"
#include "plugins/secure_storage/encrypted_store.h"
#include "support/backend_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

using testsupport::ClientProcess;

// The files the client keeps in its profile folder. Anything else named after one of them (a
// temporary copy, a damaged file set aside) was left by a write that the kill cut short.
const QStringList kKeptFiles{QStringLiteral("preferences.json"), QStringLiteral("secure_store.bin"),
                             QStringLiteral("secure_store.key")};

// The kill comes within this of the command: past the end of the slowest one (a sign-in under
// the sanitizers), so some kills land after the client confirmed and some in the middle.
constexpr int kLongestKillDelayMs = 1500;

enum class Operation { signIn, signOut, killSwitch, autoConnect, connect };

struct Step {
    Operation operation;
    QString name;
    QStringList arguments;
    QByteArray input;
    bool on = false; // for the switches
};

Step chooseStep(QRandomGenerator &random, bool signedIn)
{
    const bool on = random.bounded(2) == 1;
    const QString onOff = on ? QStringLiteral("on") : QStringLiteral("off");
    const QList<Operation> choices =
        signedIn ? QList<Operation>{Operation::signOut, Operation::killSwitch, Operation::autoConnect,
                                    Operation::connect, Operation::connect}
                 : QList<Operation>{Operation::signIn, Operation::signIn, Operation::killSwitch,
                                    Operation::autoConnect};
    switch (choices.at(random.bounded(int(choices.size())))) {
    case Operation::signIn:
        return {.operation = Operation::signIn,
                .name = QStringLiteral("sign-in"),
                .arguments = {QStringLiteral("login"), QString::fromUtf8(devbackend::kDemoEmail.data(),
                                                                          qsizetype(devbackend::kDemoEmail.size())),
                              QStringLiteral("--password-stdin")},
                .input = QByteArray(devbackend::kDemoPassword.data(), qsizetype(devbackend::kDemoPassword.size()))
                         + '\n'};
    case Operation::signOut:
        return {.operation = Operation::signOut, .name = QStringLiteral("sign-out"), .arguments = {QStringLiteral("logout")}};
    case Operation::killSwitch:
        return {.operation = Operation::killSwitch,
                .name = QStringLiteral("kill-switch ") + onOff,
                .arguments = {QStringLiteral("kill-switch"), onOff},
                .on = on};
    case Operation::autoConnect:
        return {.operation = Operation::autoConnect,
                .name = QStringLiteral("auto-connect ") + onOff,
                .arguments = {QStringLiteral("auto-connect"), onOff},
                .on = on};
    case Operation::connect:
        break;
    }
    return {.operation = Operation::connect,
            .name = QStringLiteral("connect"),
            .arguments = {QStringLiteral("connect"), QStringLiteral("--fastest"), QStringLiteral("--wait")}};
}

QJsonObject statusOf(const ClientProcess &client)
{
    const ClientProcess::Result result = client.cli({QStringLiteral("status"), QStringLiteral("--json")});
    return result.exitCode == 0 ? QJsonDocument::fromJson(result.out.toUtf8()).object() : QJsonObject();
}

// What the kill left in the profile: files named after a kept one, but not it.
QStringList halfWrittenFiles(const QString &folder)
{
    QStringList left;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        for (const QString &kept : kKeptFiles) {
            if (name != kept && name.startsWith(kept)) {
                left.append(name);
            }
        }
    }
    return left;
}

// Why the preferences file is not a whole store; empty when it is (or is not there yet).
QString preferencesProblem(const QString &folder)
{
    QFile file(QDir(folder).filePath(kKeptFiles.at(0)));
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    QString problem;
    return storage::preferences_file::parseEntries(file.readAll(), problem) ? QString() : problem;
}

// The encrypted store's entries as the client's own store code reads them; throws when it cannot.
plugins::StoreEntries storeEntries(const QString &folder)
{
    plugins::SecureStorageSettings settings;
    settings.directory = folder;
    settings.keySource = plugins::StoreKeySource::KeyFile;
    plugins::EncryptedStore store(settings);
    return testsupport::await(store.readAll());
}

// How often each step was confirmed before its kill, and how often the kill cut it short.
struct Tally {
    QMap<QString, int> confirmed;
    QMap<QString, int> cutShort;

    [[nodiscard]] QString text() const
    {
        QStringList lines;
        for (const QString &name : confirmed.keys() + cutShort.keys()) {
            const QString line = QStringLiteral("%1: %2 confirmed, %3 cut short")
                                     .arg(name)
                                     .arg(confirmed.value(name))
                                     .arg(cutShort.value(name));
            if (!lines.contains(line)) {
                lines.append(line);
            }
        }
        return lines.join(QStringLiteral("; "));
    }
};

} // namespace

class ClientKillTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_plan = crashtest::SoakPlan::fromEnvironment(4);
        m_backend = std::make_unique<testsupport::BackendFixture>();
    }

    void cleanupTestCase() { m_backend.reset(); }

    void everyRestartFindsItsProfileWhole()
    {
        ClientProcess client(m_backend->baseUrl());
        QVERIFY(client.start());
        QRandomGenerator random(m_plan.seed);
        QJsonObject status = statusOf(client);
        QVERIFY(!status.isEmpty());
        Tally tally;
        int round = 0;
        QString what;
        const auto note = qScopeGuard([&] {
            if (QTest::currentTestFailed()) {
                qWarning().noquote() << "Killed during" << what << "-" << m_plan.repeatWith(round) << "\n"
                                     << client.log().right(4000);
            }
        });
        for (; round < m_plan.rounds; ++round) {
            const Step step = chooseStep(random, status.value(QStringLiteral("signedIn")).toBool());
            const int delay = int(random.bounded(kLongestKillDelayMs + 1));
            what = QStringLiteral("%1 after %2 ms").arg(step.name).arg(delay);

            QProcess command;
            client.startCli(command, step.arguments);
            command.write(step.input);
            command.closeWriteChannel();
            const bool confirmed = command.waitForFinished(delay) && command.exitStatus() == QProcess::NormalExit
                                   && command.exitCode() == 0;
            client.process().kill();
            QVERIFY(client.process().waitForFinished());
            (void)ClientProcess::finish(command);
            (confirmed ? tally.confirmed : tally.cutShort)[step.name.section(QLatin1Char(' '), 0, 0)] += 1;

            // What the kill left, before the client had a chance to tidy anything away.
            QCOMPARE(halfWrittenFiles(client.profileDir()), QStringList());
            const QString preferences = preferencesProblem(client.profileDir());
            QVERIFY2(preferences.isEmpty(), qPrintable(preferences));
            plugins::StoreEntries secrets;
            QVERIFY_THROWS_NO_EXCEPTION(secrets = storeEntries(client.profileDir()));

            QVERIFY(client.start());
            const QJsonObject before = status;
            status = statusOf(client);
            QVERIFY2(!status.isEmpty(), "the restarted client did not answer status --json");
            const bool signedIn = status.value(QStringLiteral("signedIn")).toBool();
            QCOMPARE(signedIn, !secrets.value(QStringLiteral("access_token")).isEmpty());
            if (confirmed) {
                verifyConfirmedStepKept(step, status);
            } else {
                verifyCutShortStepAllowed(step, before, status);
            }
            if (QTest::currentTestFailed()) {
                return;
            }
            if (step.operation == Operation::signIn && signedIn) {
                // Both tokens of the sign-in are there: the session gets a configuration.
                const ClientProcess::Result connected =
                    client.cli({QStringLiteral("connect"), QStringLiteral("--fastest"), QStringLiteral("--wait")});
                QVERIFY2(connected.exitCode == 0, qPrintable(QStringLiteral("a restored session did not connect: ")
                                                             + connected.err));
                status = statusOf(client);
            }
        }
        qInfo().noquote() << QStringLiteral("%1 rounds, seed %2: %3").arg(m_plan.rounds).arg(m_plan.seed).arg(tally.text());
    }

private:
    static void verifyConfirmedStepKept(const Step &step, const QJsonObject &status)
    {
        const bool signedIn = status.value(QStringLiteral("signedIn")).toBool();
        switch (step.operation) {
        case Operation::signIn:
            QVERIFY2(signedIn, "a sign-in the client confirmed was lost");
            break;
        case Operation::signOut:
            QVERIFY2(!signedIn, "a sign-out the client confirmed came undone");
            break;
        case Operation::killSwitch:
            QCOMPARE(status.value(QStringLiteral("killSwitch")).toBool(), step.on);
            break;
        case Operation::autoConnect:
            QCOMPARE(status.value(QStringLiteral("autoConnect")).toBool(), step.on);
            break;
        case Operation::connect:
            QVERIFY2(signedIn, "a connect signed the client out");
            break;
        }
    }

    // A step the kill cut short changed what it was about, or nothing; never anything else.
    static void verifyCutShortStepAllowed(const Step &step, const QJsonObject &before, const QJsonObject &status)
    {
        for (const auto &[field, changedBy] :
             {std::pair{QStringLiteral("signedIn"), QList<Operation>{Operation::signIn, Operation::signOut}},
              std::pair{QStringLiteral("killSwitch"), QList<Operation>{Operation::killSwitch}},
              std::pair{QStringLiteral("autoConnect"), QList<Operation>{Operation::autoConnect}}}) {
            if (!changedBy.contains(step.operation)) {
                QVERIFY2(status.value(field) == before.value(field),
                         qPrintable(field + QStringLiteral(" changed though the step was about something else")));
            }
        }
    }

    crashtest::SoakPlan m_plan;
    std::unique_ptr<testsupport::BackendFixture> m_backend;
};

QTEST_GUILESS_MAIN(ClientKillTest)
#include "tst_client_kill.moc"
