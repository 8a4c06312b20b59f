// How the helper decides where the tunnel's DNS goes, and when it puts resolv.conf back. Every
// file lives in the test's own folder: resolv.conf, the stub it may link to, the stand-in for
// systemd-resolved's socket and the helper's state folder.
#include "tunneld/dns_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using tunneld::DnsMethod;

namespace {

// Plays the file the system had before the tunnel: the restore rows expect it back byte for byte,
// and the method table uses it as a file that names no stub.
const QByteArray kNetworkResolvConf = "nameserver 192.0.2.1\nsearch lan\n";
const QByteArray kStub = "# This is /run/systemd/resolve/stub-resolv.conf\nnameserver 127.0.0.53\noptions edns0\n";
const QByteArray kUplink = "# This is /run/systemd/resolve/resolv.conf\nnameserver 192.0.2.1\n";
const QStringList kTunnelDns = {QStringLiteral("10.64.0.1"), QStringLiteral("corp.example")};
const QByteArray kTunnelResolvConf =
    QByteArray(tunneld::kResolvConfMarker) + "\nnameserver 10.64.0.1\nsearch corp.example\n";
constexpr auto kInterface = "ztest0";

bool writeFile(const QString &path, const QByteArray &content)
{
    // Opening for writing only truncates an existing file and follows a link to its target. The
    // destructor closes the file on return, before the caller's next step uses the path.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Each case builds resolv.conf in some shape under a temporary folder and hands the paths to the
// helper's code. One table covers chooseDnsMethod alone; the other cases run apply and then
// restore on DnsSettings and compare the bytes, or the link, left at the path. Qt Test runs them
// on one object, so m_folder is shared and init() must empty it before each row.
class DnsSettingsTest final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;

    QString path(const char *name) const { return m_folder.filePath(QLatin1String(name)); }
    QString resolvConf() const { return path("resolv.conf"); }
    QString stateDirectory() const { return path("state"); }
    // The name has to match the one DnsSettings uses inside its state folder, because the cases
    // both look for this file and plant one of their own here.
    QString savedCopy() const { return QDir(stateDirectory()).filePath(QStringLiteral("resolv.conf.saved")); }

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // QDir::System makes the listing include links whose target is gone, which the dangling
        // link row leaves behind; without it the next QFile::link to the same name would fail.
        for (const QString &entry :
             QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString file = m_folder.filePath(entry);
            // isDir() follows links, hence the extra isSymLink() test: a link is removed itself,
            // not what it points to.
            QVERIFY(QFileInfo(file).isDir() && !QFileInfo(file).isSymLink() ? QDir(file).removeRecursively()
                                                                            : QFile::remove(file));
        }
        QVERIFY(QDir().mkpath(stateDirectory()));
    }

    // systemd-resolved gets the tunnel's DNS only when resolv.conf really sends lookups to it.
    void resolvedOnlyWhenResolvConfPointsAtIt_data()
    {
        QTest::addColumn<QString>("shape"); // "file", "link", "dangling link" or "none"
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("resolvedRuns");
        QTest::addColumn<DnsMethod>("expected");
        QTest::newRow("link to the stub") << "link" << kStub << true << DnsMethod::resolved;
        QTest::newRow("file naming the stub")
            << "file" << QByteArray("nameserver 127.0.0.53\n") << true << DnsMethod::resolved;
        QTest::newRow("stub with spaces and tabs")
            << "file" << QByteArray("  nameserver\t127.0.0.53  \n") << true << DnsMethod::resolved;
        QTest::newRow("resolved's proxy stub")
            << "file" << QByteArray("nameserver 127.0.0.54\n") << true << DnsMethod::resolved;
        QTest::newRow("stub after another server")
            << "file" << QByteArray("nameserver 192.0.2.1\nnameserver 127.0.0.53\n") << true << DnsMethod::resolved;
        QTest::newRow("resolved runs, file names other servers")
            << "file" << kNetworkResolvConf << true << DnsMethod::resolvConfFile;
        QTest::newRow("link to resolved's non-stub file") << "link" << kUplink << true << DnsMethod::resolvConfFile;
        QTest::newRow("stub only in a comment")
            << "file" << QByteArray("# nameserver 127.0.0.53\nnameserver 192.0.2.1\n") << true
            << DnsMethod::resolvConfFile;
        QTest::newRow("stub address as a search domain")
            << "file" << QByteArray("search 127.0.0.53\n") << true << DnsMethod::resolvConfFile;
        // Same link and content as the first row, with only the socket absent: both conditions
        // must hold together.
        QTest::newRow("stub named but resolved not running") << "link" << kStub << false << DnsMethod::resolvConfFile;
        QTest::newRow("dangling link") << "dangling link" << QByteArray() << true << DnsMethod::resolvConfFile;
        QTest::newRow("no resolv.conf") << "none" << QByteArray() << true << DnsMethod::resolvConfFile;
    }

