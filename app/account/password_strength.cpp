/*
 * Rates a password by its length alone, for display.
 */
#include "app/account/password_strength.h"

namespace account {

PasswordStrength passwordStrength(const QString &password)
{
    // Counted as code points: four emoji are 8 UTF-16 units but 4 here, so they rate weak, not
    // medium.
    const qsizetype length = password.toUcs4().size();
    if (length == 0) {
        return {};
    }
    if (length <= 5) {
        return {QStringLiteral("Weak Password"), 0.3, QColor(0xFF, 0x98, 0x00)};
    }
    if (length <= 9) {
        return {QStringLiteral("Medium Password"), 0.6, QColor(0xFF, 0xEB, 0x3B)};
    }
    return {QStringLiteral("Strong Password"), 1.0, QColor(0x41, 0xA4, 0x9A)};
}

} // namespace account
