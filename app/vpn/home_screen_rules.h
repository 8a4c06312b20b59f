#pragma once

#include "app/servers/home_state.h"
#include "app/vpn/screen_connection.h"

#include <QString>

#include <chrono>
#include <optional>

// The home screen's texts and choices as pure functions of the VPN and catalogue states.
namespace vpn::home {

// The location holding the machine at `address`: dedicated locations first, then shared ones,
// the first with a machine whose domain or ip equals the address or whose non-empty domain or
// ip the address contains.
[[nodiscard]] std::optional<servers::Server> locationHoldingAddress(const servers::HomeState &home,
                                                                    const QString &address);

// The machine at `address` by the same search.
[[nodiscard]] std::optional<servers::VpsServer> machineAtAddress(const servers::HomeState &home,
                                                                 const QString &address);

// "Your IP: ..." under the badge; none when it is not shown (offline and not connected).
[[nodiscard]] std::optional<QString> ipLine(const ConnectionSnapshot &state, const servers::HomeState &home,
                                            bool hasInternet);

// HH:MM:SS with at least two digits of hours.
[[nodiscard]] QString elapsedText(std::chrono::milliseconds elapsed);

// What the location pill shows.
struct LocationPill {
    enum class Kind { Loading, Error, Fastest, Location, NoLocation };
    Kind kind = Kind::NoLocation;
    QString text;  // the error line, the location's name, "Fastest Location" or "Select Location"
    QString image; // the location's flag URL

    friend bool operator==(const LocationPill &, const LocationPill &) = default;
};
[[nodiscard]] LocationPill locationPill(const std::optional<ConnectionSnapshot> &state, const servers::HomeState &home);

// The page takes its compact sizes when the window, not the page, is narrower than this.
inline constexpr int kCompactWindowWidth = 380;
[[nodiscard]] constexpr bool isCompactWindow(int windowWidth)
{
    return windowWidth > 0 && windowWidth < kCompactWindowWidth;
}

// The status word with the connecting dots after it.
[[nodiscard]] QString statusLine(const QString &statusText, bool connecting, int dots);

// What a screen reader is told, without moving its focus, when the connection changes from
// `before` to `after`: "Connected", "Disconnected", "Connection lost. Reconnecting" or the
// failure with its message; none for any other change.
[[nodiscard]] std::optional<QString> announcementFor(const std::optional<ConnectionSnapshot> &before,
                                                     const std::optional<ConnectionSnapshot> &after);

} // namespace vpn::home
