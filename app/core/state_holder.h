#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace core {

class StateNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StateNotifier)
public:
    StateNotifier() = default;
signals:
    void changed();
};

// Holds one immutable state record and tells listeners (previous, next) when it is replaced
// by an unequal one. State containers own one of these for the record they publish.
template<typename T>
class StateHolder final {
public:
    using Listener = std::function<void(const T &previous, const T &next)>;

    explicit StateHolder(T initial = T{}) : m_value(std::move(initial)), m_previous(m_value) {}

    [[nodiscard]] const T &value() const { return m_value; }

    void set(T next)
    {
        if (next == m_value) {
            return;
        }
        m_previous = std::exchange(m_value, std::move(next));
        emit m_notifier->changed();
    }

    template<typename Update>
    void update(Update &&change)
    {
        T next = m_value;
        change(next);
        set(std::move(next));
    }

    // The listener lives until `context` is destroyed or the connection is broken.
    QMetaObject::Connection listen(QObject *context, Listener listener) const
    {
        return QObject::connect(m_notifier.get(), &StateNotifier::changed, context,
                                [this, listener = std::move(listener)] { listener(m_previous, m_value); });
    }

    [[nodiscard]] StateNotifier *notifier() const { return m_notifier.get(); }

private:
    T m_value;
    T m_previous;
    std::unique_ptr<StateNotifier> m_notifier = std::make_unique<StateNotifier>();
};

} // namespace core
