/*
 * Supplies the fixed consent statements as an ordered list, built anew on each call with nothing
 * kept between calls. Callers can vary only the gap inside the last statement; the rest of the
 * wording is the same for all of them.
 */
#include "app/settings/consent_terms.h"

namespace settings {

QStringList consentTerms(QLatin1StringView separator)
{
    // Only the last statement goes through arg(): two spaces give "management,  User Name", one
    // gives "management, User Name", and an empty separator would run the words together. The
    // others are returned as they stand, so a percent sign in them would need no care.
    return {
        QStringLiteral("By using Zembrel VPN, you agree not to engage in any illegal activities."),
        QStringLiteral("Zembrel VPN follows a strict No-Log Policy. We do not track, store, or share your browsing "
                       "history, personal data, or online activities."),
        QStringLiteral("Zembrel VPN collects limited non-personal data (such as device type, app version, and "
                       "connection timestamps) to improve performance, ensure stability, and enhance user "
                       "experience."),
        QStringLiteral("No personal or sensitive data is collected or shared. All data collected is anonymized and "
                       "used only for app functionality improvements."),
        QStringLiteral("By continuing, you consent to the collection and use of this non-personal information as "
                       "described."),
        QStringLiteral("You must be of legal age to use VPN services, as per the laws of your country."),
        QStringLiteral("Zembrel is provided \"as-is\" without warranties, and we are not liable for any damages "
                       "arising from the use of the service."),
        QStringLiteral("Zembrel may suspend or terminate access for any misuse or violation of these terms."),
        QStringLiteral("By proceeding, you consent to the use of your Email ID \u2013 account & subscription "
                       "management,%1User Name - display as profile name, and Subscription Plan - managing "
                       "membership.")
            .arg(separator),
    };
}

} // namespace settings
