/*
 * Wraps the Win32 calls the runner needs around its Qt code: console output, UTF-8 arguments, COM
 * and the title bar colour. The first two are plain functions, while ComApartment and
 * TitleBarTheme tie their effect to an object's lifetime. A TitleBarTheme hooks the window
 * procedure with its own address as data, so it must stay in place until its destructor removes
 * the hook.
 */
#include "windows_host.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <dwmapi.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace windows_host {

namespace {

constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr UINT_PTR kTitleBarSubclassId = 1;
const wchar_t *const kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t *const kAppsUseLightThemeValue = L"AppsUseLightTheme";

void reopenOnConsole(FILE *stream, const char *mode)
{
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", mode, stream) != 0) {
        _dup2(_fileno(stdout), _fileno(stream));
    }
}

// Asks for the size first, then converts. The length of -1 makes both calls count the terminating
// NUL: "abc" needs 4 bytes and is cut to 3, and an empty argument needs 1 and becomes 0. An
// unpaired surrogate fails the call instead of turning into a replacement character.
std::string toUtf8(const wchar_t *wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8.data(), length, nullptr, nullptr) <= 0) {
        return {};
    }
    utf8.resize(static_cast<size_t>(length) - 1); // drop the terminating NUL
    return utf8;
}

void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = GetModuleHandleW(L"User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    // Looked up at run time, so the program still starts on a Windows version whose User32 lacks
    // the function.
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) {
        enable(window);
    }
}

// The message is passed on even after it was handled, so that Qt's own window procedure still sees
// it.
LRESULT CALLBACK titleBarSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        reinterpret_cast<const TitleBarTheme *>(data)->apply();
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

void attachConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        if (AllocConsole()) {
            reopenOnConsole(stdout, "w");
            reopenOnConsole(stderr, "w");
            std::ios::sync_with_stdio();
        }
    }
}

std::vector<std::string> commandLineArgumentsAsUtf8()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(toUtf8(wide[i]));
    }
    // The array and its strings are one block, freed by a single call once every argument has been
    // copied.
    LocalFree(wide);
    return arguments;
}

// A success code also covers COM already being initialised in this mode, and that too needs its
// CoUninitialize. A failed call must not be balanced, hence the flag.
ComApartment::ComApartment() : m_initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment()
{
    if (m_initialized) {
        CoUninitialize();
    }
}

TitleBarTheme::TitleBarTheme(void *windowHandle) : m_window(windowHandle)
{
    HWND window = static_cast<HWND>(m_window);
    // Qt runs per-monitor DPI aware, where Windows already scales the title bar; the call
    // matters only on systems that would otherwise leave it unscaled.
    enableNonClientDpiScaling(window);
    SetWindowSubclass(window, titleBarSubclass, kTitleBarSubclassId, reinterpret_cast<DWORD_PTR>(this));
    // The hook reacts only to later changes, so the current preference is applied once here.
    apply();
}

TitleBarTheme::~TitleBarTheme()
{
    RemoveWindowSubclass(static_cast<HWND>(m_window), titleBarSubclass, kTitleBarSubclassId);
}

void TitleBarTheme::apply() const
{
    DWORD lightTheme = 1;
    DWORD size = sizeof(lightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                     &lightTheme, &size)
        != ERROR_SUCCESS) {
        return; // unknown preference: leave the title bar as it is
    }
    // A stored 0 means dark and gives TRUE; any other value, such as 1, gives FALSE.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(m_window), kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

} // namespace windows_host
