#pragma once

// The Windows half of the taskbar switch, kept free of Qt so it reads (and compile-checks)
// as plain Win32.
namespace plugins::win32 {

// Adds the window's taskbar button or removes it, through the shell's taskbar list.
// Returns false when the taskbar list cannot be reached.
bool setTaskbarButton(void *windowHandle, bool present);

} // namespace plugins::win32
