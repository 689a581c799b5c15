#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// Drawing a premultiplied ARGB image at a Graphics' origin, limited to rectangles (in the
// image's pixels), with exactly the framework's arithmetic: what g.reduceClipRegion (areas)
// followed by g.drawImageAt (image, 0, 0) gives.
//
// The framework blends such an image one pixel at a time. Where the Graphics is the
// framework's software renderer drawing with a whole-pixel translation, at full opacity and
// through a clip made of rectangles (how components are painted in software), the pixels are
// blended straight into its image several at a time instead; anywhere else the framework draws.
namespace SoftwareBlit
{
// The image behind a Graphics that allows blending into it directly.
class DirectTarget
{
public:
    // Nothing unless g allows it; valid while g is unchanged.
    static std::unique_ptr<DirectTarget> find (juce::Graphics& g);

    // Blends the area (in the source's pixels) of source, placed at the Graphics' origin.
    void blend (const juce::Image::BitmapData& source, juce::Rectangle<int> area) const;

    // Blends width pixels of a source row that land at (x, y) of the Graphics; pixels points at
    // the first of them.
    void blendRow (const juce::uint8* pixels, int x, int y, int width) const;

    using RowBlender = void (*) (const juce::uint8*, juce::uint8*, int) noexcept;

    DirectTarget (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& clip, RowBlender blender);

private:
    juce::Image image;
    juce::Image::BitmapData pixels;
    juce::Point<int> origin;                  // of the Graphics, in image pixels
    const juce::RectangleList<int>& clip;     // image pixels, inside the image
    RowBlender blendPixels;
};

void drawImageAt (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& areas);
} // namespace SoftwareBlit
