/*
 * Sends a request as bytes over a local socket and blocks until the reply with the same id
 * arrives; open must succeed before ask.
 */
#include "cli/client_link.h"

#include <QDeadlineTimer>

namespace cli {

ClientLink::ClientLink(QString address) : m_address(std::move(address)) {}

bool ClientLink::open(std::chrono::milliseconds wait)
{
    m_socket.connectToServer(m_address);
    return m_socket.waitForConnected(int(wait.count()));
}

std::optional<control::Reply> ClientLink::ask(const control::Request &request, std::chrono::milliseconds wait)
{
    m_socket.write(control::encodeRequest(request));
    // One deadline covers the write and the reads, so unrelated lines cannot prolong the wait.
    const QDeadlineTimer deadline(wait);
    if (!m_socket.waitForBytesWritten(int(deadline.remainingTime()))) {
        return std::nullopt;
    }
    while (!deadline.hasExpired()) {
        // Buffered lines are used up first, because waitForReadyRead waits for new data.
        while (m_socket.canReadLine()) {
            const std::optional<control::Reply> reply = control::decodeReply(m_socket.readLine());
            if (reply && reply->id == request.id) {
                return reply;
            }
        }
        if (!m_socket.waitForReadyRead(int(deadline.remainingTime()))) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace cli
