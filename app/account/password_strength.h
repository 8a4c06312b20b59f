#pragma once

#include <QColor>
#include <QString>

namespace account {

// What the sign-up screen's meter shows for a password. The strength only informs the user;
// it never blocks a sign-up.
struct PasswordStrength {
    QString label;       // "" while the password is empty (the meter is hidden then)
    double fraction = 0; // how far the bar is filled, 0 to 1
    QColor color{Qt::transparent};

    friend bool operator==(const PasswordStrength &, const PasswordStrength &) = default;
};

// By length in characters (code points, so an emoji counts once): none for 0, "Weak Password"
// up to 5, "Medium Password" up to 9, "Strong Password" from 10.
[[nodiscard]] PasswordStrength passwordStrength(const QString &password);

} // namespace account
