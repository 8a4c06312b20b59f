/*
 * Turns QtKeychain's signal-based jobs into coroutines with a time limit. The read and write
 * functions each prepare a job and hand it to run(), which starts it and waits on a shared
 * completion that the job's finished signal fills. Errors and timeouts come back as NoAnswer
 * rather than as exceptions.
 */
#include "plugins/secure_storage/keyring_secret.h"

#include "engine/async.h"

#include <qt6keychain/keychain.h>

namespace plugins {

namespace {

// Starts `job` and completes with its outcome, or with NoAnswer once `timeout` passed. A job that
// answers late is left to finish and delete itself; its answer is dropped.
QCoro::Task<KeyringRead> run(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    // The handler keeps its own copy of the completion, and is connected before start() so that no
    // outcome can be missed.
    engine::SharedCompletion<KeyringRead> outcome;
    QObject::connect(job, &QKeychain::Job::finished, outcome.context(), [outcome](QKeychain::Job *finished) mutable {
        KeyringRead read;
        if (finished->error() == QKeychain::NoError) {
            read.answer = KeyringAnswer::Found;
            // Success alone does not tell a read from a write; the job's type does, and anything
            // but a read job becomes Stored.
            if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(finished)) {
                read.secret = reading->textData().toLatin1();
            } else {
                read.answer = KeyringAnswer::Stored;
            }
        } else if (finished->error() == QKeychain::EntryNotFound) {
            read.answer = KeyringAnswer::NotFound;
        }
        outcome.complete(std::move(read));
    });
    job->setAutoDelete(true);
    job->start();
    try {
        co_return co_await engine::withTimeout(outcome.wait(), timeout, QStringLiteral("the keyring"));
    } catch (const engine::TimeoutError &) {
        co_return KeyringRead{};
    }
}

} // namespace

QCoro::Task<KeyringRead> readKeyringSecret(KeyringEntry entry, std::chrono::milliseconds timeout)
{
    auto *job = new QKeychain::ReadPasswordJob(entry.service);
    job->setKey(entry.key);
    // Makes the job fail when there is no keyring, instead of falling back to plain text storage.
    job->setInsecureFallback(false);
    co_return co_await run(job, timeout);
}

QCoro::Task<KeyringAnswer> writeKeyringSecret(KeyringEntry entry, QByteArray secret, std::chrono::milliseconds timeout)
{
    auto *job = new QKeychain::WritePasswordJob(entry.service);
    job->setKey(entry.key);
    job->setInsecureFallback(false);
    // Latin-1 maps each byte to one character, so byte 0xE9 becomes U+00E9 and toLatin1() in run()
    // turns it back.
    job->setTextData(QString::fromLatin1(secret));
    const KeyringRead outcome = co_await run(job, timeout);
    co_return outcome.answer == KeyringAnswer::Stored ? KeyringAnswer::Stored : KeyringAnswer::NoAnswer;
}

} // namespace plugins
