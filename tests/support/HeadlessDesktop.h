#pragma once

// Window tests under a bare X server (xvfb-run, no window manager): the framework looks up the
// window manager's atoms only if they already exist and then uses them unchecked, so the first
// top-level window that shows (a DocumentWindow, a warning box) dies with BadAtom. Interning the
// atoms before the framework opens its display avoids that.

#include <cstdlib>
#include <dlfcn.h>

namespace nimbtest
{
// Interns the atoms at construction and keeps its connection open until destroyed: a server
// whose last client leaves resets and forgets its atoms. Make one first thing in main, so it is
// closed last (a connection never closed is a leak to AddressSanitizer).
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr || (display = openDisplay (nullptr)) == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
    }

    ~WindowManagerAtoms()
    {
        using CloseDisplay = int (*) (void*);

        if (display != nullptr)
            if (const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay")))
                closeDisplay (display);

        if (x11 != nullptr)
            dlclose (x11);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    void* x11 = nullptr;
    void* display = nullptr;
};
} // namespace nimbtest
