#pragma once

#include <QString>

namespace settings {

// The client's entry in the desktop session's list of programs started at login: an XDG
// autostart file on Linux, a value under the user's Run key on Windows. The entry starts
// the client with kStartInTrayArgument.
class AutostartEntry final {
public:
    // `location` is the autostart folder (Linux) or the Run key (Windows).
    AutostartEntry(QString location, QString executable);

    // The current user's entry for this very executable.
    [[nodiscard]] static AutostartEntry forCurrentUser();

    [[nodiscard]] bool isInstalled() const;
    // Writes (or rewrites) the entry; throws std::runtime_error saying why it could not.
    void install() const;
    // Removes the entry if there is one; throws std::runtime_error saying why it could not.
    void remove() const;

    // The autostart file (Linux) or the Run value's name (Windows).
    [[nodiscard]] QString entryName() const;
    // The desktop entry text written on Linux.
    [[nodiscard]] QString desktopEntryText() const;

private:
    QString m_location;
    QString m_executable;
};

// Tells the client it was started at login: it may stay in the tray while a connection comes.
inline constexpr const char *kStartInTrayArgument = "--start-in-tray";

} // namespace settings
