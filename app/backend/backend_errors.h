#pragma once

#include <QString>
#include <exception>
#include <optional>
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

// The backend refuses this app version. Backend operations throw it unchanged through every
// layer, so the forced-update path sees the backend's own message and download address.
class UnsupportedVersionError : public std::runtime_error {
public:
    explicit UnsupportedVersionError(QString message, std::optional<QString> latestVersion = {},
                                     std::optional<QString> downloadUrl = {});

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const std::optional<QString> &latestVersion() const { return m_latestVersion; }
    [[nodiscard]] const std::optional<QString> &downloadUrl() const { return m_downloadUrl; }

    [[nodiscard]] static QString defaultMessage();

private:
    QString m_message;
    std::optional<QString> m_latestVersion;
    std::optional<QString> m_downloadUrl;
};

// The refusal in an answer, if it is one: any 426, or another status whose "error" is
// "version_not_supported" or whose body mentions it anywhere.
[[nodiscard]] std::optional<UnsupportedVersionError> parseUnsupportedVersion(int status, const QString &body);

// Throws what parseUnsupportedVersion finds. Call it on every answer before looking at its status.
void throwIfUnsupportedVersion(int status, const QString &body);

// Whether a failure means the backend refuses this version, by type or by its wording.
[[nodiscard]] bool isVersionError(const std::exception &error);
[[nodiscard]] bool isVersionError(const std::exception_ptr &error);

// The text shown when the backend rejected the session: the backend's own "message" when it
// says the token was revoked, otherwise the plain expiry text.
[[nodiscard]] QString sessionEndMessage(const QString &body);

} // namespace backend
