#pragma once

class QWindow;

namespace plugins {

// Puts a top-level window into the taskbar or takes it out, with the platform's own means:
// the taskbar list on Windows, the EWMH skip-taskbar state on X11. Elsewhere (offscreen,
// Wayland) there is no such switch and the call changes nothing on screen.
void setTaskbarPresence(QWindow &window, bool inTaskbar);

} // namespace plugins
