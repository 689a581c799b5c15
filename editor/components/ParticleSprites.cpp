/*
 * Draws a soft glowing sprite per colour, rescales it to every particle size for the current
 * scale, and blends the sized sprites into an ARGB frame at fractional positions. setColours
 * renders the base images and invalidates the cache; update rebuilds every size and pads each into
 * a bordered copy carrying, per covered row, the span of columns that can be non-zero. blend
 * computes one set of bilinear weights for the whole sprite, clips the covered area to the frame,
 * trims each row to its span and hands it to blendSpriteRow, which blends four pixels at a time
 * with SSE2 where available and finishes with scalar code.
 */
#include "editor/components/ParticleSprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

juce::Image ParticleSprites::render (juce::Colour colour)
{
    constexpr float half = imageSize * 0.5f;
    constexpr float coreDiameter = 4.5f;

    // JUCE ARGB images hold premultiplied colour, which the blend arithmetic below assumes.
    juce::Image sprite (juce::Image::ARGB, imageSize, imageSize, true, juce::NativeImageType());
    juce::Graphics g (sprite);

    // A radial gradient from the centre to the edge: alpha 0.42 at the centre, 0.16 at 20%, 0.035
    // at 55% and 0 at the rim.
    juce::ColourGradient glow (colour.withAlpha (0.42f), half, half,
                               colour.withAlpha (0.0f), (float) imageSize, half, true);
    glow.addColour (0.2, colour.withAlpha (0.16f));
    glow.addColour (0.55, colour.withAlpha (0.035f));
    g.setGradientFill (glow);
    g.fillEllipse (0.0f, 0.0f, (float) imageSize, (float) imageSize);

    // A solid 4.5 pixel core at 0.9 alpha over the glow.
    g.setColour (colour.withAlpha (0.9f));
    g.fillEllipse (half - coreDiameter * 0.5f, half - coreDiameter * 0.5f, coreDiameter, coreDiameter);
    return sprite;
}

void ParticleSprites::setColours (juce::Colour brand, juce::Colour accent)
{
    baseImages[0] = render (brand);
    baseImages[1] = render (accent);
    // Makes the next update miss the cache and rebuild from the new base images.
    cachedScale = -1.0f;
}

void ParticleSprites::update (float scale, float particleSize)
{
    // Exact comparison: any change to either value rebuilds every size of every colour.
    if (scale == cachedScale && particleSize == cachedParticleSize)
        return;

    cachedScale = scale;
    cachedParticleSize = particleSize;

    for (size_t colour = 0; colour < (size_t) numColours; ++colour)
    {
        for (size_t j = 0; j < (size_t) ParticleSimulation::numSpriteSizes; ++j)
        {
            // Example: j = 3, particleSize 1, scale 1.5 gives roundToInt (37.5) = 38 pixels; the
            // max keeps tiny scales at one pixel.
            const auto n = std::max (juce::roundToInt (((float) j + ParticleSimulation::smallestSpriteSize) * particleSize * scale), 1);
            // Before setColours the base images are invalid, so sizes stay empty and pad returns
            // an empty record.
            images[colour][j] = baseImages[colour].isValid() ? baseImages[colour].rescaled (n, n) : juce::Image();
            padded[colour][j] = pad (images[colour][j]);
        }
    }
}

