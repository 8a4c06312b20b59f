#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tunneltest {

// What a test may change about how the helper runs.
struct TunnelHelperOptions {
    QStringList extraArguments;
    // Looked up before the system's programs: stand-ins for ip, wg or nft.
    QString toolFolder;
    // Where the helper's log goes; empty: the test's own standard error.
    QString logFile;
    // What the namespace's stand-in resolv.conf holds before the helper first starts; empty:
    // nothing is written.
    QByteArray resolvConf;
};

// zembrel-tunneld running in a test's client namespace, with every path (socket, state folder,
// resolv.conf) inside the test's own folder and a tunnel interface name of the test's own.
class TunnelHelperProcess final {
public:
    TunnelHelperProcess(QString clientNamespace, QString folder, QString interfaceName, QString allowedGroup,
                        TunnelHelperOptions options = {});
    ~TunnelHelperProcess(); // stops the helper as the system would (SIGTERM)
    TunnelHelperProcess(const TunnelHelperProcess &) = delete;
    TunnelHelperProcess &operator=(const TunnelHelperProcess &) = delete;

    // Starts it and waits for its socket, which it opens once it has undone what an earlier
    // run left behind; throws std::runtime_error when it does not come up.
    void start();
    void stop();
    // Ends it the way a crash would (SIGKILL): none of its own teardown runs.
    void crash();

    [[nodiscard]] QString socketPath() const;
    [[nodiscard]] QString resolvConfPath() const;
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    // Whether the helper process is alive, asked of the system: the QProcess only learns of
    // its start and end from an event loop, which lab tests mostly do not run.
    [[nodiscard]] bool isRunning() const;

private:
    QString m_namespace;
    QString m_folder;
    QString m_interface;
    QString m_group;
    TunnelHelperOptions m_options;
    QProcess m_process;
};

} // namespace tunneltest
