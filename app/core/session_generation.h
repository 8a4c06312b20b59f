#pragma once

#include <QObject>
#include <QPointer>

namespace core {

// Counts the sign-outs of this run. Work done for the signed-in user (the profile refresh, the
// splash user fetch) takes a ticket when it starts and writes only while that ticket is current,
// so nothing started before a sign-out writes after it, whoever signs in next. Lives as long as
// the process; a sign-out never discards it.
class SessionGeneration final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionGeneration)
public:
    SessionGeneration() = default;

    [[nodiscard]] quint64 value() const { return m_value; }
    // A sign-out begins: every ticket taken so far stops being current.
    void advance() { ++m_value; }

private:
    quint64 m_value = 0;
};

// The generation as it was when a piece of work started.
class SessionTicket final {
public:
    // Never current: work without a session writes nothing.
    SessionTicket() = default;
    explicit SessionTicket(const SessionGeneration &generation) : m_generation(&generation), m_value(generation.value())
    {
    }

    // No sign-out has begun since the ticket was taken.
    [[nodiscard]] bool isCurrent() const { return m_generation && m_generation->value() == m_value; }

private:
    QPointer<const SessionGeneration> m_generation;
    quint64 m_value = 0;
};

} // namespace core
