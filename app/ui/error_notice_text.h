#pragma once

#include "app/ui/notice_accent.h"

#include <QString>

#include <optional>

namespace ui {

// What kind of trouble an error text describes; decides the notice's title, icon and accent.
enum class NoticeKind {
    PleaseWait,
    UpdateRequired,
    SignedOut,
    AccessDenied,
    ServerUnavailable,
    ConnectionProblem,
    Error,
};

// The two Material icon fonts the app bundles.
enum class IconStyle { Rounded, Outlined };

// Everything a notice shows for an error text; the screens only render it.
struct ErrorNotice {
    NoticeKind kind = NoticeKind::Error;
    QString title;
    QString iconName; // Material icon ligature, e.g. "wifi_off"
    IconStyle iconStyle = IconStyle::Rounded;
    NoticeAccent accent = NoticeAccent::ErrorRed;
    QString message; // the cleaned text, letter case unchanged

    friend bool operator==(const ErrorNotice &, const ErrorNotice &) = default;
};

// Drops a leading "Exception:" with the blanks after it, then trims.
[[nodiscard]] QString cleanErrorText(const QString &errorText);

// The kind of a cleaned text, by keywords; the first matching kind wins.
[[nodiscard]] NoticeKind classifyErrorText(const QString &cleanedText);

// The notice for an error text, or none when nothing is left after cleaning.
[[nodiscard]] std::optional<ErrorNotice> errorNoticeFor(const QString &errorText);

} // namespace ui
