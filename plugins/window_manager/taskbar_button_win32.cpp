/*
 * Adds or removes one window's taskbar button through a shell COM object that is created for the
 * single call and released again.
 */
#include "taskbar_button_win32.h"

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shobjidl.h>

namespace plugins::win32 {

bool setTaskbarButton(void *windowHandle, bool present)
{
    ITaskbarList *taskbar = nullptr;
    // COM must already be initialised on the calling thread, otherwise creation fails here.
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                reinterpret_cast<void **>(&taskbar)))) {
        return false;
    }
    bool done = false;
    // The list accepts AddTab and DeleteTab only after HrInit has succeeded.
    if (SUCCEEDED(taskbar->HrInit())) {
        HWND window = static_cast<HWND>(windowHandle);
        done = SUCCEEDED(present ? taskbar->AddTab(window) : taskbar->DeleteTab(window));
    }
    taskbar->Release();
    return done;
}

} // namespace plugins::win32

#endif