namespace
{
constexpr int bytesPerPixel = 4;

// Pixels the vectorised sprite row blends at a time; padded sprites carry that many columns
// minus one of transparent slack on the right, so that rows can be rounded up to whole blocks.
constexpr int spriteBlockPixels = 4;

using SpriteWeights = std::array<juce::uint16, 4>;   // up-left, up, left, own; they sum to 256

// One pixel of a sprite sampled bilinearly with fixed 8-bit weights, scaled by the opacity and
// blended over the target as PixelARGB::blend does. Every intermediate fits 16 bits.
inline void blendSpritePixel (const juce::uint8* up, const juce::uint8* down, juce::uint8* out,
                              const SpriteWeights& weights, juce::uint16 alphaScale)
{
    std::array<juce::uint16, bytesPerPixel> sample;

    for (size_t c = 0; c < bytesPerPixel; ++c)
    {
        // The weights sum to 256, so filtered is at most 255 and filtered * alphaScale at most
        // 65280, inside 16 bits; the + 128 rounds.
        const auto filtered = (juce::uint16) ((juce::uint16) (up[c] * weights[0] + up[c + bytesPerPixel] * weights[1]
                                                              + down[c] * weights[2] + down[c + bytesPerPixel] * weights[3] + 128) >> 8);
        sample[c] = (juce::uint16) ((juce::uint16) (filtered * alphaScale) >> 8);
    }

    // Premultiplied over: the target keeps 256 - alpha of itself, so alpha 255 leaves it 1/256.
    const auto remaining = (juce::uint16) (256 - sample[(size_t) juce::PixelARGB::indexA]);

    for (size_t c = 0; c < bytesPerPixel; ++c)
        out[c] = (juce::uint8) std::min ((juce::uint16) (sample[c] + ((juce::uint16) (out[c] * remaining) >> 8)), (juce::uint16) 255);
}

// blendSpritePixel along a row; above and below point at the up-left taps of the first pixel.
void blendSpriteRow (const juce::uint8* above, const juce::uint8* below, juce::uint8* target, int numPixels,
                     const SpriteWeights& weights, juce::uint16 alphaScale)
{
    int i = 0;

   #if defined (__SSE2__) || defined (_M_X64)
    // The same arithmetic in 16-bit lanes, two pixels to a register; the final pack saturates
    // as the scalar clamp does.
    static_assert (juce::PixelARGB::indexA == 3, "the alpha broadcast assumes little-endian ARGB");
    const auto zero = _mm_setzero_si128();
    const auto w0 = _mm_set1_epi16 ((short) weights[0]);
    const auto w1 = _mm_set1_epi16 ((short) weights[1]);
    const auto w2 = _mm_set1_epi16 ((short) weights[2]);
    const auto w3 = _mm_set1_epi16 ((short) weights[3]);
    const auto rounding = _mm_set1_epi16 (128);
    const auto scale = _mm_set1_epi16 ((short) alphaScale);
    const auto opaque = _mm_set1_epi16 (256);

    const auto blendTwo = [&] (__m128i upLeft, __m128i up, __m128i left, __m128i own, __m128i behind)
    {
        auto sample = _mm_add_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (upLeft, w0), _mm_mullo_epi16 (up, w1)),
                                     _mm_add_epi16 (_mm_mullo_epi16 (left, w2), _mm_mullo_epi16 (own, w3)));
        sample = _mm_srli_epi16 (_mm_add_epi16 (sample, rounding), 8);
        sample = _mm_srli_epi16 (_mm_mullo_epi16 (sample, scale), 8);
        // Copies lane 3, the alpha, of each pixel across that pixel's four 16-bit lanes.
        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (sample, 0xff), 0xff);
        return _mm_add_epi16 (sample, _mm_srli_epi16 (_mm_mullo_epi16 (behind, _mm_sub_epi16 (opaque, alpha)), 8));
    };

    // Stops before a partial block of four; the scalar loop finishes the rest.
    for (; i + spriteBlockPixels <= numPixels; i += spriteBlockPixels)
    {
        const auto offset = i * bytesPerPixel;
        const auto upLeft = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (above + offset));
        // up and own read one pixel further right than upLeft and left; blend keeps the run end
        // within columns - 1, so the last tap stays inside the padded row.
        const auto up = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (above + offset + bytesPerPixel));
        const auto left = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (below + offset));
        const auto own = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (below + offset + bytesPerPixel));
        auto* out = reinterpret_cast<__m128i*> (target + offset);
        const auto behind = _mm_loadu_si128 (out);

        const auto low = blendTwo (_mm_unpacklo_epi8 (upLeft, zero), _mm_unpacklo_epi8 (up, zero),
                                   _mm_unpacklo_epi8 (left, zero), _mm_unpacklo_epi8 (own, zero), _mm_unpacklo_epi8 (behind, zero));
        const auto high = blendTwo (_mm_unpackhi_epi8 (upLeft, zero), _mm_unpackhi_epi8 (up, zero),
                                    _mm_unpackhi_epi8 (left, zero), _mm_unpackhi_epi8 (own, zero), _mm_unpackhi_epi8 (behind, zero));
        _mm_storeu_si128 (out, _mm_packus_epi16 (low, high));
    }
   #endif

    // Scalar remainder, and the whole row where SSE2 is not available.
    for (; i < numPixels; ++i)
        blendSpritePixel (above + i * bytesPerPixel, below + i * bytesPerPixel, target + i * bytesPerPixel, weights, alphaScale);
}
} // namespace

