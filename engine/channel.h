#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace engine {

// A named native facility: operations take a map of values and answer with a value or a
// failure (ChannelError); the facility pushes events of its own through `event`.
class Channel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Channel)
public:
    using Handler = std::function<QCoro::Task<QVariant>(QString operation, QVariantMap arguments)>;

    explicit Channel(QString name, QObject *parent = nullptr);

    [[nodiscard]] const QString &name() const { return m_name; }

    // Installed by the plug-in that owns the channel; replaces any earlier handler.
    void setHandler(Handler handler);

    // Answers every operation with a failure that says the facility is missing here.
    void setUnavailable(const QString &reason);

    // Throws ChannelError when no handler is installed or the operation fails. Whatever the
    // plug-in throws arrives as ChannelError carrying its text, so callers catch one type.
    [[nodiscard]] QCoro::Task<QVariant> invoke(QString operation, QVariantMap arguments = {});

    void pushEvent(const QString &eventName, const QVariantMap &payload = {});

signals:
    void event(const QString &eventName, const QVariantMap &payload);

private:
    QString m_name;
    Handler m_handler;
};

// How a facade calls the channel it holds weakly: a channel torn down with its registry fails
// with ChannelError "<facility> is not available" (e.g. "the encrypted store") instead of
// being dereferenced.
[[nodiscard]] QCoro::Task<QVariant> invokeChannel(QPointer<Channel> channel, QString facility, QString operation,
                                                  QVariantMap arguments = {});

} // namespace engine
