#pragma once

#include <juce_core/juce_core.h>

#include <array>

// What the editor needs to know about the machine's OpenGL before and after it attaches a
// context: whether the display can give it one at all, and whether the driver it got is a
// software rasteriser that would be slower than the framework's own renderer.
namespace nimbgl
{
// Lower case; searched for in this order in the lower-cased "vendor renderer" text.
inline constexpr std::array<const char*, 10> softwareRendererWords {
    "virtualbox", "chromium", "humper", "oracle corporation", "gdi generic",
    "microsoft basic render driver", "software rasterizer", "llvmpipe", "softpipe", "swiftshader"
};

// The index of the first word of softwareRendererWords found in the description (case
// ignored), or -1 when it names none of them.
int findSoftwareRendererWord (const juce::String& description);

// Message thread. False where an attached context could never be made: on X11, a server
// without the GLX extension or without a frame-buffer configuration of the framework's default
// pixel format (the framework would then dereference a null configuration on its render
// thread). True on every other platform.
bool displayOffersOpenGL();
} // namespace nimbgl
