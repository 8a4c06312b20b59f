/*
 * Turns a raw error text into a notice that is ready to show. The text is cleaned, sorted into a
 * kind by keywords, and the kind then selects a fixed title, icon and accent. The functions keep
 * no state between calls apart from one compiled pattern.
 */
#include "app/ui/error_notice_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace ui {

namespace {

// The match is case-sensitive, so the text must already be lower case and the phrases must be
// written that way.
bool containsAny(const QString &text, std::initializer_list<const char *> phrases)
{
    return std::any_of(phrases.begin(), phrases.end(),
                       [&text](const char *phrase) { return text.contains(QLatin1String(phrase)); });
}

struct KindLook {
    const char *title;
    const char *iconName;
    IconStyle iconStyle;
    NoticeAccent accent;
};

// The switch has no default, so a compiler that checks enum switches can point out a new kind
// without a look. Error leaves the switch and shares the final return with values outside the
// enumeration.
KindLook lookOf(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::PleaseWait:
        return {"Please Wait", "hourglass_top", IconStyle::Rounded, NoticeAccent::WarningAmber};
    case NoticeKind::UpdateRequired:
        return {"Update Required", "system_update_alt", IconStyle::Rounded, NoticeAccent::WarningAmber};
    case NoticeKind::SignedOut:
        return {"Signed Out", "logout", IconStyle::Rounded, NoticeAccent::ErrorRed};
    case NoticeKind::AccessDenied:
        return {"Access Denied", "block", IconStyle::Rounded, NoticeAccent::ErrorRed};
    case NoticeKind::ServerUnavailable:
        return {"Server Unavailable", "dns", IconStyle::Outlined, NoticeAccent::WarningOrange};
    case NoticeKind::ConnectionProblem:
        return {"Connection Problem", "wifi_off", IconStyle::Rounded, NoticeAccent::ErrorRed};
    case NoticeKind::Error:
        break;
    }
    return {"Error", "error_outline", IconStyle::Rounded, NoticeAccent::ErrorRed};
}

} // namespace

QString cleanErrorText(const QString &errorText)
{
    // The anchor limits the removal to one prefix at the very start: "Exception: Timed out"
    // becomes "Timed out", while the same word later in the text stays.
    static const QRegularExpression leadingException(QStringLiteral("^Exception:\\s*"));
    QString text = errorText;
    return text.remove(leadingException).trimmed();
}

// The order of the tests is part of the result, because a text can match several kinds. "Server
// unreachable, connection lost" is ServerUnavailable, as that test comes before the one for
// "connection"; moving a test can change the notice users see.
NoticeKind classifyErrorText(const QString &cleanedText)
{
    const QString text = cleanedText.toLower();
    if (text.contains(QLatin1String("too many requests"))) {
        return NoticeKind::PleaseWait;
    }
    if (containsAny(text, {"no longer supported", "version_not_supported", "version is not recognized",
                           "update to the latest version", "update the app"})) {
        return NoticeKind::UpdateRequired;
    }
    if (containsAny(text, {"session", "revoked"})) {
        return NoticeKind::SignedOut;
    }
    if (containsAny(text, {"banned", "blocked", "not verified"})) {
        return NoticeKind::AccessDenied;
    }
    // The phrases here are too general alone, so "server" must appear as well: "Feature not
    // available" falls through to Error, and "Server connection timed out" goes on to
    // ConnectionProblem.
    if (text.contains(QLatin1String("server"))
        && containsAny(text, {"not available", "another server", "unreachable", "no server"})) {
        return NoticeKind::ServerUnavailable;
    }
    if (containsAny(text, {"timed out", "could not reach", "connection"})) {
        return NoticeKind::ConnectionProblem;
    }
    return NoticeKind::Error;
}

std::optional<ErrorNotice> errorNoticeFor(const QString &errorText)
{
    const QString cleaned = cleanErrorText(errorText);
    // A text that held only the prefix or blanks ends here, so callers must handle having no
    // notice.
    if (cleaned.isEmpty()) {
        return std::nullopt;
    }
    const NoticeKind kind = classifyErrorText(cleaned);
    const KindLook look = lookOf(kind);
    return ErrorNotice{
        .kind = kind,
        .title = QLatin1String(look.title),
        .iconName = QLatin1String(look.iconName),
        .iconStyle = look.iconStyle,
        .accent = look.accent,
        .message = cleaned,
    };
}

} // namespace ui
