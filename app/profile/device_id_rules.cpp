/*
 * Checks, repairs and creates install device ids. Sanitizing yields a valid id for any text but an
 * empty one, which stays empty.
 */
#include "app/profile/device_id_rules.h"

#include <QRegularExpression>

#include <sodium.h>

#include <array>

namespace profile {

namespace {
constexpr int kMaxLength = 64;
}

bool isValidDeviceId(const QString &id)
{
    // Anchored to the whole text: "$" would also match before a final line break.
    static const QRegularExpression kValid(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._@-]{1,64}")));
    return kValid.match(id).hasMatch();
}

QString sanitizeDeviceId(const QString &raw)
{
    static const QRegularExpression kOutside(QStringLiteral("[^a-zA-Z0-9._@-]"));
    QString sanitized = raw;
    // Each outside character gets its own dash, so "My PC#1" becomes "My-PC-1".
    sanitized.replace(kOutside, QStringLiteral("-"));
    return sanitized.left(kMaxLength);
}

bool isAdoptableLegacyId(const QString &id)
{
    constexpr auto kIgnoreCase = QRegularExpression::CaseInsensitiveOption;
    // The first four match by beginning, so "unknown-host" is refused. The last must match the
    // whole id: "device-123" is refused, "device-123a" is kept.
    static const std::array<QRegularExpression, 5> kPlaceholders = {
        QRegularExpression(QStringLiteral("^unknown"), kIgnoreCase),
        QRegularExpression(QStringLiteral("^error"), kIgnoreCase),
        QRegularExpression(QStringLiteral("^(ios_)?fallback"), kIgnoreCase),
        QRegularExpression(QStringLiteral("^default_device"), kIgnoreCase),
        QRegularExpression(QStringLiteral("^device-\\d+\\z")),
    };
    if (id.size() < 8) {
        return false;
    }
    for (const QRegularExpression &placeholder : kPlaceholders) {
        if (placeholder.match(id).hasMatch()) {
            return false;
        }
    }
    return true;
}

QString generateDeviceId()
{
    std::array<unsigned char, 16> bytes{};
    // A repeated call returns 1, so just a negative result is a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("the cryptography library could not start");
    }
    randombytes_buf(bytes.data(), bytes.size());
    // Sets the version digit to 4 and, in byte 8, the variant bits to binary 10: 0xAB becomes
    // 0x4B, and 0xFF becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size()).toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20));
}

} // namespace profile
