#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

// A real zembrelvpn process, as a person starts it, on a profile of its own: preferences, the
// encrypted store and its key file in one temporary folder, the runtime folder (and so the
// control socket) in another, so it can never reach an installed client. It talks to the
// local backend at `backendUrl` and uses the simulated tunnel.
class ClientProcess final {
public:
    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
    };

    explicit ClientProcess(const QUrl &backendUrl);
    ~ClientProcess();
    Q_DISABLE_COPY_MOVE(ClientProcess)

    // Signs the local backend's demo user in to the profile, as the demo does; before start().
    [[nodiscard]] bool signInDemoUser() const;
    // Starts the client with the profile's arguments and `extra`, with its diagnostic log on,
    // and waits until it answers on its control socket.
    [[nodiscard]] bool start(const QStringList &extra = {});

    // The client's diagnostic lines so far.
    [[nodiscard]] QString log() const;
    [[nodiscard]] QProcess &process() { return m_client; }

    [[nodiscard]] QStringList profileArguments() const;
    [[nodiscard]] QString profileDir() const { return m_profile.path(); }
    [[nodiscard]] QString runtimeDir() const { return m_runtime.path(); }
    [[nodiscard]] QString socketPath() const;
    // The environment every process of this profile runs in.
    [[nodiscard]] QProcessEnvironment environment() const;

    // zembrelvpn-cli --socket <this client's socket> `arguments`, to its end.
    [[nodiscard]] Result cli(const QStringList &arguments, const QByteArray &input = {}) const;
    // Starts zembrelvpn-cli without waiting for it.
    void startCli(QProcess &process, const QStringList &arguments) const;
    // A second zembrelvpn on the same profile (with `extra`), to its end.
    [[nodiscard]] Result startAgain(const QStringList &extra) const;

    [[nodiscard]] static QString executable(const QString &name);
    [[nodiscard]] static Result finish(QProcess &process);

private:
    QTemporaryDir m_profile;
    QTemporaryDir m_runtime;
    QString m_configPath;
    QProcess m_client;
};

} // namespace testsupport
