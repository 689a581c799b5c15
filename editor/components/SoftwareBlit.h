#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws a premultiplied ARGB image at a Graphics' origin, limited to a list of rectangles (in
// the image's pixels), with exactly the framework's arithmetic: what
// g.reduceClipRegion (areas) followed by g.drawImageAt (image, 0, 0) gives.
//
// The framework blends such an image one pixel at a time. Where the Graphics is the
// framework's software renderer drawing with a whole-pixel translation, at full opacity and
// through a clip made of rectangles (how components are painted in software), the pixels are
// blended straight into its image several at a time instead; anywhere else the framework draws.
namespace SoftwareBlit
{
void drawImageAt (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& areas);

// Whether drawImageAt would blend straight into g's image.
bool canBlendDirectly (juce::Graphics& g);
} // namespace SoftwareBlit
