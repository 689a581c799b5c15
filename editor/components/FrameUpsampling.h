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

// Horizontal pass for row y of source, columns [first, end): each pixel becomes two in the
// same row of middle, which is twice as wide.
void upsampleRowHorizontally (const juce::Image::BitmapData& source, const juce::Image::BitmapData& middle,
                              int y, int first, int end);

// Vertical pass for row y of the horizontal result, under source columns [first, end):
// target rows 2y and 2y + 1.
void upsampleRowVertically (const juce::Image::BitmapData& middle, const juce::Image::BitmapData& target,
                            int y, int first, int end);

// Builds full (2W x 2H) from half (W x H); scratch (2W x H) holds the horizontal pass. The two
// target images are reallocated when their size does not fit.
void upsample (const juce::Image& half, juce::Image& scratch, juce::Image& full);
} // namespace FrameUpsampling
