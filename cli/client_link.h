#pragma once

#include "control/control_protocol.h"

#include <QLocalSocket>
#include <QString>

#include <chrono>
#include <optional>

namespace cli {

// One connection to the running client's control socket, used in blocking steps: the command
// line has nothing else to do while it waits for the answer.
class ClientLink final {
public:
    explicit ClientLink(QString address);

    // True when a client answers at the address.
    [[nodiscard]] bool open(std::chrono::milliseconds wait);
    // The client's answer to `request`; none when the connection broke or `wait` passed.
    [[nodiscard]] std::optional<control::Reply> ask(const control::Request &request, std::chrono::milliseconds wait);

private:
    QString m_address;
    QLocalSocket m_socket;
};

} // namespace cli
