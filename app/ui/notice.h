#pragma once

#include "app/ui/error_notice_text.h"
#include "app/ui/notice_accent.h"

#include <QString>

#include <chrono>

namespace ui {

// A floating notice: a badge with a Material icon in the accent colour, a bold title over the
// message, and a close button.
struct Notice {
    QString iconName; // Material icon ligature, e.g. "wifi_off"
    ui::IconStyle iconStyle = ui::IconStyle::Rounded;
    QString title;
    QString message;
    ui::NoticeAccent accent = ui::NoticeAccent::ErrorRed;

    friend bool operator==(const Notice &, const Notice &) = default;
};

// A short text in the message bar at the bottom of the window.
struct BarMessage {
    QString text;
    bool isError = false;   // drawn in the error colour
    bool isSuccess = false; // drawn in green

    friend bool operator==(const BarMessage &, const BarMessage &) = default;
};

// How long each stays on screen; tests shorten them.
struct NoticeTimings {
    std::chrono::milliseconds notice{3000};
    std::chrono::milliseconds message{4000};
};

} // namespace ui
