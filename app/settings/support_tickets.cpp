/*
 * Fetches the user's support tickets and turns the JSON answer into typed values, refusing
 * anything of the wrong shape. The small readers at the top throw on the first bad field,
 * parseSupportTicket() builds a ticket from them, and runFetch() catches what they throw. The list
 * is built in a local variable and published in one go, so listeners never see a half-read answer.
 */
#include "app/settings/support_tickets.h"

#include "app/backend/backend_api.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_client.h"
#include "app/backend/json_answer.h"
#include "app/core/log_sink.h"
#include "app/core/secret_redaction.h"
#include "app/core/state_graph.h"
#include "app/storage/secure_storage_service.h"

#include <QJsonArray>

#include <cmath>
#include <stdexcept>

namespace settings {

namespace {

// Marked noreturn so that the readers below can carry on after the call as if the check had
// passed.
[[noreturn]] void wrongShape(const char *key)
{
    throw std::runtime_error(std::string("ticket field \"") + key + "\" is missing or of the wrong type");
}

QJsonValue required(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An absent key reads as undefined, which is a different value from an explicit null; both are
    // refused.
    if (value.isUndefined() || value.isNull()) {
        wrongShape(key);
    }
    return value;
}

qint64 integer(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15) {
        wrongShape(key);
    }
    return qint64(number);
}

QString text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString()) {
        wrongShape(key);
    }
    return value.toString();
}

QJsonArray list(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    if (!value.isArray()) {
        wrongShape(key);
    }
    return value.toArray();
}

// The value may be an array element without a key of its own, so the error names the array: a text
// inside "messages" is reported as "messages".
QJsonObject object(const QJsonValue &value, const char *what)
{
    if (!value.isObject()) {
        wrongShape(what);
    }
    return value.toObject();
}

TicketMessage parseMessage(const QJsonValue &value)
{
    const QJsonObject json = object(value, "messages");
    // Braced initializers run in the order written, so with both "id" and "message" wrong the
    // error names "id".
    TicketMessage message{
        .id = integer(json, "id"),
        .userId = integer(json, "user_id"),
        .isAdmin = integer(json, "is_admin"),
        .message = text(json, "message"),
        .createdAt = text(json, "created_at"),
        .attachments = {},
    };
    for (const QJsonValue &attachment : list(json, "attachments")) {
        message.attachments.append(object(attachment, "attachments"));
    }
    return message;
}

QString describe(const QList<SupportTicket> &tickets)
{
    QStringList parts;
    for (const SupportTicket &ticket : tickets) {
        parts.append(QStringLiteral("SupportTicket(id: %1, subject: %2, status: %3, priority: %4, messages: %5)")
                         .arg(ticket.id)
                         .arg(ticket.subject, ticket.status, ticket.priority)
                         .arg(ticket.messages.size()));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

SupportTicket parseSupportTicket(const QJsonValue &value)
{
    const QJsonObject json = object(value, "tickets");
    SupportTicket ticket{
        .id = integer(json, "id"),
        .subject = text(json, "subject"),
        .status = text(json, "status"),
        .priority = text(json, "priority"),
        .createdAt = text(json, "created_at"),
        .messages = {},
    };
    // An empty array is accepted, but a missing one is not; one bad message makes the whole ticket
    // fail.
    for (const QJsonValue &message : list(json, "messages")) {
        ticket.messages.append(parseMessage(message));
    }
    return ticket;
}

SupportTickets::SupportTickets(core::StateGraph &graph)
    : SupportTickets([secure = storage::SecureStorageService(graph)] { return secure.getAccessToken(); },
                     graph.config())
{
}

SupportTickets::SupportTickets(TokenReader readAccessToken, core::AppConfig config, QObject *parent)
    : QObject(parent), m_readAccessToken(std::move(readAccessToken)), m_config(std::move(config))
{
}

// Emits without comparing, so listeners are also told when the new list equals the old one.
void SupportTickets::publish(QList<SupportTicket> tickets)
{
    m_tickets = std::move(tickets);
    emit ticketsChanged();
}

QCoro::Task<> SupportTickets::fetchTickets() { return runFetch(QPointer<SupportTickets>(this)); }

QCoro::Task<> SupportTickets::runFetch(QPointer<SupportTickets> self)
{
    QList<SupportTicket> tickets;
    try {
        // Taken before the first suspension, because self may be null after it.
        const core::AppConfig config = self->m_config;
        QCoro::Task<std::optional<QString>> reading = self->m_readAccessToken();
        // A missing token becomes an empty string and the request is still sent; the answer's
        // status then decides.
        const QString token = (co_await std::move(reading)).value_or(QString());
        QCoro::Task<backend::HttpResponse> sending = backend::http::fetch(
            backend::endpointRequest(config, backend::endpoints::kTickets, backend::authHeaders(config, token)));
        const backend::HttpResponse response = co_await std::move(sending);
        // Comes before the status test so that a refused version leaves by exception and is logged
        // as an error, not as a plain failed status.
        backend::throwIfUnsupportedVersion(response.statusCode, backend::bodyTextOrEmpty(response));
        if (response.statusCode == 200) {
            const QJsonObject answer = backend::asJsonObject(backend::decodeJsonBody(response));
            // A "tickets" key that is absent or not an array gives an empty array here, so the
            // load counts as a success with 0 tickets. The strict checks begin with the elements:
            // if the second of three is malformed, none of the three is published.
            for (const QJsonValue &element : answer.value(QLatin1String("tickets")).toArray()) {
                tickets.append(parseSupportTicket(element));
            }
            if (self) {
                self->publish(tickets);
            }
            logSink(QStringLiteral("Updated tickets provider state successfully with %1 tickets").arg(tickets.size()));
            logSink(QStringLiteral("Parsed tickets: ") + describe(tickets));
            // Returns here because the code after the try block would replace the new list with an
            // empty one.
            co_return;
        }
        logSink(QStringLiteral("Failed to get tickets: %1").arg(response.statusCode));
    } catch (const std::exception &error) {
        logSink(QStringLiteral("Error getting tickets: ") + core::loggableErrorText(error));
    }
    // Reached after a status other than 200 or a caught exception; tickets from an earlier load
    // are cleared too.
    if (self) {
        self->publish({});
    }
}

} // namespace settings
