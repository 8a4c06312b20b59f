#pragma once

#include "app/backend/error_notice_text.h"
#include "app/backend/notice_accent.h"

#include <QString>

#include <chrono>

namespace shell {

// A floating notice: a badge with a Material icon in the accent colour, a bold title over the
// message, and a close button.
struct Notice {
    QString iconName; // Material icon ligature, e.g. "wifi_off"
    backend::IconStyle iconStyle = backend::IconStyle::Rounded;
    QString title;
    QString message;
    backend::NoticeAccent accent = backend::NoticeAccent::ErrorRed;

    friend bool operator==(const Notice &, const Notice &) = default;
};

// A short text in the message bar at the bottom of the window.
struct BarMessage {
    QString text;
    bool isError = false; // drawn in the error colour

    friend bool operator==(const BarMessage &, const BarMessage &) = default;
};

// How long each stays on screen; tests shorten them.
struct NoticeTimings {
    std::chrono::milliseconds notice{3000};
    std::chrono::milliseconds message{4000};
};

} // namespace shell
