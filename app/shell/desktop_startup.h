#pragma once

namespace shell {

class Application;

// Puts the desktop shell around the running application: the tray icon and its service, the
// link to the VPN controller and the shell itself, all owned by the application, and starts it.
void startDesktopShell(Application &application);

} // namespace shell
