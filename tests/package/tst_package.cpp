// What a Linux user gets: `cmake --install` lays the client out where a desktop finds it, the
// desktop entry and the AppStream file validate, and the Debian package holds the same
// layout, names its dependencies and starts once unpacked.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Both macros are set by the build and must expand to string literals, because QStringLiteral
// works on nothing else.
const QString kBuildDir = QStringLiteral(ZEMBREL_BUILD_DIR);
const QString kAppId = QStringLiteral(ZEMBREL_APP_ID);

// The result of one finished command. An exitCode of -1 means that it did not start, ran out of
// time or crashed, so a check for 0 covers these cases too.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a command to its end and blocks meanwhile, for at most limitMs (90 seconds by default).
// Standard output and error are merged, so the text shown for a failed check includes the
// program's own error messages.
Run run(const QString &program, const QStringList &arguments, int limitMs = 90000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // ends up here with exit code -1 and usually no output.
    if (!process.waitForFinished(limitMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Waits for the killed process to end, so that its last output can be read and no running
        // child is left to the QProcess destructor.
        process.waitForFinished();
        return Run{.exitCode = -1, .output = QString::fromUtf8(process.readAll())};
    }
    return Run{.exitCode = process.exitCode(), .output = QString::fromUtf8(process.readAll())};
}

// The installed layout as paths relative to the prefix. It is the single list for both checks: the
// staged install looks under its own prefix, the Debian package under ./usr/. A newly installed
// file needs an entry here to be covered by both.
QStringList installedFiles()
{
    QStringList files = {
        QStringLiteral("bin/zembrelvpn"),
        QStringLiteral("lib/zembrelvpn/zembrelvpn"),
        QStringLiteral("lib/zembrelvpn/libzembrel_engine.so"),
        QStringLiteral("lib/zembrelvpn/data/app.so"),
        QStringLiteral("share/applications/%1.desktop").arg(kAppId),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId),
        // The tunnel helper and the unit that starts it (its ExecStart names /usr/sbin).
        QStringLiteral("sbin/zembrel-tunneld"),
        QStringLiteral("lib/systemd/system/zembrel-tunneld.service"),
        // The command line, its completions and its manual page.
        QStringLiteral("bin/zembrelvpn-cli"),
        QStringLiteral("share/bash-completion/completions/zembrelvpn-cli"),
        QStringLiteral("share/zsh/vendor-completions/_zembrelvpn-cli"),
        QStringLiteral("share/fish/vendor_completions.d/zembrelvpn-cli.fish"),
        QStringLiteral("share/man/man1/zembrelvpn-cli.1"),
    };
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        // The first arg fills both %1 places and the second fills %2, so size 16 gives
        // share/icons/hicolor/16x16/apps/ followed by the app id and .png. The eight sizes bring
        // the list to 22 files.
        files.append(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
    }
    return files;
}

} // namespace

class PackageTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_scratch.isValid()); }

    // Installs into the "stage" folder of the scratch directory and leaves it there.
    // theDesktopFilesValidate reads its files from that folder, and Qt Test runs slots in the
    // order they are declared, so this one has to stay ahead of it.
    void installLaysOutTheClient()
    {
        const QString prefix = m_scratch.filePath(QStringLiteral("stage"));
        const Run install =
            run(QStringLiteral("cmake"), {QStringLiteral("--install"), kBuildDir, QStringLiteral("--prefix"), prefix});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        for (const QString &file : installedFiles()) {
            // exists follows symbolic links, so a launcher link whose target is missing fails here
            // as well.
            QVERIFY2(QFileInfo::exists(QDir(prefix).filePath(file)), qPrintable(file));
        }
        const QFileInfo launcher(QDir(prefix).filePath(QStringLiteral("bin/zembrelvpn")));
        QVERIFY(launcher.isSymLink());
        // Both sides are resolved to canonical paths, so the link may be relative or absolute, and
        // a temporary directory that is itself reached through a link makes no difference.
        QCOMPARE(launcher.canonicalFilePath(),
                 QFileInfo(QDir(prefix).filePath(QStringLiteral("lib/zembrelvpn/zembrelvpn"))).canonicalFilePath());
    }

    void theDesktopFilesValidate_data()
    {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QStringList>("arguments");
        // Only builds paths and does not check that the files are there. If the install test has
        // not run, the validators fail on missing files.
        const QString stage = m_scratch.filePath(QStringLiteral("stage/share"));
        QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate")
                                       << QStringList{stage + QStringLiteral("/applications/%1.desktop").arg(kAppId)};
        // With --no-net the validator does not try to reach the URLs named in the metadata, so the
        // result does not depend on a network.
        QTest::newRow("appstream") << QStringLiteral("appstreamcli")
                                   << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                  stage + QStringLiteral("/metainfo/%1.metainfo.xml").arg(kAppId)};
    }

    void theDesktopFilesValidate()
    {
        QFETCH(QString, validator);
        QFETCH(QStringList, arguments);
        const Run check = run(validator, arguments);
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
        // A zero exit code is not enough: output that mentions "error" fails too. The comparison
        // is case-sensitive, and warnings alone pass.
        QVERIFY2(!check.output.contains(QLatin1String("error")), qPrintable(check.output));
    }

    // One long test, because each stage uses the result of the one before: build the package, read
    // its file list and fields, check its maintainer scripts, unpack it, then run the programs
    // from the unpacked tree. A QVERIFY or QCOMPARE that fails returns at once, so later stages do
    // not run on a broken package.
    void theDebianPackageHoldsTheLayoutAndStarts()
    {
        const QString packageDir = m_scratch.filePath(QStringLiteral("package"));
        // CPack reads the configuration that CMake wrote to the build directory. The -B option
        // puts its output in the scratch directory, so packages left in the build tree by earlier
        // runs are not picked up below.
        const Run pack =
            run(QStringLiteral("cpack"), {QStringLiteral("--config"), kBuildDir + QStringLiteral("/CPackConfig.cmake"),
                                          QStringLiteral("-B"), packageDir});
        QVERIFY2(pack.exitCode == 0, qPrintable(pack.output));
        const QStringList packages = QDir(packageDir).entryList({QStringLiteral("zembrelvpn_*.deb")});
        // Exactly one match is required before first() is called, which must not be used on an
        // empty list.
        QCOMPARE(packages.size(), 1);
        const QString deb = QDir(packageDir).filePath(packages.first());

        const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
        QCOMPARE(contents.exitCode, 0);
        for (const QString &file : installedFiles()) {
            // dpkg-deb lists entries with a leading ./ and the package installs under /usr, so
            // bin/zembrelvpn-cli is looked for as ./usr/bin/zembrelvpn-cli.
            QVERIFY2(contents.output.contains(QStringLiteral("./usr/") + file), qPrintable(file));
        }
        // The -f option prints a single control field, here the dependency list.
        const Run depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
        QCOMPARE(depends.exitCode, 0);
        for (const char *dependency : {"libqt6quick6", "libsodium23", "qml6-module-qtquick-controls", "libqt6svg6"}) {
            // Matching part of the text lets an entry carry a version condition after the package
            // name.
            QVERIFY2(depends.output.contains(QLatin1String(dependency)), qPrintable(depends.output));
        }

        // The maintainer scripts create the helper's group and start its service, and are valid shell.
        const QString control = m_scratch.filePath(QStringLiteral("control"));
        // The -e option extracts the control files only, including the maintainer scripts, and
        // runs none of them.
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb, control}).exitCode, 0);
        for (const char *script : {"postinst", "prerm", "postrm"}) {
            const QString path = control + QLatin1Char('/') + QLatin1String(script);
            // dpkg executes these files directly, so the executable bit has to survive packaging.
            QVERIFY2(QFileInfo(path).isExecutable(), script);
            // With -n the shell parses the script without running any command, so this has no
            // effect on the machine.
            const Run syntax = run(QStringLiteral("sh"), {QStringLiteral("-n"), path});
            QVERIFY2(syntax.exitCode == 0, qPrintable(syntax.output));
        }
        QFile postinst(control + QStringLiteral("/postinst"));
        QVERIFY(postinst.open(QIODevice::ReadOnly));
        const QByteArray postinstText = postinst.readAll();
        QVERIFY(postinstText.contains("addgroup --system zembrel"));
        QVERIFY(postinstText.contains("systemctl enable zembrel-tunneld.service"));

        // Unpacked into a scratch root, the client finds its module and libraries and keeps
        // running (against a backend that is not there, in a profile of its own).
        const QString root = m_scratch.filePath(QStringLiteral("root"));
        // The -x option extracts the files without registering the package or running its scripts,
        // so the host system stays as it was.
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}).exitCode, 0);
        const QString runner = root + QStringLiteral("/usr/lib/zembrelvpn/zembrelvpn");
        // ldd prints "not found" beside each library the loader cannot resolve. The package's own
        // libraries have to be found inside the unpacked tree, the others on the host.
        const Run libraries = run(QStringLiteral("ldd"), {runner});
        QVERIFY2(!libraries.output.contains(QLatin1String("not found")), qPrintable(libraries.output));
        const Run help = run(root + QStringLiteral("/usr/bin/zembrelvpn-cli"), {QStringLiteral("--help")});
        QVERIFY2(help.exitCode == 0 && help.output.contains(QLatin1String("Usage: zembrelvpn-cli")),
                 qPrintable(help.output));

        const QString profile = m_scratch.filePath(QStringLiteral("profile"));
        // The profile folder serves as both data directory and secure store, so the client started
        // below does not use the data of the user running the test.
        QVERIFY(QDir().mkpath(profile));
        QFile config(m_scratch.filePath(QStringLiteral("config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QJsonDocument(QJsonObject{
                                       {QStringLiteral("backend_base_url"), QStringLiteral("http://127.0.0.1:9")},
                                       {QStringLiteral("public_ip_echo_url"), QStringLiteral("http://127.0.0.1:9/ip")},
                                       {QStringLiteral("reachability_host"), QStringLiteral("localhost")},
                                       {QStringLiteral("data_dir"), profile},
                                   })
                         .toJson());
        // Closing writes out buffered data, so the client reads a complete file when it starts.
        config.close();
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        // Started through the launcher in usr/bin, as a user would, whereas ldd above looked at
        // the binary in usr/lib.
        client.start(
            root + QStringLiteral("/usr/bin/zembrelvpn"),
            {QStringLiteral("--config"), config.fileName(), QStringLiteral("--secure-store-dir=%1").arg(profile)});
        QVERIFY(client.waitForStarted());
        // Gives the client three seconds in which to fail. qWait keeps the event loop running, so
        // an exit during that time is noticed and state() is no longer Running.
        QTest::qWait(3000);
        // Read before the state is checked, so that whatever the client printed becomes the
        // failure message.
        const QString said = QString::fromUtf8(client.readAll());
        QVERIFY2(client.state() == QProcess::Running, qPrintable(said));
        // The client is not expected to end by itself, so it is killed. The wait makes sure it has
        // gone before the scratch directory is removed.
        client.kill();
        client.waitForFinished();
    }

    // What the maintainer scripts the package carries ask of the system, run as dpkg runs
    // them: in a mount namespace of their own where systemd appears to run, with recording
    // stand-ins for every program they call.
    void theMaintainerScriptsRestartAndClearUp_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("helperAlive");
        QTest::addColumn<QStringList>("expected");
        // Command lines that must be absent from the record. They pin down the choice between
        // alternatives, such as start on a first install against restart on an upgrade.
        QTest::addColumn<QStringList>("unexpected");
        const QString enable = QStringLiteral("systemctl enable zembrel-tunneld.service");
        const QString start = QStringLiteral("systemctl start zembrel-tunneld.service");
        const QString restart = QStringLiteral("systemctl restart zembrel-tunneld.service");
        const QString stop = QStringLiteral("systemctl disable --now zembrel-tunneld.service");
        const QString clearBlock = QStringLiteral("nft delete table inet zembrel_killswitch");
        // dpkg passes "configure" and the previously configured version, which is empty on a first
        // install. The empty argument therefore stands for the absence of an older version and
        // must reach the script as an argument of its own.
        QTest::newRow("first install starts the helper")
            << "postinst" << QStringList{QStringLiteral("configure"), QString()} << false << QStringList{enable, start}
            << QStringList{restart};
        QTest::newRow("an upgrade restarts it")
            << "postinst" << QStringList{QStringLiteral("configure"), QStringLiteral("1.0.0")} << true
            << QStringList{enable, restart} << QStringList{};
        QTest::newRow("removal stops it and clears its block")
            << "prerm" << QStringList{QStringLiteral("remove")} << false << QStringList{stop, clearBlock}
            << QStringList{};
        // Here prerm must neither stop the service nor delete the nft table. The restart comes
        // from postinst of the new version, as in the upgrade row above.
        QTest::newRow("an upgrade keeps the block for the new helper")
            << "prerm" << QStringList{QStringLiteral("upgrade"), QStringLiteral("2.0.0")} << true << QStringList{}
            << QStringList{stop, clearBlock};
        // Differs from the plain removal row only in helperAlive: the stop is still requested, but
        // while pidof finds a helper the table must be left alone.
        QTest::newRow("a helper still running keeps its own block")
            << "prerm" << QStringList{QStringLiteral("remove")} << true << QStringList{stop} << QStringList{clearBlock};
        QTest::newRow("after removal a dead helper's block goes")
            << "postrm" << QStringList{QStringLiteral("remove")} << false << QStringList{clearBlock} << QStringList{};
        QTest::newRow("purge too") << "postrm" << QStringList{QStringLiteral("purge")} << false
                                   << QStringList{clearBlock} << QStringList{};
    }

    void theMaintainerScriptsRestartAndClearUp()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, arguments);
        QFETCH(bool, helperAlive);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, unexpected);
        if (geteuid() != 0) {
            QSKIP("a mount namespace of the scripts' own needs root");
        }
        const QString path = QStringLiteral(ZEMBREL_PACKAGING_DIR "/") + script;
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // A folder name the shell line below can quote: letters and dashes only.
        const QString stubs = m_scratch.filePath(
            QStringLiteral("stubs-%1")
                .arg(QString::fromLatin1(QTest::currentDataTag())
                         .replace(QRegularExpression(QStringLiteral("[^A-Za-z]")), QStringLiteral("-"))));
        // Each row has a folder of its own, named after its tag: "an upgrade restarts it" becomes
        // stubs-an-upgrade-restarts-it. Calls recorded for one row therefore do not show up in
        // another.
        const QString record = stubs + QStringLiteral("/record");
        QVERIFY(QDir().mkpath(stubs));
        // Each stand-in writes its command line; pidof answers whether a helper runs.
        for (const char *program : {"systemctl", "nft", "getent", "addgroup", "pidof", "rm"}) {
            QFile stub(stubs + QLatin1Char('/') + QLatin1String(program));
            QVERIFY(stub.open(QIODevice::WriteOnly));
            // $* joins the arguments with spaces, so the recorded line has the same form as the
            // expected strings, for instance "nft delete table inet zembrel_killswitch". Appending
            // with >> keeps earlier calls. As rm is replaced too, an rm the script looks up by
            // name is recorded and deletes nothing.
            QByteArray text = "#!/bin/sh\necho \"" + QByteArray(program) + " $*\" >> '" + record.toUtf8() + "'\n";
            if (QByteArray(program) == "pidof") {
                text += helperAlive ? "exit 0\n" : "exit 1\n";
            }
            stub.write(text);
            stub.close();
            QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QStringList shellArguments{QStringLiteral("--mount"),
                                   QStringLiteral("--propagation"),
                                   QStringLiteral("private"),
                                   QStringLiteral("sh"),
                                   QStringLiteral("-c"),
                                   QStringLiteral("mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && "
                                                  "PATH='%1':\"$PATH\" exec sh \"$0\" \"$@\"")
                                       .arg(stubs),
                                   path};
        shellArguments += arguments;
        const Run ran = run(QStringLiteral("unshare"), shellArguments);
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.output));
        QFile recorded(record);
        const QString calls = recorded.open(QIODevice::ReadOnly) ? QString::fromUtf8(recorded.readAll()) : QString();
        for (const QString &call : expected) {
            // Each call is looked for on its own, so the order in which the script made them is
            // not checked.
            QVERIFY2(calls.contains(call), qPrintable(QStringLiteral("%1 missing from:\n%2").arg(call, calls)));
        }
        for (const QString &call : unexpected) {
            QVERIFY2(!calls.contains(call), qPrintable(QStringLiteral("%1 in:\n%2").arg(call, calls)));
        }
    }

private:
    // Shared by all tests of the class and removed with it. The tests keep apart by using
    // different folder names inside it, except for "stage", which is handed on from the install
    // test to the validators.
    QTemporaryDir m_scratch;
};

// The test itself needs no window system, so it runs with a core application only.
QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
