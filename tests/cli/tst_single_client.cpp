// One client per profile: a second start hands its arguments to the first and leaves, and a
// socket left by a client that ended abruptly does not stand in the way.
#include "client_process.h"
#include "support/backend_fixture.h"

#include <QDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

using testsupport::ClientProcess;

// A socket file nobody listens on, as a client killed without cleaning up leaves it.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

} // namespace

class SingleClientTest final : public QObject {
    Q_OBJECT
private slots:
    void aSecondStartHandsOverAndLeaves_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstSays");
        QTest::newRow("from the menu") << QStringList{}
                                       << QStringLiteral(
                                              "ClientCommands: a second start brought the window to the front");
        QTest::newRow("from the login entry")
            << QStringList{QStringLiteral("--start-in-tray")}
            << QStringLiteral("ClientCommands: a second start left the window as it is");
    }

    void aSecondStartHandsOverAndLeaves()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstSays);
        testsupport::BackendFixture backend;
        ClientProcess client(backend.baseUrl());
        QVERIFY(client.start());

        const ClientProcess::Result second = client.startAgain(arguments);
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        // It left before making anything of its own: no module, no log of a start.
        QVERIFY2(second.err.isEmpty(), qPrintable(second.err));
        QTRY_VERIFY_WITH_TIMEOUT(client.log().contains(firstSays), 5000);
        QCOMPARE(client.process().state(), QProcess::Running);
        // The first still serves the profile.
        QVERIFY(client.cli({QStringLiteral("version")}).out.contains(QLatin1String("client ")));
    }

    void aStaleSocketIsReplaced()
    {
        testsupport::BackendFixture backend;
        ClientProcess client(backend.baseUrl());
        QVERIFY(leaveStaleSocket(client.socketPath()));
        QVERIFY2(client.start(), qPrintable(client.log()));
        QVERIFY(client.cli({QStringLiteral("version")}).out.contains(QLatin1String("client ")));
        // Owner-only, like the folder it is in.
        QCOMPARE(QFileInfo(client.socketPath()).permissions()
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }
};

QTEST_GUILESS_MAIN(SingleClientTest)
#include "tst_single_client.moc"
