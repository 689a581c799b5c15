#include "support/EditorWindow.h"

#include "editor/OpenGLSupport.h"

#include <cstdlib>

namespace
{
using nimbtest::pumpFor;
using nimbtest::pumpUntil;
using nimbtest::ScopedConfigHome;
using nimbtest::ScopedXErrorHandler;
using nimbtest::ShownEditor;
using Access = EditorTestAccess;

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

    EXPECT_EQ (nimbgl::displayOffersOpenGL(), nimbtest::serverHasGlx (display));
}

//==============================================================================
// Collects what reaches the framework's logger, from any thread, while it is installed.
class RecordingLogger : public juce::Logger
{
public:
    RecordingLogger() { juce::Logger::setCurrentLogger (this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray rendererLines() const
    {
        const juce::ScopedLock sl (lock);
        juce::StringArray result;

        for (const auto& line : lines)
            if (line.startsWith ("Nimb OpenGL renderer: "))
                result.add (line);

        return result;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    juce::CriticalSection lock;
    juce::StringArray lines;
};

// Other tests' windows share the display and open at its top-left corner, up to 1000 x 715
// pixels; this test's window goes to the bottom-right corner of the 1280 x 1024 screen.
const juce::Point<int> windowPosition { 480, 452 };

// The editor's window as the X server shows it, against the editor painted in software, at
// points of its bottom-right corner no other test's window reaches, where only the background
// is drawn. Empty when they agree.
juce::String differencesOnScreen (CompactAudioProcessorEditor& editor)
{
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
    const auto w = editor.getWidth(), h = editor.getHeight();
    const juce::Point<int> points[] = { { w - 4, h - 4 }, { w - 4, h - 60 }, { w - 200, h - 4 } };
    juce::String differences;

    for (const auto& p : points)
    {
        const auto shown = nimbtest::pixelOnScreen (editor, p.x, p.y);
        const auto painted = snapshot.getPixelAt (p.x, p.y);
        const auto distance = std::abs (shown.getRed() - painted.getRed()) + std::abs (shown.getGreen() - painted.getGreen())
                            + std::abs (shown.getBlue() - painted.getBlue());

        if (distance > 12)
            differences << "at " << p.toString() << ": on screen " << shown.toDisplayString (false)
                        << ", painted " << painted.toDisplayString (false) << "; ";
    }

    return differences;
}

// Windows opened later come on top; a window that is never painted stays black however often
// it comes to the front.
void expectWindowShowsTheEditor (CompactAudioProcessorEditor& editor)
{
    juce::String differences;

    for (int attempt = 0; attempt < 10; ++attempt)
    {
        nimbtest::raiseWindow (editor);
        editor.repaint();
        pumpFor (100);
        differences = differencesOnScreen (editor);

        if (differences.isEmpty())
            return;
    }

    ADD_FAILURE() << differences;
}

class EditorOpenGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (errorHandler.getDisplay() == nullptr)
            GTEST_SKIP() << "No X display; run under xvfb-run.";
    }

    ScopedXErrorHandler errorHandler;
    ScopedConfigHome settings;
    AudioProcessor processor;
};

// Run by CTest on three displays: the suite's Xvfb (GLX with the llvmpipe software renderer),
// one without GLX, and the suite's Xvfb with indirect GLX forced, where the server refuses
// every context (see tests/CMakeLists.txt). On each the window ends up drawn in software.
TEST_F (EditorOpenGL, EveryDisplayEndsWithTheWindowDrawnInSoftware)
{
    const auto glx = nimbtest::serverHasGlx (errorHandler.getDisplay());
    const auto contextsRefused = std::getenv ("LIBGL_ALWAYS_INDIRECT") != nullptr;

    RecordingLogger log;
    ShownEditor editor (processor, nimbtest::offlineServices(), windowPosition);
    ASSERT_TRUE (editor->isShowing());
    auto& context = Access::openGLContext (*editor);

    if (! glx)
    {
        // Never attached: JUCE's render thread would crash on this server.
        EXPECT_FALSE (context.isAttached());
        pumpFor (500);
        EXPECT_TRUE (log.rendererLines().isEmpty());
    }
    else if (contextsRefused)
    {
        // Attached, but no context ever comes: the frame tick gives up on it after 2 s.
        EXPECT_TRUE (context.isAttached());
        EXPECT_TRUE (pumpUntil ([&] { return ! context.isAttached(); }, 4000)) << "still waiting for OpenGL";
        EXPECT_TRUE (log.rendererLines().isEmpty());
        EXPECT_FALSE (Access::openGLRejected (*editor));
    }
    else
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! log.rendererLines().isEmpty(); }, 5000)) << "no context was created";
        const auto line = log.rendererLines()[0];

        // A real display with a hardware driver keeps OpenGL; Xvfb's Mesa gives llvmpipe.
        if (! line.containsIgnoreCase ("llvmpipe"))
        {
            pumpFor (500);
            EXPECT_EQ (context.isAttached(), nimbgl::findSoftwareRendererWord (line) < 0) << line;
            GTEST_SKIP() << "Not Xvfb's software renderer: " << line;
        }

        ASSERT_TRUE (pumpUntil ([&] { return ! context.isAttached(); }, 2000));
        EXPECT_TRUE (line.contains ("llvmpipe")) << "the log keeps the driver's own case: " << line;
        EXPECT_TRUE (Access::openGLRejected (*editor));

        // A second context on the same editor is logged but not rejected again: it stays.
        context.attachTo (*editor);
        ASSERT_TRUE (pumpUntil ([&] { return log.rendererLines().size() == 2; }, 5000));
        pumpFor (300);
        EXPECT_TRUE (context.isAttached()) << "detached a second time";
        context.detach();
    }

    expectWindowShowsTheEditor (*editor);
}

TEST_F (EditorOpenGL, EditorDeletedBeforeItsQueuedDisableIsLeftAlone)
{
    if (! nimbgl::displayOffersOpenGL() || std::getenv ("LIBGL_ALWAYS_INDIRECT") != nullptr)
        GTEST_SKIP() << "Needs a display whose OpenGL contexts come up.";

    auto editor = std::make_unique<ShownEditor> (processor);

    // Wait without dispatching messages, so the disable the render thread posts stays queued.
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (! Access::openGLRejected (**editor) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    if (! Access::openGLRejected (**editor))
        GTEST_SKIP() << "The software renderer was not recognised within 5 s without a message loop.";

    editor.reset();
    pumpFor (200);   // runs the queued disable against the deleted editor
    SUCCEED();
}
} // namespace
