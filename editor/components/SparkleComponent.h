#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/Palette.h"
#include "editor/components/ParticleFrame.h"
#include "editor/components/ParticleSettings.h"
#include "editor/components/ParticleSimulation.h"
#include "editor/components/ParticleSprites.h"

#include <array>
#include <atomic>

// The animated field of soft particles behind the editor's controls. Rendered at half
// resolution: in software and upsampled on the message thread, or into an OpenGL image on the
// render thread (under the message-manager lock) that the GPU scales up.
class SparkleComponent : public juce::Component
{
public:
    static constexpr int poolSize = ParticleSimulation::poolSize;
    static constexpr int numSpriteSizes = ParticleSimulation::numSpriteSizes;
    static constexpr int spriteImageSize = ParticleSprites::imageSize;

    explicit SparkleComponent (const Palette& palette);
    ~SparkleComponent() override;

    void setPalette (const Palette& palette);
    static juce::Image renderSprite (juce::Colour colour);

    // One animation step; does nothing while the component is hidden.
    void advance (float dt, float levelDb, float intensity, float stereo);
    void spawnParticle (float intensity);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Render thread, while it holds the message-manager lock.
    void renderWithOpenGL();
    void releaseGlFrame();

    // Flags both frames for a redraw and repaints; what resized does, for callers that changed
    // particleSettings.
    void invalidateFrames();

    // Builds full (2W x 2H) from half (W x H) by linear interpolation at quarter-pixel offsets
    // with the edges repeated; scratch (2W x H) holds the horizontal pass. The two target
    // images are reallocated when their size does not fit.
    static void upsample (const juce::Image& half, juce::Image& scratch, juce::Image& full);

    const std::array<Particle, poolSize>& getParticles() const noexcept { return simulation.getParticles(); }
    int getNumLiveParticles() const noexcept { return simulation.getNumLiveParticles(); }
    float getSpawnAccumulator() const noexcept { return simulation.getSpawnAccumulator(); }
    float getSmoothedIntensity() const noexcept { return simulation.getSmoothedIntensity(); }

    // The particles themselves, for placing one by hand.
    ParticleSimulation& getSimulation() noexcept { return simulation; }

    // How many times advance has flagged the frames and asked for a repaint.
    int getFrameRequestCount() const noexcept { return frameRequestCount; }

    const juce::Image& getHalfFrame() const noexcept { return softwareFrame.getHalfFrame(); }
    const juce::Image& getFullFrame() const noexcept { return softwareFrame.getFullFrame(); }

    // The half frame of a width x height target drawn through Graphics, as the OpenGL frame is.
    juce::Image renderGraphicsFrame (int width, int height);

    ParticleSettings particleSettings;

private:
    // Draws the placed sprites through the framework, into a width x height target.
    void drawParticles (juce::Graphics& g, int width, int height);
    void updateSprites (juce::Point<int> halfSize);

    ParticleSimulation simulation { particleSettings };
    ParticleSprites sprites;
    ParticleSimulation::Placements placements;
    ParticleFrame softwareFrame;
    juce::Image glFrame;

    // Read and written by the message thread and by the OpenGL render thread.
    std::atomic<bool> frameDirty { true };
    std::atomic<bool> glFrameDirty { true };

    int frameRequestCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SparkleComponent)
};
