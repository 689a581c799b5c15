#pragma once

#include <juce_graphics/juce_graphics.h>

// Doubling a frame in both directions by linear interpolation at quarter-pixel offsets: each
// output pixel is (near + 3 * centre + 2) >> 2 per channel along each axis in turn, the edge
// pixels standing in for their missing neighbours. Works on premultiplied ARGB rows.
namespace FrameUpsampling
{
constexpr int bytesPerPixel = 4;

// An image the software frames use: ARGB, cleared, in memory.
juce::Image makeClearedFrame (int width, int height);

// Horizontal pass over columns [first, end) of a row w pixels wide: each pixel becomes two in
// out, which is twice as wide.
void upsampleRowHorizontally (const juce::uint8* in, int w, juce::uint8* out, int first, int end);

// Vertical pass under source columns [first, end): from the horizontal rows above, at and below
// a row, the two target rows it becomes. With nonZeroBlocks given (cleared by the caller), each
// block of nonZeroBlockPixels target columns from column 2 * first that either target row holds
// anything in is marked with a 1, so no second pass has to look.
constexpr int nonZeroBlockPixels = 8;

void upsampleRowVertically (const juce::uint8* up, const juce::uint8* centre, const juce::uint8* down,
                            juce::uint8* even, juce::uint8* odd, int first, int end,
                            juce::uint8* nonZeroBlocks = nullptr);

// Builds full (2W x 2H) from half (W x H); scratch (2W x H) holds the horizontal pass. The two
// target images are reallocated when their size does not fit.
void upsample (const juce::Image& half, juce::Image& scratch, juce::Image& full);
} // namespace FrameUpsampling
