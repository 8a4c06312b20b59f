#pragma once

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <optional>

namespace engine {
class Channel;
}

namespace core {
class StateGraph;
}

namespace storage {

// The app's typed view of the "secure_storage" channel: the encrypted per-user store. Every
// call passes the store's options and throws engine::ChannelError when the store fails (or is
// missing). Copies are cheap and a call stays valid when the copy that made it is gone.
class SecureStore final {
public:
    explicit SecureStore(engine::Channel *channel);

    // The store among the graph's plug-ins.
    [[nodiscard]] static SecureStore of(core::StateGraph &graph);

    // Whether a channel was found at all; calls may still fail when it is there.
    [[nodiscard]] bool isAvailable() const { return !m_channel.isNull(); }

    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key) const;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value) const;
    [[nodiscard]] QCoro::Task<> remove(QString key) const;
    [[nodiscard]] QCoro::Task<QMap<QString, QString>> readAll() const;

private:
    QPointer<engine::Channel> m_channel;
};

} // namespace storage