    void resolvedOnlyWhenResolvConfPointsAtIt()
    {
        QFETCH(QString, shape);
        QFETCH(QByteArray, content);
        QFETCH(bool, resolvedRuns);
        QFETCH(DnsMethod, expected);
        // The target has a neutral name outside systemd's folders, so the outcome depends on what
        // the file says and not on where the link leads.
        const QString target = path("target-resolv.conf");
        if (shape == QLatin1String("file")) {
            QVERIFY(writeFile(resolvConf(), content));
        } else if (shape == QLatin1String("link")) {
            QVERIFY(writeFile(target, content));
            QVERIFY(QFile::link(target, resolvConf()));
        } else if (shape == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(target, resolvConf()));
        }
        const QString socket = path("io.systemd.Resolve");
        if (resolvedRuns) {
            // An empty ordinary file is enough to count as a running resolved here: rows expect
            // DnsMethod::resolved with nothing listening on it.
            QVERIFY(writeFile(socket, {}));
        }
        QCOMPARE(tunneld::chooseDnsMethod(resolvConf(), socket), expected);
    }

    // What happened to resolv.conf between the tunnel's DNS going in and the restore, and what
    // the restore leaves: the original only while the file is still the helper's own.
    void restoresOnlyWhileTheFileIsTheHelpers_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("helperRestarted"); // the restore is a later run's (crash, reboot)
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("untouched") << "nothing" << false << kNetworkResolvConf;
        QTest::newRow("untouched, helper crashed") << "nothing" << true << kNetworkResolvConf;
        QTest::newRow("a new network's servers") << "rewritten" << false << QByteArray("nameserver 198.51.100.9\n");
        QTest::newRow("rewritten, then a reboot") << "rewritten" << true << QByteArray("nameserver 198.51.100.9\n");
        // The file still contains the marker, but below a nameserver line. That must count as
        // someone else's file, so the expected text is also the text the test writes.
        QTest::newRow("marker moved off the first line")
            << "marker below" << false
            << QByteArray("nameserver 198.51.100.9\n" + QByteArray(tunneld::kResolvConfMarker) + '\n');
        QTest::newRow("replaced by a link") << "linked" << false << kUplink;
        QTest::newRow("removed") << "removed" << false << QByteArray("<missing>");
    }

    void restoresOnlyWhileTheFileIsTheHelpers()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, helperRestarted);
        QFETCH(QByteArray, expected);
        QVERIFY(writeFile(resolvConf(), kNetworkResolvConf));
        auto dns = std::make_unique<tunneld::DnsSettings>(resolvConf(), stateDirectory());
        QVERIFY_THROWS_NO_EXCEPTION(dns->apply(QLatin1String(kInterface), kTunnelDns));
        // These two checks establish the starting point: the helper's own file is in place and a
        // saved copy exists. Without the second, the final check that the copy is gone could pass
        // for a copy never made.
        QCOMPARE(readFile(resolvConf()), kTunnelResolvConf);
        QVERIFY(QFileInfo::exists(savedCopy()));

        if (meanwhile == QLatin1String("rewritten")) {
            QVERIFY(writeFile(resolvConf(), "nameserver 198.51.100.9\n"));
        } else if (meanwhile == QLatin1String("marker below")) {
            QVERIFY(writeFile(resolvConf(), expected));
        } else if (meanwhile == QLatin1String("linked")) {
            QVERIFY(writeFile(path("uplink"), kUplink));
            QVERIFY(QFile::remove(resolvConf()));
            QVERIFY(QFile::link(path("uplink"), resolvConf()));
        } else if (meanwhile == QLatin1String("removed")) {
            QVERIFY(QFile::remove(resolvConf()));
        }
        if (helperRestarted) {
            // The new object has not run apply itself, so what its restore puts back must come
            // from the state folder.
            dns = std::make_unique<tunneld::DnsSettings>(resolvConf(), stateDirectory());
        }
        dns->restore(QLatin1String(kInterface));
        QCOMPARE(readFile(resolvConf()), expected);
        // The copy must go even in the rows where nothing was put back, or a later run could find
        // an outdated original.
        QVERIFY2(!QFileInfo::exists(savedCopy()), "the saved copy outlived the restore");
    }

    // A saved copy left by a run that never restored (the computer went down with the tunnel
    // up) does not come back over a file the system wrote since: the next tunnel saves that one.
    void aStaleSavedCopyIsReplacedByTheCurrentFile()
    {
        QVERIFY(writeFile(resolvConf(), "nameserver 203.0.113.1\n"));
        QVERIFY(writeFile(savedCopy(),
                          QStringLiteral("{\"path\": \"%1\", \"content\": \"%2\"}")
                              .arg(resolvConf(), QString::fromLatin1(QByteArray("nameserver 192.0.2.250\n").toBase64()))
                              .toUtf8()));
        tunneld::DnsSettings dns(resolvConf(), stateDirectory());
        QVERIFY_THROWS_NO_EXCEPTION(dns.apply(QLatin1String(kInterface), kTunnelDns));
        QCOMPARE(readFile(resolvConf()), kTunnelResolvConf);
        dns.restore(QLatin1String(kInterface));
        QCOMPARE(readFile(resolvConf()), QByteArray("nameserver 203.0.113.1\n"));
    }

    void aLinkComesBackAsALink()
    {
        QVERIFY(writeFile(path("stub"), kStub));
        QVERIFY(QFile::link(path("stub"), resolvConf()));
        tunneld::DnsSettings dns(resolvConf(), stateDirectory());
        QVERIFY_THROWS_NO_EXCEPTION(dns.apply(QLatin1String(kInterface), kTunnelDns));
        // While the tunnel is up the path must be a file of its own; writing through the link
        // would change the stub it points to.
        QVERIFY(!QFileInfo(resolvConf()).isSymLink());
        dns.restore(QLatin1String(kInterface));
        // Compares where the link leads, since equal content could also come from a plain copy of
        // the stub.
        QCOMPARE(QFileInfo(resolvConf()).symLinkTarget(), path("stub"));
    }
};

QTEST_GUILESS_MAIN(DnsSettingsTest)
#include "tst_dns_settings.moc"
