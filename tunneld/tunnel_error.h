#pragma once

#include <QString>

#include <stdexcept>

namespace tunneld {

// A step of bringing a tunnel up or down that failed, in a sentence a user can read. Its text
// goes back to the client unchanged, so it never carries a key.
class TunnelError : public std::runtime_error {
public:
    explicit TunnelError(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
};

} // namespace tunneld
