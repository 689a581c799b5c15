/*
 * Drives a particle simulation and draws its placed sprites at half resolution by one of three
 * routes. The first is an OpenGL image filled on the render thread and scaled by 2 in paint. The
 * second is a software ParticleFrame composed in paint and either scaled by 2 when an OpenGL
 * context is current or drawn through its own draw. The third is renderGraphicsFrame, which fills
 * an off-screen image. Palette, size and simulation changes raise both dirty flags, and each route
 * clears only its own flag after redrawing.
 */
#include "editor/components/SparkleComponent.h"

#include "editor/components/FrameUpsampling.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>

SparkleComponent::SparkleComponent (const Palette& palette)
{
    setOpaque (false);
    // Clicks go through to whatever lies beneath, for this component and its children alike.
    setInterceptsMouseClicks (false, false);
    setPalette (palette);
}

SparkleComponent::~SparkleComponent() = default;

void SparkleComponent::setPalette (const Palette& palette)
{
    sprites.setColours (palette.brand, palette.accent);
    frameDirty = true;
    glFrameDirty = true;
    repaint();
}

juce::Image SparkleComponent::renderSprite (juce::Colour colour)
{
    return ParticleSprites::render (colour);
}

void SparkleComponent::advance (float dt, float levelDb, float intensity, float stereo)
{
    if (! isVisible())
        return;

    // Only a step the simulation reports as a change flags the frames and repaints, so an
    // unchanged field costs no redraw.
    if (simulation.advance (dt, levelDb, intensity, stereo))
    {
        frameDirty = true;
        glFrameDirty = true;
        ++frameRequestCount;
        repaint();
    }
}

void SparkleComponent::spawnParticle (float intensity)
{
    simulation.spawnParticle (intensity);
}

void SparkleComponent::updateSprites (juce::Point<int> halfSize)
{
    // The sprite scale is the smaller of the two axis scales, so sprites keep their shape on a
    // component that is not square.
    sprites.update (std::min ((float) halfSize.x * ParticleSimulation::designScaleX,
                              (float) halfSize.y * ParticleSimulation::designScaleY),
                    particleSettings.size);
}

void SparkleComponent::drawParticles (juce::Graphics& g, int width, int height)
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    const auto sx = (float) width * ParticleSimulation::designScaleX;
    const auto sy = (float) height * ParticleSimulation::designScaleY;
    const auto count = simulation.place (placements);

    for (int i = 0; i < count; ++i)
    {
        const auto& placement = placements[(size_t) i];
        const auto& sprite = sprites.getImage (placement.colour, placement.sizeIndex);

        if (! sprite.isValid())
            continue;

        g.setOpacity (placement.alpha);

        if (! g.isClipEmpty())
            g.drawImageTransformed (sprite, juce::AffineTransform::translation (placement.x * sx - (float) sprite.getWidth() * 0.5f,
                                                                                placement.y * sy - (float) sprite.getHeight() * 0.5f));
    }
}

juce::Image SparkleComponent::renderGraphicsFrame (int width, int height)
{
    // The frame is created cleared to transparent, so the sprites blend over nothing.
    juce::Image frame (juce::Image::ARGB, width, height, true);
    updateSprites ({ width, height });
    juce::Graphics g (frame);
    drawParticles (g, width, height);
    return frame;
}

void SparkleComponent::paint (juce::Graphics& g)
{
    if (getWidth() < 1 || getHeight() < 1 || ! simulation.hasLiveParticles())
        return;

    // A current context means paint runs inside the OpenGL renderer, where a half-size image is
    // drawn scaled by 2.
    const bool openGLCurrent = juce::OpenGLContext::getCurrentContext() != nullptr;

    // Until renderWithOpenGL has filled glFrame, or after releaseGlFrame has dropped it, the
    // software frame stands in.
    if (openGLCurrent && glFrame.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

        if (! g.isClipEmpty())
            g.drawImageTransformed (glFrame, juce::AffineTransform::scale (2.0f));

        return;
    }

    if (softwareFrame.setSize (getWidth(), getHeight()))
        frameDirty = true;

    if (frameDirty)
    {
        updateSprites (ParticleFrame::halfSizeFor (getWidth(), getHeight()));
        // place fills placements and returns how many it used, and compose takes that number as
        // the count.
        softwareFrame.compose (placements, simulation.place (placements), sprites);
        frameDirty = false;
    }

    if (openGLCurrent)
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

        if (! g.isClipEmpty())
            g.drawImageTransformed (softwareFrame.getHalfFrame(), juce::AffineTransform::scale (2.0f));

        return;
    }

    softwareFrame.draw (g);
}

void SparkleComponent::renderWithOpenGL()
{
    if (! isVisible() || ! simulation.hasLiveParticles() || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto frameSize = ParticleFrame::halfSizeFor (getWidth(), getHeight());

    if (glFrame.getWidth() != frameSize.x || glFrame.getHeight() != frameSize.y)
    {
        // A new image is made on each size change and flagged, since its contents are new.
        glFrame = juce::Image (juce::Image::ARGB, frameSize.x, frameSize.y, true, juce::OpenGLImageType());
        glFrameDirty = true;
    }

    if (glFrameDirty && glFrame.isValid())
    {
        updateSprites (frameSize);
        // The image is cleared first because drawParticles only adds sprites over whatever is
        // already there.
        glFrame.clear (glFrame.getBounds());

        {
            // The Graphics is scoped so that it ends before the flag is cleared.
            juce::Graphics frameGraphics (glFrame);
            drawParticles (frameGraphics, frameSize.x, frameSize.y);
        }

        glFrameDirty = false;
    }
}

void SparkleComponent::releaseGlFrame()
{
    // Dropping the image makes paint use the software frame and makes the next renderWithOpenGL
    // rebuild it.
    glFrame = {};
    glFrameDirty = true;
}

void SparkleComponent::resized()
{
    invalidateFrames();
}

void SparkleComponent::invalidateFrames()
{
    frameDirty = true;
    glFrameDirty = true;
    repaint();
}

void SparkleComponent::upsample (const juce::Image& half, juce::Image& scratch, juce::Image& full)
{
    FrameUpsampling::upsample (half, scratch, full);
}
