#include "app/profile/profile_display.h"

#include <cmath>

namespace profile {

namespace {

// A member of the user object as text, or nothing when it is absent or null. Whole numbers
// arrive from JSON as doubles and are written without a fraction.
std::optional<QString> memberText(const std::optional<QVariantMap> &userData, const char *key)
{
    if (!userData) {
        return std::nullopt;
    }
    const QVariant value = userData->value(QLatin1String(key));
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) {
            return QString::number(static_cast<qint64>(number));
        }
    }
    return value.toString();
}

} // namespace

QString displayName(const std::optional<QVariantMap> &userData)
{
    return memberText(userData, "name").value_or(QStringLiteral("Guest User"));
}

QString displayEmail(const std::optional<QVariantMap> &userData)
{
    return memberText(userData, "email").value_or(QStringLiteral("Not Available"));
}

QString memberId(const std::optional<QVariantMap> &userData)
{
    const std::optional<QString> id = memberText(userData, "id");
    if (!id) {
        return QStringLiteral("N/A");
    }
    return QStringLiteral("ZB") + id->rightJustified(6, QLatin1Char('0'));
}

QString avatarLetter(const QString &shownName)
{
    if (shownName.isEmpty()) {
        return QStringLiteral("?");
    }
    // The first character, not the first UTF-16 unit: a name may start outside the BMP.
    const bool surrogatePair = shownName.size() > 1 && shownName.at(0).isHighSurrogate();
    return shownName.left(surrogatePair ? 2 : 1).toUpper();
}

} // namespace profile
