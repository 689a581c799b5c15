#include "editor/components/FrameUpsampling.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace FrameUpsampling
{
juce::Image makeClearedFrame (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
}

void upsampleRowHorizontally (const juce::Image::BitmapData& source, const juce::Image::BitmapData& middle,
                              int y, int first, int end)
{
    constexpr int chunkPixels = 256;
    const auto w = source.width;
    const auto* in = source.getLinePointer (y);
    auto* out = middle.getLinePointer (y);

    const auto blendEdgePixel = [w, in, out] (int x)
    {
        const auto* centre = in + x * bytesPerPixel;
        const auto* left = in + std::max (x - 1, 0) * bytesPerPixel;
        const auto* right = in + std::min (x + 1, w - 1) * bytesPerPixel;

        for (int c = 0; c < bytesPerPixel; ++c)
        {
            const auto c3 = 3 * (int) centre[c] + 2;
            out[2 * x * bytesPerPixel + c] = (juce::uint8) ((left[c] + c3) >> 2);
            out[(2 * x + 1) * bytesPerPixel + c] = (juce::uint8) ((right[c] + c3) >> 2);
        }
    };

    if (first == 0)
        blendEdgePixel (0);

    if (end == w && w > 1)
        blendEdgePixel (w - 1);

    // The interior is done bytewise into two chunk buffers and then interleaved, which the
    // compiler vectorises.
    const auto interiorEnd = std::min (end, w - 1);

    for (int x0 = std::max (first, 1); x0 < interiorEnd; x0 += chunkPixels)
    {
        const auto count = std::min (chunkPixels, interiorEnd - x0);
        alignas (16) std::array<juce::uint8, chunkPixels * bytesPerPixel> towardsLeft, towardsRight;
        const auto* c = in + x0 * bytesPerPixel;

        for (int i = 0; i < count * bytesPerPixel; ++i)
        {
            const auto c3 = 3 * (int) c[i] + 2;
            towardsLeft[(size_t) i] = (juce::uint8) ((c[i - bytesPerPixel] + c3) >> 2);
            towardsRight[(size_t) i] = (juce::uint8) ((c[i + bytesPerPixel] + c3) >> 2);
        }

        auto* o = out + 2 * x0 * bytesPerPixel;

        for (int p = 0; p < count; ++p)
        {
            std::memcpy (o + 2 * p * bytesPerPixel, towardsLeft.data() + p * bytesPerPixel, bytesPerPixel);
            std::memcpy (o + (2 * p + 1) * bytesPerPixel, towardsRight.data() + p * bytesPerPixel, bytesPerPixel);
        }
    }
}

void upsampleRowVertically (const juce::Image::BitmapData& middle, const juce::Image::BitmapData& target,
                            int y, int first, int end)
{
    const auto* up = middle.getLinePointer (std::max (y - 1, 0));
    const auto* centre = middle.getLinePointer (y);
    const auto* down = middle.getLinePointer (std::min (y + 1, middle.height - 1));
    auto* even = target.getLinePointer (2 * y);
    auto* odd = target.getLinePointer (2 * y + 1);

    for (int i = 2 * first * bytesPerPixel; i < 2 * end * bytesPerPixel; ++i)
    {
        const auto c3 = 3 * (int) centre[i] + 2;
        even[i] = (juce::uint8) ((up[i] + c3) >> 2);
        odd[i] = (juce::uint8) ((down[i] + c3) >> 2);
    }
}

void upsample (const juce::Image& half, juce::Image& scratch, juce::Image& full)
{
    if (! half.isValid())
        return;

    const auto w = half.getWidth();
    const auto h = half.getHeight();
    jassert (half.getFormat() == juce::Image::ARGB);

    if (full.getWidth() != 2 * w || full.getHeight() != 2 * h || scratch.getWidth() != 2 * w || scratch.getHeight() != h)
    {
        scratch = makeClearedFrame (2 * w, h);
        full = makeClearedFrame (2 * w, 2 * h);
    }

    const juce::Image::BitmapData source (half, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData middle (scratch, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData target (full, juce::Image::BitmapData::readWrite);
    jassert (source.pixelStride == bytesPerPixel && middle.pixelStride == bytesPerPixel);

    for (int y = 0; y < h; ++y)
        upsampleRowHorizontally (source, middle, y, 0, w);

    for (int y = 0; y < h; ++y)
        upsampleRowVertically (middle, target, y, 0, w);
}
} // namespace FrameUpsampling
