#pragma once

#include "plugins/secure_storage/keyring.h"

#include <QMap>

namespace testsupport {

// A keyring in memory that a test can lock: while locked, every call fails with `lockedText`.
// It counts the calls that reached it, so a test can see which ones never did.
class FakeKeyring final : public plugins::Keyring {
public:
    QCoro::Task<plugins::KeyringReply> read(plugins::KeyringEntry entry) override
    {
        ++calls;
        if (locked) {
            co_return lockedReply();
        }
        const auto found = entries.constFind(entry.service + QLatin1Char('/') + entry.key);
        if (found == entries.constEnd()) {
            co_return plugins::KeyringReply{.answer = plugins::KeyringAnswer::NotFound, .secret = {}, .failure = {}};
        }
        co_return plugins::KeyringReply{
            .answer = plugins::KeyringAnswer::Found, .secret = found.value(), .failure = {}};
    }

    QCoro::Task<plugins::KeyringReply> write(plugins::KeyringEntry entry, QByteArray secret) override
    {
        ++calls;
        if (locked) {
            co_return lockedReply();
        }
        entries.insert(entry.service + QLatin1Char('/') + entry.key, secret);
        co_return plugins::KeyringReply{.answer = plugins::KeyringAnswer::Stored, .secret = {}, .failure = {}};
    }

    bool locked = false;
    QString lockedText = QStringLiteral("the collection is locked");
    QMap<QString, QByteArray> entries; // "service/key" -> secret
    int calls = 0;

private:
    plugins::KeyringReply lockedReply() const
    {
        return plugins::KeyringReply{.answer = plugins::KeyringAnswer::Failed, .secret = {}, .failure = lockedText};
    }
};

} // namespace testsupport
