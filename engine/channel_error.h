#pragma once

#include <QString>
#include <stdexcept>

namespace engine {

// The failure a channel operation answers with. Its text is what the facility said, in
// plain language, so callers can log it or match on it (a refused tunnel says "permission").
class ChannelError : public std::runtime_error {
public:
    explicit ChannelError(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
};

} // namespace engine
