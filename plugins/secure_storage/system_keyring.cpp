#include "plugins/secure_storage/system_keyring.h"

#include "engine/async.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#define ZEMBREL_KEYRING_OVER_DBUS 1
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#endif

#include <qt6keychain/keychain.h>

namespace plugins {

namespace {

KeyringReply failed(QString failure)
{
    return KeyringReply{.answer = KeyringAnswer::Failed, .secret = {}, .failure = std::move(failure)};
}

#ifdef ZEMBREL_KEYRING_OVER_DBUS
// The bus names under which a keyring that QtKeychain can use answers.
const QStringList kKeyringBusNames{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                   QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};

// Whether a session bus may run. Without one named, libdbus would try to launch a bus, which
// blocks; a bus this process can use is named or sits at the standard per-user socket.
bool mayHaveSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    return !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
           && QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus"));
}

// The bus names the daemon lists for `method` ("ListNames" or "ListActivatableNames").
QCoro::Task<QStringList> busNames(QDBusConnection bus, QString method, std::chrono::milliseconds timeout)
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, int(timeout.count())));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return QStringList();
    }
    co_return reply.arguments().constFirst().toStringList();
}

// Why no keyring can answer on this session bus, or nothing when one can.
QCoro::Task<std::optional<QString>> keyringProblem(std::chrono::milliseconds timeout)
{
    if (!mayHaveSessionBus()) {
        co_return QStringLiteral("no session bus runs, so no system keyring can answer");
    }
    // The process-wide connection: Qt mishandles a private one that fails to register.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        co_return QStringLiteral("the session bus cannot be reached, so no system keyring can answer");
    }
    const QStringList running = co_await busNames(bus, QStringLiteral("ListNames"), timeout);
    const QStringList startable = co_await busNames(bus, QStringLiteral("ListActivatableNames"), timeout);
    for (const QString &name : kKeyringBusNames) {
        if (running.contains(name) || startable.contains(name)) {
            co_return std::nullopt;
        }
    }
    co_return QStringLiteral("no system keyring (Secret Service or KWallet) runs on the session bus");
}
#else
QCoro::Task<std::optional<QString>> keyringProblem(std::chrono::milliseconds) { co_return std::nullopt; }
#endif

// Starts `job` and completes with its outcome, or fails once `timeout` passed. A job that answers
// late is left to finish and delete itself; its answer is dropped.
QCoro::Task<KeyringReply> run(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    engine::SharedCompletion<KeyringReply> outcome;
    QObject::connect(job, &QKeychain::Job::finished, outcome.context(), [outcome](QKeychain::Job *finished) mutable {
        KeyringReply reply;
        if (finished->error() == QKeychain::NoError) {
            if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(finished)) {
                reply.answer = KeyringAnswer::Found;
                reply.secret = reading->textData().toLatin1();
            } else {
                reply.answer = KeyringAnswer::Stored;
            }
        } else if (finished->error() == QKeychain::EntryNotFound) {
            reply.answer = KeyringAnswer::NotFound;
        } else {
            reply = failed(QStringLiteral("the system keyring refused: %1").arg(finished->errorString()));
        }
        outcome.complete(std::move(reply));
    });
    job->setAutoDelete(true);
    job->start();
    try {
        co_return co_await engine::withTimeout(outcome.wait(), timeout, QStringLiteral("the system keyring"));
    } catch (const engine::TimeoutError &) {
        co_return failed(QStringLiteral("the system keyring did not answer within %1 ms").arg(timeout.count()));
    }
}

QCoro::Task<KeyringReply> readSecret(KeyringEntry entry, std::chrono::milliseconds timeout)
{
    if (std::optional<QString> problem = co_await keyringProblem(timeout)) {
        co_return failed(*problem);
    }
    auto *job = new QKeychain::ReadPasswordJob(entry.service);
    job->setKey(entry.key);
    job->setInsecureFallback(false);
    co_return co_await run(job, timeout);
}

QCoro::Task<KeyringReply> writeSecret(KeyringEntry entry, QByteArray secret, std::chrono::milliseconds timeout)
{
    if (std::optional<QString> problem = co_await keyringProblem(timeout)) {
        co_return failed(*problem);
    }
    auto *job = new QKeychain::WritePasswordJob(entry.service);
    job->setKey(entry.key);
    job->setInsecureFallback(false);
    job->setTextData(QString::fromLatin1(secret));
    co_return co_await run(job, timeout);
}

class SystemKeyring final : public Keyring {
public:
    explicit SystemKeyring(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    QCoro::Task<KeyringReply> read(KeyringEntry entry) override { return readSecret(std::move(entry), m_timeout); }
    QCoro::Task<KeyringReply> write(KeyringEntry entry, QByteArray secret) override
    {
        return writeSecret(std::move(entry), std::move(secret), m_timeout);
    }

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace

std::shared_ptr<Keyring> makeSystemKeyring(std::chrono::milliseconds timeout)
{
    return std::make_shared<SystemKeyring>(timeout);
}

} // namespace plugins
