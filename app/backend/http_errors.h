#pragma once

#include <QString>

#include <stdexcept>

namespace backend {

// The request never got a complete answer: no connection, a refused connection, a failed name
// lookup, a connection dropped while the body was arriving. A call that runs out of its time
// limit fails with engine::TimeoutError instead.
class HttpTransportError : public std::runtime_error {
public:
    explicit HttpTransportError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace backend
