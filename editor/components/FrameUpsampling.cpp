/*
 * Doubles an ARGB frame in two passes: each source row is widened into a scratch row, then each
 * trio of neighbouring scratch rows yields two output rows. Both row functions take a column range
 * and pair an SSE2 loop with a scalar loop that finishes what the vector loop leaves. The vertical
 * pass can also record which 8-pixel output blocks hold any non-zero byte.
 */
#include "editor/components/FrameUpsampling.h"

#include <algorithm>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace FrameUpsampling
{
juce::Image makeClearedFrame (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
}

// Pixel x of the input becomes pixels 2x and 2x+1 of out, leaning towards its left and right
// neighbour: with left 0, centre 100 and right 200 they become (0 + 302) >> 2 = 75 and (200 + 302)
// >> 2 = 125.
void upsampleRowHorizontally (const juce::uint8* in, int w, juce::uint8* out, int first, int end)
{

    // Clamps the neighbour index; used only for the first and last column, where the interior
    // loops would read outside the row.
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

    // The interior, four pixels at a time where SSE2 is there; the scalar loop does the rest.
    const auto interiorEnd = std::min (end, w - 1);
    auto x = std::max (first, 1);

   #if defined (__SSE2__) || defined (_M_X64)
    const auto zero = _mm_setzero_si128();
    const auto two = _mm_set1_epi16 (2);

    // (near + 3 * centre + 2) >> 2 on 16-bit lanes, two pixels to a register.
    const auto mix = [zero, two] (__m128i centre, __m128i nearPixels, bool high)
    {
        const auto c = high ? _mm_unpackhi_epi8 (centre, zero) : _mm_unpacklo_epi8 (centre, zero);
        const auto n = high ? _mm_unpackhi_epi8 (nearPixels, zero) : _mm_unpacklo_epi8 (nearPixels, zero);
        const auto c3 = _mm_add_epi16 (_mm_add_epi16 (c, _mm_add_epi16 (c, c)), two);
        return _mm_srli_epi16 (_mm_add_epi16 (n, c3), 2);
    };

    // x + 4 <= interiorEnd keeps the right-hand load, which reaches pixel x + 4, inside the row.
    for (; x + 4 <= interiorEnd; x += 4)
    {
        const auto* c = in + x * bytesPerPixel;
        const auto centre = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c));
        const auto left = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c - bytesPerPixel));
        const auto right = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (c + bytesPerPixel));

        const auto towardsLeft = _mm_packus_epi16 (mix (centre, left, false), mix (centre, left, true));
        const auto towardsRight = _mm_packus_epi16 (mix (centre, right, false), mix (centre, right, true));

        auto* o = reinterpret_cast<__m128i*> (out + 2 * x * bytesPerPixel);
        // Interleaving 32-bit lanes puts each left-leaning pixel before its right-leaning twin,
        // giving output pixels 2x to 2x + 3 here and 2x + 4 to 2x + 7 in the second store.
        _mm_storeu_si128 (o, _mm_unpacklo_epi32 (towardsLeft, towardsRight));
        _mm_storeu_si128 (o + 1, _mm_unpackhi_epi32 (towardsLeft, towardsRight));
    }
   #endif

    for (; x < interiorEnd; ++x)
    {
        const auto* c = in + x * bytesPerPixel;

        for (int i = 0; i < bytesPerPixel; ++i)
        {
            const auto c3 = 3 * (int) c[i] + 2;
            out[2 * x * bytesPerPixel + i] = (juce::uint8) ((c[i - bytesPerPixel] + c3) >> 2);
            out[(2 * x + 1) * bytesPerPixel + i] = (juce::uint8) ((c[i + bytesPerPixel] + c3) >> 2);
        }
    }
}

