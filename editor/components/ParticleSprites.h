#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/ParticleSimulation.h"

#include <array>
#include <utility>
#include <vector>

// The particle sprites of both colours at every particle size for the current frame scale,
// as images for Graphics drawing and laid out for the software compositor's own blend.
class ParticleSprites
{
public:
    static constexpr int numColours = 2;
    static constexpr int imageSize = 40;

    // A soft round glow with a small bright core, imageSize pixels square.
    static juce::Image render (juce::Colour colour);

    // The brand and accent sprites; the sized ones are made again at the next update.
    void setColours (juce::Colour brand, juce::Colour accent);

    // Makes the sized sprites for a frame scale (frame pixels per design unit) and the
    // particle size setting, unless they were made for these already.
    void update (float scale, float particleSize);

    // A cached sprite laid out for the software compositor: a transparent border of one pixel
    // keeps the bilinear taps inside the buffer, and each of the size + 1 rows that a
    // fractional position can cover knows the columns that can come out non-zero.
    struct Padded
    {
        int size = 0;                                 // of the unpadded sprite, pixels
        int columns = 0;                              // of a padded row, slack included
        std::vector<juce::uint8> pixels;              // size + 2 rows of premultiplied ARGB
        std::vector<std::pair<int, int>> rowSpans;    // [first, end) columns per covered row
    };

    const juce::Image& getImage (int colour, int sizeIndex) const noexcept { return images[(size_t) colour][(size_t) sizeIndex]; }
    const Padded& getPadded (int colour, int sizeIndex) const noexcept { return padded[(size_t) colour][(size_t) sizeIndex]; }

    // An empty Padded unless the sprite is a square ARGB image.
    static Padded pad (const juce::Image& sprite);

    // Blends the sprite with its top left at (left, top) at the opacity byte alpha, as the
    // framework's drawImageTransformed of a translation would. Returns the pixels written to.
    static juce::Rectangle<int> blend (const juce::Image::BitmapData& frame, const Padded& sprite,
                                       float left, float top, int alpha);

private:
    using SizedImages = std::array<juce::Image, ParticleSimulation::numSpriteSizes>;
    using SizedPadded = std::array<Padded, ParticleSimulation::numSpriteSizes>;

    std::array<juce::Image, numColours> baseImages;
    std::array<SizedImages, numColours> images;
    std::array<SizedPadded, numColours> padded;
    float cachedScale = -1.0f;
    float cachedParticleSize = -1.0f;
};
