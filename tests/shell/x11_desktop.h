#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace desktoptest {

// Re-runs this program under `xvfb-run -a` (its own X server on a free display, never the
// user's) on the xcb platform and without the user's session bus, unless it already runs so.
// Returns only inside the re-run; a failure to start xvfb-run ends the program.
void reexecUnderXvfb(int argc, char **argv);

// A stand-in for a desktop panel's tray: owns the X system-tray selection, so Qt finds a
// tray and shows icons (that nothing draws). Released when destroyed.
class FakeSystemTray final {
public:
    FakeSystemTray();
    ~FakeSystemTray();
    FakeSystemTray(const FakeSystemTray &) = delete;
    FakeSystemTray &operator=(const FakeSystemTray &) = delete;

    [[nodiscard]] bool isRunning() const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

// What the X server says about a window (its own connection, not Qt's).
struct X11WindowFacts {
    bool mapped = false;
    QStringList netWmStates; // atom names in _NET_WM_STATE
};
[[nodiscard]] X11WindowFacts x11WindowFacts(std::uintptr_t windowId);

} // namespace desktoptest
