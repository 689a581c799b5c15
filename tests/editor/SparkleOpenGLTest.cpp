#include <gtest/gtest.h>

#include "support/XDisplay.h"
#include <juce_opengl/juce_opengl.h>

#include "editor/OpenGLSupport.h"
#include "editor/components/SparkleComponent.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/MessagePump.h"

namespace
{
using nimbtest::pumpFor;
using nimbtest::pumpUntil;
using nimbtest::ScopedXErrorHandler;

// Draws the field the way the editor does on the render thread: renderWithOpenGL, then the
// field's paint into an OpenGL target, whose pixels are then read back. One frame is taken
// on request; the message thread leaves the field alone until it is done, which stands in for
// the message-manager lock the editor's render thread holds.
class FieldRenderer : public juce::OpenGLRenderer
{
public:
    explicit FieldRenderer (SparkleComponent& f) : field (f) {}

    void newOpenGLContextCreated() override
    {
        if (auto* name = juce::gl::glGetString (juce::gl::GL_RENDERER))
            rendererName = reinterpret_cast<const char*> (name);

        created = true;
    }

    void renderOpenGL() override
    {
        if (! requested || done)
            return;

        field.renderWithOpenGL();

        const auto width = field.getWidth();
        const auto height = field.getHeight();
        juce::Image target (juce::Image::ARGB, width, height, true, juce::OpenGLImageType());

        {
            juce::Graphics g (target);
            field.paint (g);
        }

        juce::Image copy (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

        {
            const juce::Image::BitmapData source (target, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData destination (copy, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    destination.setPixelColour (x, y, source.getPixelColour (x, y));
        }

        frame = copy;
        done = true;
    }

    void openGLContextClosing() override { field.releaseGlFrame(); }

    SparkleComponent& field;
    std::atomic<bool> created { false }, requested { false }, done { false };
    juce::String rendererName;   // written before created is set
    juce::Image frame;           // written before done is set
};

// A desktop window whose child has the OpenGL context attached and holds the field. The
// context takes over the painting of the component it is attached to, but a window's own
// paint would still reach the field's software path on the message thread.
struct GlWindow
{
    GlWindow (SparkleComponent& field, FieldRenderer& renderer)
    {
        window.setSize (field.getWidth(), field.getHeight());
        glHost.setBounds (window.getLocalBounds());
        glHost.addAndMakeVisible (field);
        window.addAndMakeVisible (glHost);
        context.setRenderer (&renderer);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (false);
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setVisible (true);
        context.attachTo (glHost);
    }

    ~GlWindow()
    {
        context.detach();
        window.removeFromDesktop();
        glHost.removeAllChildren();
        pumpFor (50);
    }

    juce::Component window, glHost;
    juce::OpenGLContext context;
};

// Mean premultiplied channels over square blocks, which absorbs the sub-pixel differences
// between the GPU's scaling and the software upsampler.
struct BlockMeans
{
    static constexpr int block = 8;

    explicit BlockMeans (const juce::Image& image)
        : columns (image.getWidth() / block), rows (image.getHeight() / block), values ((size_t) (columns * rows * 4), 0.0f)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < rows * block; ++y)
        {
            for (int x = 0; x < columns * block; ++x)
            {
                const auto pixel = data.getPixelColour (x, y).getPixelARGB();
                auto* v = &values[(size_t) (((y / block) * columns + x / block) * 4)];
                v[0] += (float) pixel.getAlpha();
                v[1] += (float) pixel.getRed();
                v[2] += (float) pixel.getGreen();
                v[3] += (float) pixel.getBlue();
            }
        }

        for (auto& v : values)
            v /= (float) (block * block);
    }

    float alpha (int bx, int by) const { return values[(size_t) ((by * columns + bx) * 4)]; }
    float channel (int bx, int by, int c) const { return values[(size_t) ((by * columns + bx) * 4 + c)]; }

    int columns, rows;
    std::vector<float> values;
};

TEST (SparkleOpenGLTest, FullPoolDrawnThroughOpenGLMatchesTheSoftwareFrame)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "No X display (DISPLAY is unset); run under xvfb-run to test the OpenGL path.";

    ScopedXErrorHandler errorHandler;

    if (errorHandler.getDisplay() == nullptr)
        GTEST_SKIP() << "Could not connect to the X display " << std::getenv ("DISPLAY") << ".";

    // Attaching a context where none can be made would crash the framework's render thread.
    if (! nimbgl::displayOffersOpenGL())
        GTEST_SKIP() << "The X display " << std::getenv ("DISPLAY") << " offers no OpenGL.";

    SparkleComponent field { Palette {} };
    field.setBounds (0, 0, 800, 572);
    field.setVisible (true);

