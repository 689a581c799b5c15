#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/ParticleSimulation.h"
#include "editor/components/ParticleSprites.h"
#include "editor/components/SoftwareBlit.h"

#include <utility>
#include <vector>

// The software frame of the particle field: the sprites blended into a half-resolution frame,
// upsampled to full resolution and drawn. Most of the field stays transparent, so the frame is
// kept in tiles and only what holds anything is cleared, upsampled and drawn.
class ParticleFrame
{
public:
    // Fits the frames to a component size; true when the half frame was made anew.
    bool setSize (int componentWidth, int componentHeight);

    // The half frame for a component size: half of it, rounded up, at least one pixel.
    static juce::Point<int> halfSizeFor (int componentWidth, int componentHeight) noexcept;

    // Clears what the previous frame drew and blends the placed sprites in.
    void compose (const ParticleSimulation::Placements& placements, int count, const ParticleSprites& sprites);

    // Draws the full frame at the origin, touching only the pixels that can be non-zero; first
    // brings it up to date with the half frame if compose has run since.
    void draw (juce::Graphics& g);

    const juce::Image& getHalfFrame() const noexcept { return halfFrame; }

    // The upsampled frame as the latest paint that kept it left it: a frame's first paint
    // straight into a software renderer keeps none.
    const juce::Image& getFullFrame() const noexcept { return fullFrame; }

private:
    // Calls useRun (first, end half-frame column) for each run of tiles in a row that isMarked
    // (tile column) accepts.
    template <typename IsMarked, typename UseRun>
    void forEachRunInRow (IsMarked&& isMarked, UseRun&& useRun) const;

    // Calls useRun (area in half-frame pixels) for each horizontal run of tiles that isMarked
    // (tile index) accepts.
    template <typename IsMarked, typename UseRun>
    void forEachTileRun (IsMarked&& isMarked, UseRun&& useRun) const;

    // Upsamples the half frame, into the full frame when it is to be kept. With a target given,
    // blends each pair of rows into it as soon as they are made, while they are in the cache.
    void upsample (const SoftwareBlit::DirectTarget* target, bool keepFullFrame);

    void resetTiles();
    void clearTouchedTiles();
    void markTouchedTiles();
    void findLiveTiles();

    // Adds the blocks of full-frame rows 2y and 2y + 1 under half-frame columns [first, end)
    // that nonZeroBlocks marks to drawnArea.
    void addDrawnRuns (int y, int first, int end);

    juce::Image halfFrame;
    juce::Image fullFrame;
    bool fullFrameCurrent = false;   // holds the upsampled half frame
    bool frameDrawn = false;         // the half frame has been drawn once

    // The horizontal upsampling pass of the latest rows and, when the full frame is not kept,
    // the two full-frame rows of the latest row (each twice the half frame's width); the blocks
    // of a run that came out non-zero.
    static constexpr int numScratchRows = 3;
    std::vector<juce::uint8> scratchRows, rowPair, nonZeroBlocks;

    // halfFrame is transparent outside the touched tiles, the ones sprites were blended into. A
    // tile is live when it or the ring of pixels around it holds anything visible, which is
    // what its twice larger tile in fullFrame depends on; only live tiles are upsampled, and
    // fullFrame is transparent outside the upsampled ones.
    static constexpr int tileSize = 8;   // half-frame pixels
    std::vector<juce::Rectangle<int>> writtenAreas;   // half-frame pixels, noted by compose
    std::vector<juce::uint8> touchedTiles, liveTiles, upsampledTiles, rowLiveTiles;
    std::vector<std::pair<int, int>> ownRuns, previousOwnRuns, runsWithAbove, runsWithBelow;   // half-frame columns
    int tileColumns = 0, tileRows = 0;

    // Covers every non-zero pixel of the full frame, and few others; the rectangles do not overlap.
    juce::RectangleList<int> drawnArea;
};
