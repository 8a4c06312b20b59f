#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A D-Bus daemon of the test's own, listening on a socket in a temporary folder: stands in for
// the session or the system bus, so no test ever reaches the machine's or the user's bus.
class PrivateBus final {
public:
    PrivateBus();
    ~PrivateBus();
    Q_DISABLE_COPY_MOVE(PrivateBus)

    // Empty when the daemon runs; otherwise why it could not be started (a reason to skip).
    [[nodiscard]] const QString &problem() const { return m_problem; }
    [[nodiscard]] const QString &address() const { return m_address; }

    // A new connection to this bus under `name` (one name per connection in the process).
    [[nodiscard]] QDBusConnection connect(const QString &name) const;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_problem;
};

} // namespace testsupport
