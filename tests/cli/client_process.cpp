/*
 * Runs the client and its command-line tools as child processes on one throwaway profile. The
 * constructor writes config.json, pointing the backend entries at the given URL; the client and
 * the session tool are then started with that file and the same secure store folder. The command
 * line finds the client through a socket path computed from those same profile arguments inside
 * the temporary runtime folder. Short runs go through finish(), which turns an ended or stuck
 * process into a Result, while the client itself stays up from start() until the destructor.
 */
#include "client_process.h"

#include "control/profile_socket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace testsupport {

namespace {
// A client under the sanitizers needs a few seconds to come up.
constexpr int kStartWaitMs = 30000;
// Limit for one run in finish(), after which the process is killed.
constexpr int kRunWaitMs = 30000;
} // namespace

ClientProcess::ClientProcess(const QUrl &backendUrl)
{
    // Paths are appended to the base, so a base ending in "/" would turn "/ip" into "//ip".
    const QString base = backendUrl.toString(QUrl::StripTrailingSlash);
    m_configPath = m_profile.filePath(QStringLiteral("config.json"));
    QFile config(m_configPath);
    if (config.open(QIODevice::WriteOnly)) {
        config.write(QJsonDocument(QJsonObject{
                                       {QStringLiteral("backend_base_url"), base},
                                       {QStringLiteral("alternate_api_host"), backendUrl.host()},
                                       {QStringLiteral("public_ip_echo_url"), base + QStringLiteral("/ip")},
                                       {QStringLiteral("google_authorization_host"), base},
                                       {QStringLiteral("reachability_host"), QStringLiteral("localhost")},
                                       {QStringLiteral("data_dir"), m_profile.path()},
                                   })
                         .toJson());
    }
    m_client.setProcessEnvironment(environment());
    // A file, not a pipe: a pipe nobody drains while the test waits would stall the client.
    m_client.setStandardErrorFile(m_profile.filePath(QStringLiteral("client.log")));
}

ClientProcess::~ClientProcess()
{
    // This body runs before the members are destroyed, so the client has gone before QTemporaryDir
    // removes the folders it works in.
    if (m_client.state() != QProcess::NotRunning) {
        m_client.kill();
        m_client.waitForFinished();
    }
}

QString ClientProcess::executable(const QString &name)
{
    // The literals are joined at compile time, so the macro must expand to a quoted string.
    return QStringLiteral(ZEMBREL_TEST_EXECUTABLE_DIR "/") + name;
}

QStringList ClientProcess::profileArguments() const
{
    // Callers append `extra` after these, so an option can occur twice: the slow-tunnel test
    // passes a delay of 700 after the 50 here.
    return {QStringLiteral("--tunnel=simulated"), QStringLiteral("--tunnel-delay-ms=50"), QStringLiteral("--config"),
            m_configPath, QStringLiteral("--secure-store-dir=") + m_profile.path()};
}

QString ClientProcess::socketPath() const
{
    // `extra` plays no part in the name, so arguments that select another profile folder must not
    // be passed to start() that way.
    return m_runtime.path() + QLatin1Char('/') + control::socketNameFor(control::profileFolderOf(profileArguments()))
           + QStringLiteral(".sock");
}

QProcessEnvironment ClientProcess::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    return environment;
}

bool ClientProcess::signInDemoUser() const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(executable(QStringLiteral("zembrel-demo-session")),
               {QStringLiteral("--config"), m_configPath, QStringLiteral("--secure-store-dir=") + m_profile.path()});
    const Result result = finish(tool);
    if (result.exitCode != 0) {
        qWarning().noquote() << "zembrel-demo-session failed:" << result.err;
    }
    return result.exitCode == 0;
}

bool ClientProcess::start(const QStringList &extra)
{
    m_client.start(executable(QStringLiteral("zembrelvpn")),
                   profileArguments() + extra + QStringList{QStringLiteral("--log")});
    // This shows only that the process was launched; whether it serves its socket is probed below.
    if (!m_client.waitForStarted()) {
        return false;
    }
    // "version" answers with the client's own version once the client serves its socket.
    const QDeadlineTimer deadline(kStartWaitMs);
    // The deadline is checked between probes, and one probe may last kRunWaitMs. A probe begun at
    // 29.9 s can thus stretch the wait to about 60 s.
    while (!deadline.hasExpired() && m_client.state() == QProcess::Running) {
        // The tool's own line, such as "zembrelvpn-cli 1.2.7", does not contain "client ", so only
        // the client's line matches.
        if (cli({QStringLiteral("version")}).out.contains(QLatin1String("client "))) {
            return true;
        }
        // qWait() runs the event loop, which lets m_client notice that its process has exited and
        // ends the loop early.
        QTest::qWait(100);
    }
    qWarning().noquote() << "The client did not come up:" << log();
    return false;
}

QString ClientProcess::log() const
{
    QFile file(m_profile.filePath(QStringLiteral("client.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void ClientProcess::startCli(QProcess &process, const QStringList &arguments) const
{
    process.setProcessEnvironment(environment());
    process.start(executable(QStringLiteral("zembrelvpn-cli")),
                  QStringList{QStringLiteral("--socket"), socketPath()} + arguments);
}

ClientProcess::Result ClientProcess::cli(const QStringList &arguments, const QByteArray &input) const
{
    QProcess process;
    startCli(process, arguments);
    if (!input.isEmpty()) {
        process.write(input);
    }
    // End of input keeps a command that reads standard input from waiting for more; bytes already
    // written are still delivered.
    process.closeWriteChannel();
    return finish(process);
}

ClientProcess::Result ClientProcess::startAgain(const QStringList &extra) const
{
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(executable(QStringLiteral("zembrelvpn")), profileArguments() + extra);
    return finish(second);
}

ClientProcess::Result ClientProcess::finish(QProcess &process)
{
    // waitForFinished() is also false for a process that could not be started, so a missing
    // executable gives this same result.
    if (!process.waitForFinished(kRunWaitMs)) {
        process.kill();
        process.waitForFinished();
        return {.exitCode = -1, .out = {}, .err = QStringLiteral("(did not finish)")};
    }
    // A crash is reported as -1, which keeps it apart from a command that failed with exit code 1.
    return {.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            .out = QString::fromUtf8(process.readAllStandardOutput()),
            .err = QString::fromUtf8(process.readAllStandardError())};
}

} // namespace testsupport
