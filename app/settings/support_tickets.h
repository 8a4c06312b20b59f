#pragma once

#include "app/core/app_config.h"
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace core {
class StateGraph;
}

namespace settings {

struct TicketMessage {
    qint64 id = 0;
    qint64 userId = 0;
    qint64 isAdmin = 0; // from staff when not 0
    QString message;
    QString createdAt;
    QList<QJsonObject> attachments; // kept as they come

    friend bool operator==(const TicketMessage &, const TicketMessage &) = default;
};

struct SupportTicket {
    qint64 id = 0;
    QString subject;
    QString status;
    QString priority;
    QString createdAt;
    QList<TicketMessage> messages;

    friend bool operator==(const SupportTicket &, const SupportTicket &) = default;
};

// One ticket from its JSON object. Every key is required with exactly its JSON type (integers
// are whole numbers, never true or a text; null is never accepted); throws std::runtime_error
// naming the first key that is not.
[[nodiscard]] SupportTicket parseSupportTicket(const QJsonValue &value);

// The user's support tickets, loaded once for a signed-in user at start-up and replaced as a
// whole by each load. No screen shows them yet. A per-user container.
class SupportTickets final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SupportTickets)
public:
    using TokenReader = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit SupportTickets(core::StateGraph &graph);
    // `config` says where the backend is.
    SupportTickets(TokenReader readAccessToken, core::AppConfig config, QObject *parent = nullptr);

    [[nodiscard]] const QList<SupportTicket> &tickets() const { return m_tickets; }

    // GET "/api/tickets" (8-second limit). Any failure (status, shape, network, refused version)
    // is logged and leaves an empty list. Never throws.
    QCoro::Task<> fetchTickets();

signals:
    void ticketsChanged();

private:
    static QCoro::Task<> runFetch(QPointer<SupportTickets> self);
    void publish(QList<SupportTicket> tickets);

    TokenReader m_readAccessToken;
    core::AppConfig m_config;
    QList<SupportTicket> m_tickets;
};

} // namespace settings
