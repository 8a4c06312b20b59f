#pragma once

// The Windows-only duties of the runner, kept free of Qt so they read as plain Win32.

#include <string>
#include <vector>

namespace windows_host {

// Attaches to the parent's console; without one, but under a debugger, opens a new console
// and points standard output and error at it.
void attachConsole();

// The command line split the way Windows splits it for C programs, without the program path,
// each argument converted from UTF-16 to UTF-8; one that cannot be converted becomes "".
[[nodiscard]] std::vector<std::string> commandLineArgumentsAsUtf8();

// COM for this thread in a single-threaded apartment, for the lifetime of the object.
class ComApartment final {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool m_initialized = false;
};

// Keeps the title bar of a window dark or light as the user's "apps use light theme" choice
// says, and follows it when the colourisation changes.
class TitleBarTheme final {
public:
    explicit TitleBarTheme(void *windowHandle);
    ~TitleBarTheme();
    TitleBarTheme(const TitleBarTheme &) = delete;
    TitleBarTheme &operator=(const TitleBarTheme &) = delete;

    void apply() const;

private:
    void *m_window;
};

} // namespace windows_host