ParticleSprites::Padded ParticleSprites::pad (const juce::Image& sprite)
{
    Padded padded;

    // Non-square or non-ARGB sprites give an empty record with size 0.
    if (! sprite.isValid() || sprite.getFormat() != juce::Image::ARGB || sprite.getWidth() != sprite.getHeight())
        return padded;

    const auto n = sprite.getWidth();
    padded.size = n;
    // One transparent column on the left, then the sprite, then four more (one border and three
    // slack); rows gain one transparent row above and below. A 22-pixel sprite becomes 27 by 24.
    padded.columns = n + 1 + spriteBlockPixels;
    const auto stride = (size_t) (padded.columns * bytesPerPixel);
    padded.pixels.assign (stride * (size_t) (n + 2), 0);

    // Non-zero columns of each source row, first and last, inclusive.
    std::vector<std::pair<int, int>> sourceSpans ((size_t) n, { n, -1 });
    const juce::Image::BitmapData source (sprite, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < n; ++y)
    {
        const auto* line = source.getLinePointer (y);
        // Source row y lands in padded row y + 1, one pixel in from the left.
        std::memcpy (padded.pixels.data() + stride * (size_t) (y + 1) + bytesPerPixel, line, (size_t) (n * bytesPerPixel));

        for (int x = 0; x < n; ++x)
        {
            const auto* pixel = line + x * bytesPerPixel;

            if ((pixel[0] | pixel[1] | pixel[2] | pixel[3]) != 0)
            {
                auto& span = sourceSpans[(size_t) y];
                span = { std::min (span.first, x), x };
            }
        }
    }

    // Covered row r and column c read source rows r - 1 and r and columns c - 1 and c.
    padded.rowSpans.assign ((size_t) (n + 1), { 0, 0 });

    // Covered column c reads source columns c - 1 and c, so a source span 3 to 7 covers columns 3
    // to 8, stored end-exclusive as {3, 9}; rows with no non-zero neighbour keep {0, 0} and blend
    // skips them.
    for (int r = 0; r <= n; ++r)
    {
        auto first = n + 1, last = -1;

        for (auto y : { r - 1, r })
        {
            if (y >= 0 && y < n && sourceSpans[(size_t) y].second >= 0)
            {
                first = std::min (first, sourceSpans[(size_t) y].first);
                last = std::max (last, sourceSpans[(size_t) y].second + 1);
            }
        }

        if (last >= 0)
            padded.rowSpans[(size_t) r] = { first, last + 1 };
    }

    return padded;
}

juce::Rectangle<int> ParticleSprites::blend (const juce::Image::BitmapData& frame, const Padded& sprite,
                                             float left, float top, int alpha)
{
    jassert (frame.pixelStride == bytesPerPixel);

    // A translation by a fraction of a pixel samples the sprite bilinearly with the same four
    // weights everywhere (8-bit, as the framework's resampler); the covered area grows by one.
    auto originX = (int) std::floor (left);
    auto originY = (int) std::floor (top);
    // Fractions in 1/256 of a pixel: left 10.3 gives originX 10 and fx = round (76.8) = 77; a
    // fraction that rounds to 256 carries into the origin below.
    auto fx = juce::roundToInt ((left - (float) originX) * 256.0f);
    auto fy = juce::roundToInt ((top - (float) originY) * 256.0f);

    if (fx == 256) { ++originX; fx = 0; }
    if (fy == 256) { ++originY; fy = 0; }

    // At fx = fy = 128 each weight is 64; own takes whatever rounding left so the four always sum
    // to 256, and at fx = fy = 0 own is 256 and the sprite is copied unshifted.
    const auto upLeft = (juce::uint16) ((fx * fy + 128) >> 8);
    const auto up = (juce::uint16) (((256 - fx) * fy + 128) >> 8);
    const auto leftWeight = (juce::uint16) ((fx * (256 - fy) + 128) >> 8);
    const SpriteWeights weights { upLeft, up, leftWeight, (juce::uint16) (256 - upLeft - up - leftWeight) };
    // For alpha 0 to 255 the scale runs 1 to 256, so 255 passes the sprite through unchanged.
    const auto alphaScale = (juce::uint16) (alpha + 1);

    const auto covered = sprite.size + 1;
    // Clips covered columns and rows to the frame: originX -5 skips the first five columns.
    const auto firstColumn = std::max (0, -originX);
    const auto endColumn = std::min (covered, frame.width - originX);
    const auto firstRow = std::max (0, -originY);
    const auto endRow = std::min (covered, frame.height - originY);

    // A sprite wholly off the frame touches nothing and returns an empty rectangle.
    if (firstColumn >= endColumn || firstRow >= endRow)
        return {};

    const auto stride = sprite.columns * bytesPerPixel;

    // Blending transparent pixels changes nothing, so a row may run on to a whole number of
    // blocks where the frame and the padding allow.
    const auto lastEnd = std::min (frame.width - originX, sprite.columns - 1);

    for (int row = firstRow; row < endRow; ++row)
    {
        const auto span = sprite.rowSpans[(size_t) row];
        const auto first = std::max (span.first, firstColumn);
        auto end = std::min (span.second, endColumn);

        if (first >= end)
            continue;

        // Rounds the run up to whole blocks of four: first 3, end 9 becomes end 11, then capped at
        // lastEnd; the extra columns sample only zeros, and a zero sample leaves the target
        // unchanged.
        end = std::min (first + (end - first + spriteBlockPixels - 1) / spriteBlockPixels * spriteBlockPixels, lastEnd);

        const auto* above = sprite.pixels.data() + row * stride + first * bytesPerPixel;
        // Padded row row holds source row row - 1, so above and below feed covered row row.
        blendSpriteRow (above, above + stride, frame.getPixelPointer (originX + first, originY + row), end - first, weights, alphaScale);
    }

    // The whole clipped covered area in frame pixels, including rows skipped as empty.
    return { originX + firstColumn, originY + firstRow, endColumn - firstColumn, endRow - firstRow };
}
