/*
 * Makes the random strings and the S256 challenge for a PKCE sign-in, with randomness from
 * libsodium and hashing from Qt.
 */
#include "app/account/pkce.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <stdexcept>

namespace account {

QString randomUrlSafeString(int length)
{
    if (sodium_init() < 0) {
        throw std::runtime_error("the secure random generator is unavailable");
    }
    // sizeof counts the terminating NUL as well, so 67 - 1 gives 66 and the NUL can't be drawn.
    constexpr auto alphabetSize = static_cast<uint32_t>(sizeof(kUrlSafeAlphabet) - 1);
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        text.append(QLatin1Char(kUrlSafeAlphabet[randombytes_uniform(alphabetSize)]));
    }
    return text;
}

QString codeChallengeS256(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    // A SHA-256 digest is 32 bytes, so the result has 43 characters once the single "=" is
    // dropped.
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace account
