// The framework's X11 declarations give the display it talks to and its Xlib entry points.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/OpenGLSupport.h"

#include <juce_opengl/juce_opengl.h>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
#endif

namespace nimbgl
{
int findSoftwareRendererWord (const juce::String& description)
{
    const auto lowered = description.toLowerCase();

    for (size_t i = 0; i < softwareRendererWords.size(); ++i)
        if (lowered.contains (softwareRendererWords[i]))
            return (int) i;

    return -1;
}

bool displayOffersOpenGL()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* x11 = juce::X11Symbols::getInstance();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock xLock;

    // Asking the server first keeps GLX calls away from a server that does not speak it.
    int majorOpcode = 0, firstEvent = 0, firstError = 0;

    if (! x11->xQueryExtension (display, "GLX", &majorOpcode, &firstEvent, &firstError))
        return false;

    // The framework's default pixel format, without its optional multisampling attributes:
    // the last configuration it would try before giving up.
    const juce::OpenGLPixelFormat format;
    const int attributes[] = {
        GLX_RENDER_TYPE,      GLX_RGBA_BIT,
        GLX_DOUBLEBUFFER,     True,
        GLX_RED_SIZE,         format.redBits,
        GLX_GREEN_SIZE,       format.greenBits,
        GLX_BLUE_SIZE,        format.blueBits,
        GLX_ALPHA_SIZE,       format.alphaBits,
        GLX_DEPTH_SIZE,       format.depthBufferBits,
        GLX_STENCIL_SIZE,     format.stencilBufferBits,
        GLX_ACCUM_RED_SIZE,   format.accumulationBufferRedBits,
        GLX_ACCUM_GREEN_SIZE, format.accumulationBufferGreenBits,
        GLX_ACCUM_BLUE_SIZE,  format.accumulationBufferBlueBits,
        GLX_ACCUM_ALPHA_SIZE, format.accumulationBufferAlphaBits,
        None
    };

    int numConfigs = 0;
    auto* configs = glXChooseFBConfig (display, x11->xDefaultScreen (display), attributes, &numConfigs);

    if (configs != nullptr)
        x11->xFree (configs);

    return configs != nullptr && numConfigs > 0;
   #else
    return true;
   #endif
}
} // namespace nimbgl