    // A dense, long-lived field fills the pool within a few simulated seconds.
    field.particleSettings.density = 200.0f;
    field.particleSettings.lifetimeSeconds = 6.0f;

    for (int i = 0; i < 90; ++i)
        field.advance (1.0f / 30.0f, -12.0f, 1.0f, 0.5f);

    ASSERT_EQ (field.getNumLiveParticles(), SparkleComponent::poolSize);

    FieldRenderer renderer (field);
    juce::Image glFrame;

    {
        GlWindow window (field, renderer);

        if (! pumpUntil ([&] { return renderer.created.load(); }, 5000, [] {}))
            GTEST_SKIP() << "No OpenGL context was created within 5 s on display " << std::getenv ("DISPLAY") << ".";

        renderer.requested = true;

        if (! pumpUntil ([&] { return renderer.done.load(); }, 10000, [&] { window.context.triggerRepaint(); }))
            GTEST_SKIP() << "The OpenGL context (" << renderer.rendererName << ") rendered no frame within 10 s.";

        glFrame = renderer.frame;
    }

    std::printf ("[SparkleOpenGLTest] renderer: %s\n", renderer.rendererName.toRawUTF8());
    ASSERT_TRUE (glFrame.isValid());

    // Had the OpenGL frame been missing, paint would have fallen back to the software frame.
    EXPECT_FALSE (field.getHalfFrame().isValid()) << "paint drew the software frame, not the OpenGL one";

    // The message thread has no context current, so this is the software path.
    juce::Image softwareFrame (juce::Image::ARGB, field.getWidth(), field.getHeight(), true);

    {
        juce::Graphics g (softwareFrame);
        field.paint (g);
    }

    ASSERT_EQ (glFrame.getBounds(), softwareFrame.getBounds());

    const BlockMeans gl (glFrame), sw (softwareFrame);
    float maxDifference = 0.0f, glTotal = 0.0f, swTotal = 0.0f;
    int litBlocks = 0, farBlocks = 0, dimLitBlocks = 0, strayFarBlocks = 0;

    for (int by = 0; by < sw.rows; ++by)
    {
        for (int bx = 0; bx < sw.columns; ++bx)
        {
            for (int c = 0; c < 4; ++c)
                maxDifference = std::max (maxDifference, std::abs (gl.channel (bx, by, c) - sw.channel (bx, by, c)));

            glTotal += gl.alpha (bx, by);
            swTotal += sw.alpha (bx, by);

            if (sw.alpha (bx, by) > 20.0f)
            {
                ++litBlocks;
                dimLitBlocks += gl.alpha (bx, by) <= 0.5f * sw.alpha (bx, by) ? 1 : 0;
            }

            // Far from every particle: nothing in this block or its neighbours in software.
            bool far = true;

            for (int ny = std::max (by - 1, 0); ny <= std::min (by + 1, sw.rows - 1); ++ny)
                for (int nx = std::max (bx - 1, 0); nx <= std::min (bx + 1, sw.columns - 1); ++nx)
                    far = far && sw.alpha (nx, ny) == 0.0f;

            if (far)
            {
                ++farBlocks;
                strayFarBlocks += gl.alpha (bx, by) != 0.0f ? 1 : 0;
            }
        }
    }

    std::printf ("[SparkleOpenGLTest] lit %d, far %d, max block difference %.2f, alpha totals gl %.0f sw %.0f\n",
                 litBlocks, farBlocks, maxDifference, glTotal, swTotal);

    // The cores of the sprites must agree closely; the faint tails differ by rounding (the
    // software compositor truncates) and by the GPU's bilinear scaling spreading a pixel further.
    double glCores = 0.0, swCores = 0.0;

    for (int y = 0; y < softwareFrame.getHeight(); ++y)
    {
        for (int x = 0; x < softwareFrame.getWidth(); ++x)
        {
            const auto softwareAlpha = softwareFrame.getPixelAt (x, y).getAlpha();

            if (softwareAlpha > 100)
            {
                swCores += softwareAlpha;
                glCores += glFrame.getPixelAt (x, y).getAlpha();
            }
        }
    }

    ASSERT_GT (swCores, 0.0);
    EXPECT_NEAR (glCores / swCores, 1.0, 0.03);
    EXPECT_EQ (dimLitBlocks, 0) << "lit blocks of the software frame left (nearly) empty by OpenGL";
    EXPECT_EQ (strayFarBlocks, 0) << "blocks far from every particle drawn by OpenGL";
    EXPECT_GT (litBlocks, 20);
    EXPECT_GT (farBlocks, 20);
    EXPECT_LT (maxDifference, 16.0f);
    EXPECT_NEAR (glTotal, swTotal, 0.2f * swTotal);
}
} // namespace
