#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/Palette.h"
#include "editor/components/ParticleSettings.h"

#include <array>
#include <atomic>
#include <utility>
#include <vector>

// One pool record. Positions are design units relative to the amount knob's centre; a record
// of zeros is free.
struct Particle
{
    float age = 0.0f;
    float lifetime = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float spriteSize = 0.0f;
    float brightness = 0.0f;
    float twinklePhase = 0.0f;
    float twinkleRate = 0.0f;
    float spawnDistance = 0.0f;
    float directionCos = 0.0f;
    float directionSin = 0.0f;
    float wavePhase = 0.0f;
    int usesAccent = 0;

    bool isAlive() const noexcept { return age < lifetime; }
};

// The animated field of soft particles behind the editor's controls. Rendered at half
// resolution: in software and upsampled on the message thread, or into an OpenGL image on the
// render thread (under the message-manager lock) that the GPU scales up.
class SparkleComponent : public juce::Component
{
public:
    static constexpr int poolSize = 80;
    static constexpr int numSpriteSizes = 17;   // particle sizes 22 to 38
    static constexpr int spriteImageSize = 40;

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

    const std::array<Particle, poolSize>& getParticles() const noexcept { return particles; }
    int getNumLiveParticles() const noexcept;
    float getSpawnAccumulator() const noexcept { return spawnAccumulator; }
    float getSmoothedIntensity() const noexcept { return smoothedIntensity; }

    // How many times advance has flagged the frames and asked for a repaint.
    int getFrameRequestCount() const noexcept { return frameRequestCount; }

    const juce::Image& getHalfFrame() const noexcept { return halfFrame; }
    const juce::Image& getFullFrame() const noexcept { return fullFrame; }

    ParticleSettings particleSettings;

private:
    friend struct SparkleComponentTestAccess;

    // A cached sprite laid out for the software compositor: a transparent border of one pixel
    // keeps the bilinear taps inside the buffer, and each of the size + 1 rows that a
    // fractional position can cover knows the columns that can come out non-zero.
    struct PaddedSprite
    {
        int size = 0;                                 // of the unpadded sprite, pixels
        int columns = 0;                              // of a padded row, slack included
        std::vector<juce::uint8> pixels;              // size + 2 rows of premultiplied ARGB
        std::vector<std::pair<int, int>> rowSpans;    // [first, end) columns per covered row
    };

    // Calls drawSprite (colour row, size index, left, top, alpha) for every live particle, in
    // the pixels of a width x height target.
    template <typename DrawSprite>
    void forEachSprite (int width, int height, DrawSprite&& drawSprite);

    void drawParticles (juce::Graphics& g, int width, int height);

    // The software frame's own compositor: the same sprites at the same positions and
    // opacities as drawParticles, blended straight into halfFrame without the framework's
    // general transformed-image path, which dominated the frame time. Notes the areas written.
    void compositeParticles (int width, int height);
    static juce::Rectangle<int> blendSprite (const juce::Image::BitmapData& frame, const PaddedSprite& sprite,
                                             float left, float top, int alpha);
    static PaddedSprite padSprite (const juce::Image& sprite);
    void updateSpriteCache (float scale);
    void upsampleField();
    juce::Point<int> getHalfFrameSize() const noexcept;

    void resetTiles();
    void clearTouchedTiles();
    void markTouchedTiles();
    void findLiveTiles();

    // Calls useRun (first, end half-frame column) for each run of tiles in a row that isMarked
    // (tile column) accepts.
    template <typename IsMarked, typename UseRun>
    void forEachRunInRow (IsMarked&& isMarked, UseRun&& useRun) const;

    // Calls useRun (area in half-frame pixels) for each horizontal run of tiles that isMarked
    // (tile index) accepts.
    template <typename IsMarked, typename UseRun>
    void forEachTileRun (IsMarked&& isMarked, UseRun&& useRun) const;

    std::array<Particle, poolSize> particles {};
    std::array<juce::Image, 2> baseSprites;
    juce::Image halfFrame;
    juce::Image upsampleScratch;
    juce::Image fullFrame;
    juce::Image glFrame;
    std::array<std::array<juce::Image, numSpriteSizes>, 2> spriteCache;
    std::array<std::array<PaddedSprite, numSpriteSizes>, 2> paddedSprites;
    float cachedSpriteScale = -1.0f;
    float cachedSpriteSize = -1.0f;

    // Read and written by the message thread and by the OpenGL render thread.
    std::atomic<bool> frameDirty { true };
    std::atomic<bool> upsampleDirty { true };
    std::atomic<bool> glFrameDirty { true };

    static constexpr juce::int64 randomSeed = 0x4E494D42;   // "NIMB"
    juce::Random random { randomSeed };
    float spawnAccumulator = 0.0f;
    float smoothedLevel = 0.0f;
    float smoothedIntensity = 0.0f;
    float smoothedStereo = 0.5f;
    double spawnAngle = 0.0;
    std::atomic<bool> hadLiveParticles { false };
    int frameRequestCount = 0;

    // Most of the software frame stays transparent, so it is kept in tiles. halfFrame is
    // transparent outside the touched tiles, the ones sprites were blended into. A tile is live
    // when it or the ring of pixels around it holds anything visible, which is what its twice
    // larger tile in fullFrame depends on; only live tiles are upsampled and drawn, and
    // fullFrame is transparent outside the upsampled ones.
    static constexpr int tileSize = 8;   // half-frame pixels
    std::vector<juce::Rectangle<int>> drawnAreas;   // half-frame pixels, noted by compositeParticles
    std::vector<juce::uint8> touchedTiles, liveTiles, upsampledTiles, rowLiveTiles;
    std::vector<std::pair<int, int>> ownRuns, previousOwnRuns, runsWithAbove, runsWithBelow;   // half-frame columns
    int tileColumns = 0, tileRows = 0;
    juce::Path drawnRegion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SparkleComponent)
};
