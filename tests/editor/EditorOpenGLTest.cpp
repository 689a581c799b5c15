#include <gtest/gtest.h>

#include "support/XDisplay.h"

#include "editor/OpenGLSupport.h"

namespace
{
using nimbtest::ScopedXErrorHandler;

TEST (SoftwareRendererWords, FirstWordFoundInTheLowerCasedDescriptionDecides)
{
    struct Case
    {
        const char* description;
        int word;   // index into softwareRendererWords, -1 for none
    };

    const Case cases[] = {
        { "VirtualBox Graphics Adapter", 0 },
        { "Google Inc. Chromium", 1 },
        { "Humper VirtualBox", 0 },   // both present: the list's order decides, not the text's
        { "Humper Chromium", 1 },
        { "Humper", 2 },
        { "Oracle Corporation VBox", 3 },
        { "Microsoft Corporation GDI Generic", 4 },
        { "Microsoft Corporation Microsoft Basic Render Driver", 5 },
        { "Mesa Software Rasterizer", 6 },
        { "Mesa llvmpipe (LLVM 15.0.6, 256 bits)", 7 },
        { "Mesa LLVMPIPE", 7 },
        { "VMware, Inc. softpipe", 8 },
        { "Google Inc. SwiftShader", 9 },
        { "gOOGLE iNC. sWIFTsHADER", 9 },
        { "NVIDIA Corporation NVIDIA GeForce RTX 3070/PCIe/SSE2", -1 },
        { "AMD Radeon RX 6800 XT (radeonsi, navi21, LLVM 15.0.6, DRM 3.49)", -1 },
        { "Intel Mesa Intel(R) UHD Graphics 620 (KBL GT2)", -1 },
        { "Oracle", -1 },   // only the whole phrase counts
        { " ", -1 },
        { "", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (nimbgl::findSoftwareRendererWord (c.description), c.word) << '"' << c.description << '"';

    for (size_t i = 0; i < nimbgl::softwareRendererWords.size(); ++i)
        EXPECT_EQ (nimbgl::findSoftwareRendererWord (nimbgl::softwareRendererWords[i]), (int) i);
}

// Run by CTest twice: on the suite's Xvfb (which has GLX and llvmpipe) and on one started with
// the GLX extension disabled (see tests/CMakeLists.txt).
TEST (OpenGLAvailability, FollowsTheServersGlxExtension)
{
    ScopedXErrorHandler errorHandler;
    auto* display = errorHandler.getDisplay();

    if (display == nullptr)
        GTEST_SKIP() << "No X display; run under xvfb-run.";

    int opcode = 0, event = 0, error = 0;
    const bool serverHasGlx = juce::X11Symbols::getInstance()->xQueryExtension (display, "GLX", &opcode, &event, &error);

    EXPECT_EQ (nimbgl::displayOffersOpenGL(), serverHasGlx);
}
} // namespace
