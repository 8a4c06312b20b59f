// The real client killed (SIGKILL) at a random moment of what the command line asks of it: a
// sign-in, a sign-out, a switch written to the preferences, a connect (which also writes the
// location among the recent ones). After every kill the profile must hold its preferences and
// its encrypted store whole, with nothing half-written beside them; the restarted client must
// answer, keep every change it confirmed before the kill, and be either signed in with a
// session that still connects or cleanly signed out.
#include "cli/client_process.h"
#include "soak_plan.h"

#include "app/storage/preferences_file.h"
#include "devbackend/account_data.h"
#include "plugins/secure_storage/encrypted_store.h"
#include "plugins/secure_storage/sealed_entries.h"
#include "plugins/secure_storage/secret_key.h"
#include "support/backend_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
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

// The files the client keeps in its profile folder. Each is replaced in one step, so a kill
// leaves the old file or the new one. Beside them the kill may leave a whole copy that was
// about to be renamed over one of them; a file the client set aside as damaged, or a copy that
// is not whole, means a write was cut in half.
const QString kPreferencesFile = QStringLiteral("preferences.json");
const QString kStoreFile = QStringLiteral("secure_store.bin");
const QString kKeyFile = QStringLiteral("secure_store.key");
const QStringList kSetAsideMarks{QStringLiteral(".corrupt-"), QStringLiteral(".unreadable-")};

// The kills spread over each kind of command as long as it took the last time the client
// confirmed one, and a little past that, so most land in the middle of the writes; a kind not
// seen confirmed yet gets the longest a sign-in takes under the sanitizers.
constexpr int kFirstKillWindowMs = 1500;
constexpr double kKillWindowSpread = 1.3;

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
        signedIn
            ? QList<Operation>{Operation::signOut, Operation::killSwitch, Operation::autoConnect, Operation::connect,
                               Operation::connect}
            : QList<Operation>{Operation::signIn, Operation::signIn, Operation::killSwitch, Operation::autoConnect};
    const Operation operation = choices.at(random.bounded(int(choices.size())));
    switch (operation) {
    case Operation::signIn:
        return {operation,
                QStringLiteral("sign-in"),
                {QStringLiteral("login"),
                 QString::fromUtf8(devbackend::kDemoEmail.data(), qsizetype(devbackend::kDemoEmail.size())),
                 QStringLiteral("--password-stdin")},
                QByteArray(devbackend::kDemoPassword.data(), qsizetype(devbackend::kDemoPassword.size())) + '\n',
                false};
    case Operation::signOut:
        return {operation, QStringLiteral("sign-out"), {QStringLiteral("logout")}, {}, false};
    case Operation::killSwitch:
        return {operation, QStringLiteral("kill-switch ") + onOff, {QStringLiteral("kill-switch"), onOff}, {}, on};
    case Operation::autoConnect:
        return {operation, QStringLiteral("auto-connect ") + onOff, {QStringLiteral("auto-connect"), onOff}, {}, on};
    case Operation::connect:
        break;
    }
    return {operation,
            QStringLiteral("connect"),
            {QStringLiteral("connect"), QStringLiteral("--fastest"), QStringLiteral("--wait")},
            {},
            false};
}

QJsonObject statusOf(const ClientProcess &client)
{
    const ClientProcess::Result result = client.cli({QStringLiteral("status"), QStringLiteral("--json")});
    return result.exitCode == 0 ? QJsonDocument::fromJson(result.out.toUtf8()).object() : QJsonObject();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Why `bytes` are not a whole preferences file; empty when they are.
QString preferencesProblem(const QByteArray &bytes)
{
    QString problem;
    return storage::preferences_file::parseEntries(bytes, problem) ? QString() : problem;
}

// Whether `bytes` are a whole store file sealed with the profile's key file.
bool isWholeStore(const QByteArray &bytes, const QString &folder)
{
    const std::optional<plugins::SecretKey> key =
        plugins::SecretKey::fromBytes(contentOf(QDir(folder).filePath(kKeyFile)));
    if (!key || !plugins::keyTagOf(bytes)) {
        return false;
    }
    try {
        (void)plugins::openEntries(bytes, *key);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// Files beside the kept ones, named after them.
QStringList filesBeside(const QString &folder)
{
    QStringList beside;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        for (const QString &kept : {kPreferencesFile, kStoreFile, kKeyFile}) {
            if (name.startsWith(kept + QLatin1Char('.'))) {
                beside.append(name);
            }
        }
    }
    return beside;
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
    QStringList copiesLeft; // whole copies a kill left beside a kept file

    [[nodiscard]] QString text() const
    {
        QStringList lines{QStringLiteral("%1 whole copies left beside the kept files (%2)")
                              .arg(copiesLeft.size())
                              .arg(copiesLeft.join(QStringLiteral(", ")))};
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
        QMap<Operation, int> windows;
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
            const int delay = int(random.bounded(windows.value(step.operation, kFirstKillWindowMs) + 1));
            what = QStringLiteral("%1 after %2 ms").arg(step.name).arg(delay);

            QProcess command;
            QElapsedTimer took;
            took.start();
            client.startCli(command, step.arguments);
            command.write(step.input);
            command.closeWriteChannel();
            const bool confirmed = command.waitForFinished(delay) && command.exitStatus() == QProcess::NormalExit
                                   && command.exitCode() == 0;
            if (confirmed) {
                windows.insert(step.operation, int(double(took.elapsed()) * kKillWindowSpread) + 1);
            }
            client.process().kill();
            QVERIFY(client.process().waitForFinished());
            (void)ClientProcess::finish(command);
            (confirmed ? tally.confirmed : tally.cutShort)[step.name.section(QLatin1Char(' '), 0, 0)] += 1;

            // What the kill left, before the client had a chance to tidy anything away.
            verifyNothingHalfWritten(client.profileDir(), tally);
            if (QTest::currentTestFailed()) {
                return;
            }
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
                QVERIFY2(connected.exitCode == 0,
                         qPrintable(QStringLiteral("a restored session did not connect: ") + connected.err));
                status = statusOf(client);
            }
        }
        qInfo().noquote()
            << QStringLiteral("%1 rounds, seed %2: %3").arg(m_plan.rounds).arg(m_plan.seed).arg(tally.text());
    }

private:
    static void verifyNothingHalfWritten(const QString &folder, Tally &tally)
    {
        const QDir profile(folder);
        if (profile.exists(kPreferencesFile)) {
            const QString problem = preferencesProblem(contentOf(profile.filePath(kPreferencesFile)));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        if (profile.exists(kStoreFile)) {
            QVERIFY2(isWholeStore(contentOf(profile.filePath(kStoreFile)), folder), "the store file is not whole");
        }
        for (const QString &name : filesBeside(folder)) {
            for (const QString &mark : kSetAsideMarks) {
                QVERIFY2(!name.contains(mark), qPrintable(QStringLiteral("the client set aside ") + name));
            }
            const QByteArray copy = contentOf(profile.filePath(name));
            const bool whole =
                name.startsWith(kPreferencesFile) ? preferencesProblem(copy).isEmpty() : isWholeStore(copy, folder);
            QVERIFY2(whole, qPrintable(QStringLiteral("a half-written copy was left: ") + name));
            // Counted once: it stays for the rounds after.
            if (!tally.copiesLeft.contains(name)) {
                qInfo().noquote() << "A whole copy was left beside the kept files:" << name;
                tally.copiesLeft.append(name);
            }
        }
    }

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
