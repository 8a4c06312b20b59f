/*
 * Passes reads and writes of one entry to a keyring until one of them fails, then answers from the
 * remembered failure. The coroutines are free functions that own the shared state, so a call in
 * progress does not depend on the KeyringSession it came from.
 */
#include "plugins/secure_storage/keyring_session.h"

namespace plugins {

namespace {

KeyringReply failed(const QString &failure)
{
    return KeyringReply{.answer = KeyringAnswer::Failed, .secret = {}, .failure = failure};
}

// Only Failed is remembered; NotFound is an ordinary answer, and a write may still follow it.
// Reads and writes share the one failure, so a failed read also makes the next write fail without
// asking the keyring.
KeyringReply remembered(KeyringSession::State &state, KeyringReply reply)
{
    if (reply.answer == KeyringAnswer::Failed) {
        state.failure = reply.failure;
    }
    return reply;
}

QCoro::Task<KeyringReply> readOnce(std::shared_ptr<KeyringSession::State> state)
{
    if (state->failure) {
        co_return failed(*state->failure);
    }
    // The keyring is held here too: the call must not outlive it.
    const std::shared_ptr<Keyring> keyring = state->keyring;
    KeyringReply reply = co_await keyring->read(state->entry);
    co_return remembered(*state, std::move(reply));
}

QCoro::Task<KeyringReply> writeOnce(std::shared_ptr<KeyringSession::State> state, QByteArray secret)
{
    if (state->failure) {
        co_return failed(*state->failure);
    }
    const std::shared_ptr<Keyring> keyring = state->keyring;
    KeyringReply reply = co_await keyring->write(state->entry, std::move(secret));
    co_return remembered(*state, std::move(reply));
}

} // namespace

KeyringSession::KeyringSession(std::shared_ptr<Keyring> keyring, KeyringEntry entry)
    : m_state(std::make_shared<State>(State{.keyring = std::move(keyring), .entry = std::move(entry), .failure = {}}))
{
}

QCoro::Task<KeyringReply> KeyringSession::read() const { return readOnce(m_state); }

QCoro::Task<KeyringReply> KeyringSession::write(QByteArray secret) const
{
    return writeOnce(m_state, std::move(secret));
}

} // namespace plugins