void upsampleRowVertically (const juce::uint8* up, const juce::uint8* centre, const juce::uint8* down,
                            juce::uint8* even, juce::uint8* odd, int first, int end, juce::uint8* nonZeroBlocks)
{
    // The scratch rows are already twice as wide, so the work is per byte over target bytes 2 *
    // first * 4 up to 2 * end * 4.
    constexpr int blockBytes = nonZeroBlockPixels * bytesPerPixel;
    const auto startByte = 2 * first * bytesPerPixel;
    const auto endByte = 2 * end * bytesPerPixel;
    auto i = startByte;

   #if defined (__SSE2__) || defined (_M_X64)
    const auto zero = _mm_setzero_si128();
    const auto two = _mm_set1_epi16 (2);

    const auto mix = [zero, two] (__m128i c, __m128i n)
    {
        const auto c3 = _mm_add_epi16 (_mm_add_epi16 (c, _mm_add_epi16 (c, c)), two);
        return _mm_srli_epi16 (_mm_add_epi16 (n, c3), 2);
    };

    // Sixteen bytes are four target pixels; as the offsets count from startByte and 16 divides the
    // 32-byte block, each chunk lies inside one block.
    for (; i + 16 <= endByte; i += 16)
    {
        const auto c = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (centre + i));
        const auto u = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (up + i));
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (down + i));
        const auto cLow = _mm_unpacklo_epi8 (c, zero), cHigh = _mm_unpackhi_epi8 (c, zero);

        const auto evenPixels = _mm_packus_epi16 (mix (cLow, _mm_unpacklo_epi8 (u, zero)), mix (cHigh, _mm_unpackhi_epi8 (u, zero)));
        const auto oddPixels = _mm_packus_epi16 (mix (cLow, _mm_unpacklo_epi8 (d, zero)), mix (cHigh, _mm_unpackhi_epi8 (d, zero)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (even + i), evenPixels);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (odd + i), oddPixels);

        // movemask gives 0xffff only when all sixteen bytes of both rows are zero; anything else
        // marks the block.
        if (nonZeroBlocks != nullptr
            && _mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_or_si128 (evenPixels, oddPixels), zero)) != 0xffff)
            nonZeroBlocks[(i - startByte) / blockBytes] = 1;
    }
   #endif

    for (; i < endByte; ++i)
    {
        const auto c3 = 3 * (int) centre[i] + 2;
        even[i] = (juce::uint8) ((up[i] + c3) >> 2);
        odd[i] = (juce::uint8) ((down[i] + c3) >> 2);

        if (nonZeroBlocks != nullptr && (even[i] | odd[i]) != 0)
            nonZeroBlocks[(i - startByte) / blockBytes] = 1;
    }
}

void upsample (const juce::Image& half, juce::Image& scratch, juce::Image& full)
{
    if (! half.isValid())
        return;

    const auto w = half.getWidth();
    const auto h = half.getHeight();
    jassert (half.getFormat() == juce::Image::ARGB);

    // A mismatch in either target reallocates both, and the new images come cleared.
    if (full.getWidth() != 2 * w || full.getHeight() != 2 * h || scratch.getWidth() != 2 * w || scratch.getHeight() != h)
    {
        scratch = makeClearedFrame (2 * w, h);
        full = makeClearedFrame (2 * w, 2 * h);
    }

    const juce::Image::BitmapData source (half, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData middle (scratch, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData target (full, juce::Image::BitmapData::readWrite);
    // Only the pixel stride is assumed; rows may be padded, so each row is reached through
    // getLinePointer.
    jassert (source.pixelStride == bytesPerPixel && middle.pixelStride == bytesPerPixel);

    // The horizontal pass must finish every row first, since each vertical step reads the scratch
    // rows above and below.
    for (int y = 0; y < h; ++y)
        upsampleRowHorizontally (source.getLinePointer (y), w, middle.getLinePointer (y), 0, w);

    // Row indices clamp at the top and bottom, so the edge rows stand in for their missing
    // neighbours; with h = 1 all three pointers name the same row.
    for (int y = 0; y < h; ++y)
        upsampleRowVertically (middle.getLinePointer (std::max (y - 1, 0)), middle.getLinePointer (y),
                               middle.getLinePointer (std::min (y + 1, h - 1)),
                               target.getLinePointer (2 * y), target.getLinePointer (2 * y + 1), 0, w);
}
} // namespace FrameUpsampling
