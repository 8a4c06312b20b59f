/*
 * Tests the program that hosts the client, from single functions up to whole processes. The
 * in-process tests check argument conversion, plug-in registration, option parsing and the host's
 * window. The others start the client or the demo session tool on a temporary profile, described
 * by a configuration file and a secure store option, and judge them by exit code, output and the
 * requests a local backend received. Where both programs run, the tool must finish first, because
 * the client reads what the tool left in that profile.
 */
#include "engine/channel.h"
#include "engine/channel_names.h"
#include "engine/engine_project.h"
#include "engine/plugin_registry.h"
#include "runner/command_line.h"
#include "runner/plugin_registration.h"
#include "runner/runner_host.h"
#include "support/backend_fixture.h"
#include "support/quick_helpers.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both programs are started from this folder, and the host test also passes it to the engine as
// the install to load from.
const QString kExecutableDir = QStringLiteral(ZEMBREL_TEST_EXECUTABLE_DIR);

// The file is closed when the QFile goes out of scope, so the text is on disk before a test starts
// a process that reads it.
void writeConfig(const QString &path, const QString &json)
{
    QFile config(path);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(json.toUtf8());
}

// Runs the demo session tool; returns its standard output, or "" when it failed.
QString runDemoSession(const QStringList &arguments)
{
    QProcess tool;
    tool.start(kExecutableDir + QStringLiteral("/zembrel-demo-session"), arguments);
    // waitForFinished() also returns false when the program never started, so a missing tool, a
    // run of over 30 seconds, a crash and a non-zero exit code all end in the empty result.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning() << "zembrel-demo-session failed:" << tool.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

class RunnerTest final : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs the raw bytes of one argument with the text expected from it. Input that is
    // not valid UTF-8 gives an empty string as a whole: "ab" followed by a stray 0xff becomes "",
    // not "ab".
    void argumentsAreConvertedToUtf8_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("converted");
        QTest::newRow("ascii") << QByteArray("--log") << QStringLiteral("--log");
        QTest::newRow("non-latin") << QByteArray("--name=\xd0\x9a\xd0\xb8\xd1\x97\xd0\xb2")
                                   << QStringLiteral("--name=Київ");
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x9b\xa1") << QStringLiteral("🛡");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("invalid byte") << QByteArray("ab\xff") << QString();
        // 0xe2 announces a sequence of three bytes, but only two are present.
        QTest::newRow("truncated sequence") << QByteArray("\xe2\x82") << QString();
        // These two bytes would spell a slash, which UTF-8 allows only in its one-byte form, so a
        // strict decoder has to refuse them.
        QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << QString();
    }

    void argumentsAreConvertedToUtf8()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, converted);
        // The valid neighbours show that a bad argument keeps its place as an empty entry: it
        // neither shortens the list nor disturbs the arguments around it.
        const QStringList result =
            runner::argumentsAsUtf8(std::vector<QByteArray>{QByteArray("first"), raw, QByteArray("last")});
        QCOMPARE(result, QStringList({QStringLiteral("first"), converted, QStringLiteral("last")}));
    }

    void theProgramPathIsNotAnArgument()
    {
        // Writable arrays, because argv holds pointers to non-const char. With a count of 2, the
        // program path is skipped and one argument remains.
        char program[] = "/opt/zembrelvpn/zembrelvpn";
        char config[] = "--config";
        char *argv[] = {program, config, nullptr};
        QCOMPARE(runner::argumentsAsUtf8(2, argv), QStringList{QStringLiteral("--config")});
    }

    void thePlugInsRegisterInTheirOrder()
    {
        engine::PluginRegistry registry;
        runner::registerPlugins(registry, {});
        // Comparing the whole list pins the order as well as the set, so adding, removing or
        // moving a plug-in means changing this list too.
        QCOMPARE(registry.registeredPlugins(),
                 QStringList({QStringLiteral("connectivity"), QStringLiteral("secure_storage"),
                              QStringLiteral("device_info"), QStringLiteral("screen"), QStringLiteral("tray"),
                              QStringLiteral("url_launcher"), QStringLiteral("window_manager"),
                              QStringLiteral("wireguard"), QStringLiteral("power")}));
    }

    void aMissingModuleFailsCreation()
    {
        // The folder exists but is empty, so there is no module to load, and create() must report
        // that by returning false.
        QTemporaryDir emptyInstall;
        runner::RunnerHost host(engine::EngineProject::forExecutableDir(emptyInstall.path()), {}, {});
        QVERIFY(!host.create(QStringLiteral("zembrelvpn"), QPoint(10, 10), QSize(1280, 720)));
    }

    void theHostStartsTheModuleInItsWindow()
    {
        // Declared before the host and therefore destroyed after it, so the folder is still there
        // while the host shuts down.
        QTemporaryDir profile;
        const QString configPath = profile.filePath(QStringLiteral("config.json"));
        writeConfig(configPath, QStringLiteral(R"({"data_dir": "%1"})").arg(profile.path()));

        // The store too lives in the test's profile, never in the user's.
        const QStringList arguments{QStringLiteral("--config"), configPath,
                                    QStringLiteral("--secure-store-dir=") + profile.path()};
        const auto options = runner::parsePluginOptions(arguments);
        // Checked before the value is dereferenced below, since a failed parse carries an error
        // text instead.
        QVERIFY(options.ok());
        runner::RunnerHost host(engine::EngineProject::forExecutableDir(kExecutableDir), arguments, *options.value);
        QVERIFY(host.create(QStringLiteral("zembrelvpn"), QPoint(10, 10), QSize(1280, 720)));
        QVERIFY(host.window()->isVisible());
        // The first frame carries the splash, and does not wait for the screen stack, which is
        // read off the GUI thread and then takes that splash over.
        QQuickItem *splash = testsupport::findItem(host.window()->contentItem(), QStringLiteral("splashScreen"));
        QVERIFY(splash);
        // This must come before the first QTRY macro. Those run the event loop while they wait,
        // which gives the screen stack the chance to appear; moved below one, this check could
        // fail.
        QVERIFY(!testsupport::findItem(host.window()->contentItem(), QStringLiteral("screenStack")));
        QTRY_VERIFY(testsupport::findItem(host.window()->contentItem(), QStringLiteral("screenStack")));
        // Compares pointers: the stack's current item has to be the very splash found above, not a
        // second one that looks the same.
        QCOMPARE(testsupport::findItem(host.window()->contentItem(), QStringLiteral("screenStack"))
                     ->property("currentItem")
                     .value<QQuickItem *>(),
                 splash);
        // The module takes the window over as soon as it starts.
        QTRY_COMPARE(host.window()->title(), QStringLiteral("Zembrel VPN"));
        // The host was created at 1280 by 720, so a size of 1000 by 700 can only come from a
        // change made after that.
        QTRY_COMPARE(host.window()->size(), QSize(1000, 700));
        // Looks only at direct children of the content item, and reads the list afresh on each
        // call because QTRY_VERIFY repeats the call until the root appears.
        const auto hasRoot = [&host] {
            const auto items = host.window()->contentItem()->childItems();
            return std::any_of(items.begin(), items.end(),
                               [](const QQuickItem *item) { return item->objectName() == QLatin1String("appRoot"); });
        };
        QTRY_VERIFY(hasRoot());
        // The icon follows the first frame.
        QTRY_VERIFY(!host.window()->icon().isNull());
    }

    // The demo's path, in processes of their own as a developer runs it: the demo session
    // tool signs the demo user in, and the client started on the same profile loads the
    // catalogue with that token and logs what it made of it. A damaged preferences file does not
    // sign the user out.
    void aDemoSessionLoadsTheCatalogueInTheRunningClient_data()
    {
        // Both rows run the same test and expect the same catalogue and token; the second only
        // damages the preferences between the tool's run and the client's.
        QTest::addColumn<bool>("truncatePreferences");
        QTest::newRow("intact preferences") << false;
        QTest::newRow("truncated preferences file") << true;
    }

    void aDemoSessionLoadsTheCatalogueInTheRunningClient()
    {
        QFETCH(bool, truncatePreferences);
        testsupport::BackendFixture backend;
        backend.server().addAccessToken(std::string(devbackend::kDemoAccessToken));
        QTemporaryDir profile;
        const QString configPath = profile.filePath(QStringLiteral("config.json"));
        writeConfig(configPath, QStringLiteral(R"({"data_dir": "%1", "backend_base_url": "%2"})")
                                    .arg(profile.path(), backend.baseUrl().toString()));
        const QStringList profileOptions{QStringLiteral("--config"), configPath,
                                         QStringLiteral("--secure-store-dir=") + profile.path()};
        // Comparing the output also waits for the tool to exit, so its files are complete before
        // they are cut or read by the client.
        QCOMPARE(runDemoSession(profileOptions), QStringLiteral("Signed in as the local backend's demo user.\n"));
        if (truncatePreferences) {
            QFile preferences(profile.filePath(QStringLiteral("preferences.json")));
            QVERIFY(preferences.exists());
            // Half of the file remains, so the JSON breaks off in the middle: the file is there
            // and can be opened, but does not parse.
            QVERIFY(preferences.resize(preferences.size() / 2));
        }

        QProcess client;
        client.start(kExecutableDir + QStringLiteral("/zembrelvpn"),
                     profileOptions + QStringList{QStringLiteral("--log")});
        QVERIFY(client.waitForStarted());
        QByteArray log;
        // Output arrives in pieces and each read empties the buffer, so the pieces are collected;
        // the expected line may be split between two reads. Its text runs into the first server
        // entry, so a catalogue with an empty server list does not match.
        const auto dumped = [&] {
            log += client.readAllStandardError();
            return log.contains("Catalogue after start-up load: HomeState(isLoading: false, servers: [Server(id: ");
        };
        QTRY_VERIFY_WITH_TIMEOUT(dumped(), 20000);
        // The client would go on running, so it is stopped once the line is seen. Waiting for its
        // end makes sure that it no longer uses the profile when the token is read below.
        client.kill();
        client.waitForFinished();
        if (truncatePreferences) {
            // Looks at the output gathered up to the catalogue line, as nothing is read after the
            // kill. The warning therefore has to come before that line.
            QVERIFY2(log.contains("PreferencesStore: unreadable preferences"), log.constData());
        }

        // Each sign-in gets a token of its own: the requests carry the one the tool stored.
        const QVariant token = storedAccessToken(profileOptions);
        // Without this check a missing token would turn the expected header into a bare "Bearer ".
        QVERIFY(!token.toString().isEmpty());
        const std::string bearer = "Bearer " + token.toString().toStdString();
        for (const char *path : {"/api/servers", "/api/dedicated/servers"}) {
            const auto requests = backend.server().requests("GET", path);
            // Exactly one request per path: start-up must not load a list twice. A failed
            // comparison also leaves the test here, before front() could be called on an empty
            // list.
            QCOMPARE(requests.size(), size_t(1));
            QCOMPARE(requests.front().header("Authorization"), std::optional(bearer));
        }
    }

    void theDemoSessionSignsOutToo()
    {
        testsupport::BackendFixture backend;
        QTemporaryDir profile;
        const QString configPath = profile.filePath(QStringLiteral("config.json"));
        writeConfig(configPath, QStringLiteral(R"({"data_dir": "%1", "backend_base_url": "%2"})")
                                    .arg(profile.path(), backend.baseUrl().toString()));
        const QStringList storeOption{QStringLiteral("--config"), configPath,
                                      QStringLiteral("--secure-store-dir=") + profile.path()};
        QCOMPARE(runDemoSession(storeOption), QStringLiteral("Signed in as the local backend's demo user.\n"));
        // Proves that a token was stored, so its absence at the end is the work of the sign-out
        // and not of a sign-in that saved nothing.
        QVERIFY(!storedAccessToken(storeOption).toString().isEmpty());

        QCOMPARE(runDemoSession(storeOption + QStringList{QStringLiteral("--sign-out")}),
                 QStringLiteral("Signed out: no access token is stored.\n"));
        // Null rather than merely empty: the entry itself has to be gone, not overwritten with an
        // empty string.
        QVERIFY(storedAccessToken(storeOption).isNull());
    }

    // The tool reads the client's configuration file by the same rule and takes the same option.
    void theDemoSessionChecksAddressesLikeTheClient_data()
    {
        // The two rows differ only in the option that permits plain http. Without it the tool
        // exits with 2 and names the offending setting; with it the same file leads to a normal
        // sign-in and exit code 0.
        QTest::addColumn<QStringList>("moduleOptions");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("plain http to another computer")
            << QStringList() << 2 << QStringLiteral("sets loopback_redirect_uri to plain http on \"192.0.2.10\"");
        QTest::newRow("plain http to another computer, allowed")
            << QStringList{QStringLiteral("--allow-insecure-config")} << 0
            << QStringLiteral("Signed in as the local backend's demo user.");
    }

    void theDemoSessionChecksAddressesLikeTheClient()
    {
        QFETCH(QStringList, moduleOptions);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        testsupport::BackendFixture backend;
        QTemporaryDir profile;
        const QString configPath = profile.filePath(QStringLiteral("config.json"));
        // An e-mail sign-in never uses the redirect address, so only the check can stop it.
        writeConfig(configPath, QStringLiteral("{\"data_dir\": \"%1\", \"backend_base_url\": \"%2\", "
                                               "\"loopback_redirect_uri\": \"http://192.0.2.10:8000\"}")
                                    .arg(profile.path(), backend.baseUrl().toString()));
        QProcess tool;
        // The refusal and the success message need not use the same stream, so both are merged and
        // one search covers either row.
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(
            kExecutableDir + QStringLiteral("/zembrel-demo-session"),
            QStringList{QStringLiteral("--config"), configPath, QStringLiteral("--secure-store-dir=") + profile.path()}
                + moduleOptions);
        QVERIFY(tool.waitForFinished(10000));
        const QString output = QString::fromUtf8(tool.readAll());
        // The exit status comes first because an exit code means something only after a normal
        // exit. On failure the tool's whole output is printed, which shows its own reason.
        QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
    }

    // Whether the failure comes before the host's event loop runs (the configuration file) or
    // after it (the preferences store), the process ends with status 1 and says why.
    void aFatalStartUpErrorEndsTheProcess_data()
    {
        QTest::addColumn<QString>("configText"); // null: no configuration file at all
        QTest::addColumn<QStringList>("moduleOptions");
        QTest::addColumn<QString>("reason");
        // Shared by two rows, so that the option alone decides whether start-up stops at the
        // address check or gets as far as the preferences.
        const QString plainHttpElsewhere =
            QStringLiteral("{\"data_dir\": \"%1\", \"backend_base_url\": \"http://192.0.2.10:8787\"}");
        QTest::newRow("missing config file")
            << QString() << QStringList() << QStringLiteral("cannot read the configuration file");
        // Cut off after the first key and without a %1, so it is written exactly as it stands.
        QTest::newRow("malformed config file")
            << QStringLiteral("{\"data_dir\": ") << QStringList() << QStringLiteral("is not a JSON object");
        QTest::newRow("plain http to another computer")
            << plainHttpElsewhere << QStringList()
            << QStringLiteral("sets backend_base_url to plain http on \"192.0.2.10\", which is not this computer");
        // Past the address check, the same file fails only where the preferences are read.
        QTest::newRow("plain http to another computer, allowed")
            << plainHttpElsewhere << QStringList{QStringLiteral("--allow-insecure-config")}
            << QStringLiteral("preferences file");
        // Nothing is wrong with this configuration; the failure comes from the folder that the
        // test puts in place of the preferences file.
        QTest::newRow("unreadable preferences, after the loop started")
            << QStringLiteral(R"({"data_dir": "%1"})") << QStringList() << QStringLiteral("preferences file");
    }

    void aFatalStartUpErrorEndsTheProcess()
    {
        QFETCH(QString, configText);
        QFETCH(QStringList, moduleOptions);
        QFETCH(QString, reason);
        QTemporaryDir profile;
        const QString configPath = profile.filePath(QStringLiteral("config.json"));
        // Tests for null, not for empty: a null text means that no file is written, while an empty
        // one would still create an empty file.
        if (!configText.isNull()) {
            // arg() prints a warning when the text has no place marker, so it is applied only to
            // rows that contain %1.
            writeConfig(configPath,
                        configText.contains(QLatin1String("%1")) ? configText.arg(profile.path()) : configText);
        }
        // A folder where the preferences file belongs cannot be read as one.
        QVERIFY(QDir(profile.path()).mkdir(QStringLiteral("preferences.json")));

        QProcess client;
        client.start(
            kExecutableDir + QStringLiteral("/zembrelvpn"),
            QStringList{QStringLiteral("--config"), configPath, QStringLiteral("--secure-store-dir=") + profile.path()}
                + moduleOptions);
        // A client that stayed open after the error, for instance with its event loop still
        // running, would fail here after five seconds.
        QVERIFY(client.waitForFinished(5000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 1);
        const QString standardError = QString::fromUtf8(client.readAllStandardError());
        // The common opening shows that the error was reported as a start-up failure, and the
        // row's reason shows that it was the intended one. In the rows that fail on the
        // configuration, this also proves that the preferences folder was not what stopped them.
        QVERIFY2(standardError.contains(QStringLiteral("Zembrel VPN could not start: "))
                     && standardError.contains(reason),
                 qPrintable(standardError));
    }

    void malformedPlugInOptionsAreRefused_data()
    {
        // One row gives a known option without its value, the other gives a known option a value
        // that is not accepted.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("store folder missing") << QStringList{QStringLiteral("--secure-store-dir")};
        QTest::newRow("unknown tunnel") << QStringList{QStringLiteral("--tunnel=magic")};
    }

    void malformedPlugInOptionsAreRefused()
    {
        QFETCH(QStringList, arguments);
        const auto options = runner::parsePluginOptions(arguments);
        QVERIFY(!options.ok());
        // A refusal has to carry a text, so that the caller has something to show.
        QVERIFY(!options.error.isEmpty());
    }

private:
    // The access token as the client's store holds it, read the way the client would.
    static QVariant storedAccessToken(const QStringList &arguments)
    {
        // Reads the store in the test's own process: the same options go through the same parser
        // and plug-in registration as in the host test, and the token is requested over the secure
        // storage channel. With the same arguments as the tool, it therefore opens the same store
        // folder.
        const auto options = runner::parsePluginOptions(arguments);
        if (!options.ok()) {
            // Not null, so options that fail to parse cannot pass for a signed-out store.
            return QStringLiteral("<bad options>");
        }
        engine::PluginRegistry registry;
        runner::registerPlugins(registry, *options.value);
        QVariantMap request;
        request.insert(QStringLiteral("key"), QStringLiteral("access_token"));
        // The flag is sent as the string "false", not as a bool.
        request.insert(QStringLiteral("options"),
                       QVariantMap{{QStringLiteral("useBackwardCompatibility"), QStringLiteral("false")}});
        return testsupport::await(
            registry.channel(QLatin1String(engine::channels::kSecureStorage))->invoke(QStringLiteral("read"), request));
    }
};

QTEST_MAIN(RunnerTest)
#include "tst_runner.moc"
