#pragma once

#include <QString>

#include <stdexcept>

namespace backend {

// The plain failure of a backend operation. It carries the text meant for the user; its text
// form (what()) is "Exception: " followed by that text, and screens drop the prefix again.
class ApiMessageError : public std::runtime_error {
public:
    explicit ApiMessageError(const QString &message);

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] QString toString() const;

private:
    QString m_message;
};

} // namespace backend
