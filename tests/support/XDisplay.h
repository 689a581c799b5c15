#pragma once

// Window tests on an X server (Xvfb). Include this after GoogleTest (Xlib defines macros such
// as None that its headers use as names) and before any JUCE header: it asks the
// framework for its X11 declarations (its window system and its dynamically loaded Xlib entry
// points), which the test binaries need to survive the errors a bare X server raises; they do
// not link libX11 themselves.

#if defined (JUCE_GUI_BASICS_H_INCLUDED) && ! JUCE_GUI_BASICS_INCLUDE_XHEADERS
 #error "Include support/XDisplay.h before the JUCE headers"
#endif

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace nimbtest
{
// Outside a standalone app the framework leaves Xlib's default error handler in place, which
// ends the process on the first error; without a window manager the server rejects some of
// the window properties the framework sets. This handler logs and ignores errors while the
// test's windows exist and puts the previous one back, after draining the connection.
class ScopedXErrorHandler
{
public:
    ScopedXErrorHandler()
    {
        if (std::getenv ("DISPLAY") == nullptr || ! juce::X11Symbols::getInstance()->loadAllSymbols())
            return;

        display = juce::XWindowSystem::getInstance()->getDisplay();

        if (display == nullptr)
            return;

        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (&handleError);
        installed = true;
    }

    ~ScopedXErrorHandler()
    {
        if (! installed)
            return;

        juce::X11Symbols::getInstance()->xSync (display, False);
        juce::X11Symbols::getInstance()->xSetErrorHandler (previous);
    }

    // Null when there is no X server to talk to.
    ::Display* getDisplay() const noexcept { return installed ? display : nullptr; }

    ScopedXErrorHandler (const ScopedXErrorHandler&) = delete;
    ScopedXErrorHandler& operator= (const ScopedXErrorHandler&) = delete;

private:
    static int handleError (::Display*, XErrorEvent* event)
    {
        std::fprintf (stderr, "[X11] ignored error %d (request %d.%d)\n",
                      (int) event->error_code, (int) event->request_code, (int) event->minor_code);
        return 0;
    }

    XErrorHandler previous = nullptr;
    ::Display* display = nullptr;
    bool installed = false;
};
// The colour the X server shows at a point of a component's desktop window: what was really
// drawn there, by the software renderer or by OpenGL. Transparent black when it cannot be read.
inline juce::Colour pixelOnScreen (juce::Component& window, int x, int y)
{
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return {};

    auto* x11 = juce::X11Symbols::getInstance();
    x11->xSync (display, False);
    auto* image = x11->xGetImage (display, (::Window) peer->getNativeHandle(), x, y, 1, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    const auto pixel = (juce::uint32) image->f.get_pixel (image, 0, 0);
    x11->xDestroyImage (image);
    return juce::Colour (0xff000000 | (pixel & 0xffffff));
}

// Puts a component's desktop window above every other window on the server. The framework's
// toFront only asks a window manager, and Xvfb has none; tests sharing a display would
// otherwise cover each other's windows.
inline void raiseWindow (juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return;

    juce::X11Symbols::getInstance()->xMapRaised (display, (::Window) peer->getNativeHandle());
    juce::X11Symbols::getInstance()->xSync (display, False);
}

// The server's answer to whether it speaks GLX at all.
inline bool serverHasGlx (::Display* display)
{
    int opcode = 0, event = 0, error = 0;
    return display != nullptr && juce::X11Symbols::getInstance()->xQueryExtension (display, "GLX", &opcode, &event, &error);
}
} // namespace nimbtest

// Xlib's None would break later framework headers (juce_dsp) that use the word as a name.
#undef None
