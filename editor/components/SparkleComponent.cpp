#include "editor/components/SparkleComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
// Design space of the editor and the amount knob's centre in it.
constexpr float designScaleX = 0.00066979235f;   // 1 / 1493
constexpr float designScaleY = 0.0009363296f;    // 1 / 1068
constexpr float fieldCentreX = 746.5f;
constexpr float fieldCentreY = 510.0f;

constexpr float twoPi = 6.2831855f;
constexpr double goldenAngle = 2.3999632297286535;
constexpr double fullTurn = 6.283185307179586;

constexpr float smallestSpriteSize = 22.0f;

// Limits a reading to its range. Not-a-number counts as the low end: it would otherwise stay
// in the smoothed state for good, stopping births or hiding every particle.
constexpr float limitReading (float low, float high, float value) noexcept
{
    return value >= low ? std::min (value, high) : low;
}

juce::Image makeClearedImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
}

} // namespace

SparkleComponent::SparkleComponent (const Palette& palette)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    drawnAreas.reserve ((size_t) poolSize);
    setPalette (palette);
}

SparkleComponent::~SparkleComponent() = default;

void SparkleComponent::setPalette (const Palette& palette)
{
    baseSprites[0] = renderSprite (palette.brand);
    baseSprites[1] = renderSprite (palette.accent);
    cachedSpriteScale = -1.0f;
    frameDirty = true;
    glFrameDirty = true;
    repaint();
}

juce::Image SparkleComponent::renderSprite (juce::Colour colour)
{
    constexpr float half = spriteImageSize * 0.5f;
    constexpr float coreDiameter = 4.5f;

    juce::Image sprite (juce::Image::ARGB, spriteImageSize, spriteImageSize, true, juce::NativeImageType());
    juce::Graphics g (sprite);

    juce::ColourGradient glow (colour.withAlpha (0.42f), half, half,
                               colour.withAlpha (0.0f), (float) spriteImageSize, half, true);
    glow.addColour (0.2, colour.withAlpha (0.16f));
    glow.addColour (0.55, colour.withAlpha (0.035f));
    g.setGradientFill (glow);
    g.fillEllipse (0.0f, 0.0f, (float) spriteImageSize, (float) spriteImageSize);

    g.setColour (colour.withAlpha (0.9f));
    g.fillEllipse (half - coreDiameter * 0.5f, half - coreDiameter * 0.5f, coreDiameter, coreDiameter);
    return sprite;
}

void SparkleComponent::advance (float dt, float levelDb, float intensity, float stereo)
{
    if (! isVisible())
        return;

    constexpr float maxStep = 0.05f;
    constexpr float levelRiseRate = 7.0f;
    constexpr float levelFallRate = 2.0f;
    constexpr float intensityRate = 6.0f;
    constexpr float stereoRate = 4.0f;
    constexpr float intensityFloor = 0.001f;

    dt = limitReading (0.0f, maxStep, dt);

    // -62 dB and below map to 0, -18 dB and above to 1.
    const auto level = limitReading (0.0f, 1.0f, levelDb * 0.022727273f + 1.409091f);
    const auto levelRate = level > smoothedLevel ? levelRiseRate : levelFallRate;
    smoothedLevel += (level - smoothedLevel) * std::min (levelRate * dt, 1.0f);

    // Births take the unsmoothed intensity, so a bad one must not reach them either.
    if (std::isnan (intensity))
        intensity = 0.0f;

    const auto targetIntensity = juce::jlimit (0.0f, 1.0f, intensity);
    smoothedIntensity += (targetIntensity - smoothedIntensity) * std::min (intensityRate * dt, 1.0f);

    if (targetIntensity == 0.0f && smoothedIntensity < intensityFloor)
        smoothedIntensity = 0.0f;

    smoothedStereo += (limitReading (0.0f, 1.0f, stereo) - smoothedStereo) * std::min (stereoRate * dt, 1.0f);

    const auto& s = particleSettings;
    const auto i = smoothedIntensity;
    const auto a = s.ambientActivity;
    spawnAccumulator += ((1.0f - a) * i + a) * std::sqrt (i) * (dt * s.density);

    while (spawnAccumulator >= 1.0f)
    {
        spawnParticle (intensity);
        spawnAccumulator -= 1.0f;
    }

    const auto w = s.audioResponse * smoothedLevel;
    const auto speedFactor = (w + 0.8f) * s.speed;
    bool anyAlive = false;

    for (auto& p : particles)
    {
        if (! p.isAlive())
            continue;

        anyAlive = true;
        p.age += dt;
        p.wavePhase += dt * twoPi * s.waveFrequencyHz;
        p.twinklePhase += dt * p.twinkleRate * (w + 0.65f);
        p.x += dt * p.vx * speedFactor;
        p.y += dt * p.vy * speedFactor;
    }

    // One more repaint after the last particle died clears the field.
    if (anyAlive || hadLiveParticles)
    {
        frameDirty = true;
        glFrameDirty = true;
        ++frameRequestCount;
        repaint();
    }

    hadLiveParticles = anyAlive;
}

void SparkleComponent::spawnParticle (float intensity)
{
    auto free = std::find_if (particles.begin(), particles.end(), [] (const Particle& p) { return ! p.isAlive(); });

    if (free == particles.end())
        return;

    const auto theta = spawnAngle;
    spawnAngle = std::fmod (spawnAngle + goldenAngle, fullTurn);

    const auto& s = particleSettings;
    auto& p = *free;

    // The draws stay in this order so that a seed gives the same field everywhere.
    const auto r1 = random.nextFloat();
    p.spawnDistance = r1 * s.spawnBand + s.spawnRadius;

    const auto r2 = random.nextFloat();
    const auto speed = r2 * 22.0f + 19.0f;

    const auto r3 = random.nextFloat();
    p.lifetime = (r3 * 0.54f + 0.73f) * s.lifetimeSeconds;
    p.age = 0.0f;

    p.directionCos = (float) std::cos (theta);
    p.directionSin = (float) std::sin (theta);
    p.x = p.spawnDistance * p.directionCos;
    p.y = p.spawnDistance * p.directionSin;
    p.vx = speed * p.directionCos;
    p.vy = speed * p.directionSin;

    p.wavePhase = random.nextFloat() * twoPi;
    p.spriteSize = random.nextFloat() * 16.0f + smallestSpriteSize;

    // (0.65 + 0.35 r6) * (0.7 + 0.3 intensity), expanded.
    constexpr float k1 = 0.35f * 0.3f;
    constexpr float k2 = 0.35f * 0.7f;
    constexpr float k3 = 0.65f * 0.3f;
    constexpr float k4 = 0.65f * 0.7f;
    const auto r6 = random.nextFloat();
    p.brightness = r6 * intensity * k1 + r6 * k2 + (intensity * k3 + k4);

    p.twinklePhase = random.nextFloat() * twoPi;
    p.twinkleRate = random.nextFloat() * 2.2f + 1.6f;
    p.usesAccent = s.greenProportion > random.nextFloat() ? 1 : 0;
}

int SparkleComponent::getNumLiveParticles() const noexcept
{
    return (int) std::count_if (particles.begin(), particles.end(), [] (const Particle& p) { return p.isAlive(); });
}

template <typename DrawSprite>
void SparkleComponent::forEachSprite (int width, int height, DrawSprite&& drawSprite)
{
    constexpr float fadeOutRate = 3.5f;
    constexpr float fadeInRate = 5.0f;
    constexpr float edgeFadeRate = 0.041666668f;   // over the last 24 design units of reach
    constexpr float topFadeStart = 135.0f;
    constexpr float bottomFadeEnd = 975.0f;
    constexpr float verticalFadeRate = 0.01f;

    const auto& s = particleSettings;
    const auto sx = (float) width * designScaleX;
    const auto sy = (float) height * designScaleY;
    const auto expansion = smoothedIntensity * s.nimbExpansion;
    const auto reachScale = expansion / std::max (s.baseReach, 1.0f) + 1.0f;
    const auto stereoScale = smoothedStereo * s.stereoSpread + 1.0f;
    const auto reachLimit = s.spawnBand + s.spawnRadius + (expansion + s.baseReach);
    const auto twinkleDepth = juce::jlimit (0.0f, 0.5f, (s.audioResponse * 0.5f * smoothedLevel + 1.0f) * s.twinkle);

    for (const auto& p : particles)
    {
        if (! p.isAlive() || p.lifetime <= 0.0f)
            continue;

        const auto t = p.age / p.lifetime;
        const auto fadeOut = juce::jlimit (0.0f, 1.0f, (1.0f - t) * fadeOutRate);
        const auto fadeIn = juce::jlimit (0.0f, 1.0f, t * fadeInRate);

        const auto reach = (std::sqrt (p.x * p.x + p.y * p.y) - p.spawnDistance) * reachScale + p.spawnDistance;
        const auto wave = std::sin (p.wavePhase) * s.waveAmplitude * fadeIn;

        const auto py = p.directionSin * reach + fieldCentreY + p.directionCos * wave;
        const auto px = (p.directionCos * reach - p.directionSin * wave) * stereoScale + fieldCentreX;

        const auto twinkleFactor = std::sin (p.twinklePhase) * twinkleDepth + (1.0f - twinkleDepth);
        const auto edgeFade = juce::jlimit (0.0f, 1.0f, (reachLimit - reach) * edgeFadeRate);
        const auto verticalFade = juce::jlimit (0.0f, 1.0f, (py - topFadeStart) * verticalFadeRate)
                                * juce::jlimit (0.0f, 1.0f, (bottomFadeEnd - py) * verticalFadeRate);

        const auto alpha = juce::jlimit (0.0f, 1.0f, p.brightness * s.opacity * (fadeOut * fadeIn)
                                                         * (twinkleFactor * edgeFade * verticalFade));

        const auto colour = p.usesAccent != 0 ? 1 : 0;
        const auto index = juce::jlimit (0, numSpriteSizes - 1, juce::roundToInt (p.spriteSize - smallestSpriteSize));
        const auto& sprite = spriteCache[(size_t) colour][(size_t) index];

        if (! sprite.isValid())
            continue;

        drawSprite (colour, index, px * sx - (float) sprite.getWidth() * 0.5f, py * sy - (float) sprite.getHeight() * 0.5f, alpha);
    }
}

void SparkleComponent::drawParticles (juce::Graphics& g, int width, int height)
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

    forEachSprite (width, height, [this, &g] (int colour, int index, float left, float top, float alpha)
    {
        g.setOpacity (alpha);

        if (! g.isClipEmpty())
            g.drawImageTransformed (spriteCache[(size_t) colour][(size_t) index], juce::AffineTransform::translation (left, top));
    });
}

void SparkleComponent::compositeParticles (int width, int height)
{
    const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readWrite);
    drawnAreas.clear();

    forEachSprite (width, height, [this, &frame] (int colour, int index, float left, float top, float alpha)
    {
        // The opacity byte that Graphics::setOpacity would give.
        const auto alphaByte = juce::Colours::black.withAlpha (alpha).getAlpha();
        const auto& sprite = paddedSprites[(size_t) colour][(size_t) index];

        if (alphaByte == 0 || sprite.size == 0)
            return;

        const auto written = blendSprite (frame, sprite, left, top, alphaByte);

        if (! written.isEmpty())
            drawnAreas.push_back (written);
    });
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
        const auto filtered = (juce::uint16) ((juce::uint16) (up[c] * weights[0] + up[c + bytesPerPixel] * weights[1]
                                                              + down[c] * weights[2] + down[c + bytesPerPixel] * weights[3] + 128) >> 8);
        sample[c] = (juce::uint16) ((juce::uint16) (filtered * alphaScale) >> 8);
    }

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
        const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (sample, 0xff), 0xff);
        return _mm_add_epi16 (sample, _mm_srli_epi16 (_mm_mullo_epi16 (behind, _mm_sub_epi16 (opaque, alpha)), 8));
    };

    for (; i + spriteBlockPixels <= numPixels; i += spriteBlockPixels)
    {
        const auto offset = i * bytesPerPixel;
        const auto upLeft = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (above + offset));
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

    for (; i < numPixels; ++i)
        blendSpritePixel (above + i * bytesPerPixel, below + i * bytesPerPixel, target + i * bytesPerPixel, weights, alphaScale);
}
} // namespace

SparkleComponent::PaddedSprite SparkleComponent::padSprite (const juce::Image& sprite)
{
    PaddedSprite padded;

    if (! sprite.isValid() || sprite.getFormat() != juce::Image::ARGB || sprite.getWidth() != sprite.getHeight())
        return padded;

    const auto n = sprite.getWidth();
    padded.size = n;
    padded.columns = n + 1 + spriteBlockPixels;
    const auto stride = (size_t) (padded.columns * bytesPerPixel);
    padded.pixels.assign (stride * (size_t) (n + 2), 0);

    // Non-zero columns of each source row, first and last, inclusive.
    std::vector<std::pair<int, int>> sourceSpans ((size_t) n, { n, -1 });
    const juce::Image::BitmapData source (sprite, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < n; ++y)
    {
        const auto* line = source.getLinePointer (y);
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

juce::Rectangle<int> SparkleComponent::blendSprite (const juce::Image::BitmapData& frame, const PaddedSprite& sprite,
                                                    float left, float top, int alpha)
{
    jassert (frame.pixelStride == bytesPerPixel);

    // A translation by a fraction of a pixel samples the sprite bilinearly with the same four
    // weights everywhere (8-bit, as the framework's resampler); the covered area grows by one.
    auto originX = (int) std::floor (left);
    auto originY = (int) std::floor (top);
    auto fx = juce::roundToInt ((left - (float) originX) * 256.0f);
    auto fy = juce::roundToInt ((top - (float) originY) * 256.0f);

    if (fx == 256) { ++originX; fx = 0; }
    if (fy == 256) { ++originY; fy = 0; }

    const auto upLeft = (juce::uint16) ((fx * fy + 128) >> 8);
    const auto up = (juce::uint16) (((256 - fx) * fy + 128) >> 8);
    const auto leftWeight = (juce::uint16) ((fx * (256 - fy) + 128) >> 8);
    const SpriteWeights weights { upLeft, up, leftWeight, (juce::uint16) (256 - upLeft - up - leftWeight) };
    const auto alphaScale = (juce::uint16) (alpha + 1);

    const auto covered = sprite.size + 1;
    const auto firstColumn = std::max (0, -originX);
    const auto endColumn = std::min (covered, frame.width - originX);
    const auto firstRow = std::max (0, -originY);
    const auto endRow = std::min (covered, frame.height - originY);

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

        end = std::min (first + (end - first + spriteBlockPixels - 1) / spriteBlockPixels * spriteBlockPixels, lastEnd);

        const auto* above = sprite.pixels.data() + row * stride + first * bytesPerPixel;
        blendSpriteRow (above, above + stride, frame.getPixelPointer (originX + first, originY + row), end - first, weights, alphaScale);
    }

    return { originX + firstColumn, originY + firstRow, endColumn - firstColumn, endRow - firstRow };
}

void SparkleComponent::updateSpriteCache (float scale)
{
    const auto size = particleSettings.size;

    if (scale == cachedSpriteScale && size == cachedSpriteSize)
        return;

    cachedSpriteScale = scale;
    cachedSpriteSize = size;

    for (size_t row = 0; row < spriteCache.size(); ++row)
    {
        for (size_t j = 0; j < (size_t) numSpriteSizes; ++j)
        {
            const auto n = std::max (juce::roundToInt (((float) j + smallestSpriteSize) * size * scale), 1);
            spriteCache[row][j] = baseSprites[row].isValid() ? baseSprites[row].rescaled (n, n) : juce::Image();
            paddedSprites[row][j] = padSprite (spriteCache[row][j]);
        }
    }
}

juce::Point<int> SparkleComponent::getHalfFrameSize() const noexcept
{
    return { std::max ((getWidth() + 1) / 2, 1), std::max ((getHeight() + 1) / 2, 1) };
}

void SparkleComponent::paint (juce::Graphics& g)
{
    if (getWidth() < 1 || getHeight() < 1 || ! hadLiveParticles)
        return;

    const bool openGLCurrent = juce::OpenGLContext::getCurrentContext() != nullptr;

    if (openGLCurrent && glFrame.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

        if (! g.isClipEmpty())
            g.drawImageTransformed (glFrame, juce::AffineTransform::scale (2.0f));

        return;
    }

    const auto frameSize = getHalfFrameSize();

    if (halfFrame.getWidth() != frameSize.x || halfFrame.getHeight() != frameSize.y)
    {
        halfFrame = makeClearedImage (frameSize.x, frameSize.y);
        resetTiles();
        frameDirty = true;
    }

    if (frameDirty)
    {
        updateSpriteCache (std::min ((float) frameSize.x * designScaleX, (float) frameSize.y * designScaleY));
        clearTouchedTiles();
        compositeParticles (frameSize.x, frameSize.y);
        markTouchedTiles();
        findLiveTiles();
        frameDirty = false;
        upsampleDirty = true;
    }

    if (openGLCurrent)
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

        if (! g.isClipEmpty())
            g.drawImageTransformed (halfFrame, juce::AffineTransform::scale (2.0f));

        return;
    }

    if (upsampleDirty)
    {
        upsampleField();
        upsampleDirty = false;
    }

    if (! fullFrame.isValid() || g.isClipEmpty())
        return;

    // Everything outside the live tiles is transparent and would blend to nothing, and the
    // framework's image blending costs the same for every pixel it covers.
    juce::Graphics::ScopedSaveState saved (g);

    if (g.reduceClipRegion (drawnRegion))
        g.drawImageAt (fullFrame, 0, 0);
}

void SparkleComponent::resetTiles()
{
    tileColumns = (halfFrame.getWidth() + tileSize - 1) / tileSize;
    tileRows = (halfFrame.getHeight() + tileSize - 1) / tileSize;
    const auto numTiles = (size_t) (tileColumns * tileRows);
    touchedTiles.assign (numTiles, 0);
    liveTiles.assign (numTiles, 0);
    upsampledTiles.assign (numTiles, 0);
    drawnRegion.clear();
}

template <typename IsMarked, typename UseRun>
void SparkleComponent::forEachRunInRow (IsMarked&& isMarked, UseRun&& useRun) const
{
    const auto width = halfFrame.getWidth();

    for (int column = 0; column < tileColumns;)
    {
        if (! isMarked (column))
        {
            ++column;
            continue;
        }

        const auto first = column;

        while (column < tileColumns && isMarked (column))
            ++column;

        useRun (first * tileSize, std::min (column * tileSize, width));
    }
}

template <typename IsMarked, typename UseRun>
void SparkleComponent::forEachTileRun (IsMarked&& isMarked, UseRun&& useRun) const
{
    const auto height = halfFrame.getHeight();

    for (int row = 0; row < tileRows; ++row)
    {
        const auto top = row * tileSize;
        const auto bottom = std::min (top + tileSize, height);

        forEachRunInRow ([&] (int column) { return isMarked ((size_t) (row * tileColumns + column)); },
                         [&] (int first, int end) { useRun (juce::Rectangle<int>::leftTopRightBottom (first, top, end, bottom)); });
    }
}

void SparkleComponent::clearTouchedTiles()
{
    const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readWrite);

    forEachTileRun ([this] (size_t tile) { return touchedTiles[tile] != 0; }, [&frame] (juce::Rectangle<int> run)
    {
        for (int y = run.getY(); y < run.getBottom(); ++y)
            std::memset (frame.getPixelPointer (run.getX(), y), 0, (size_t) (run.getWidth() * bytesPerPixel));
    });
}

void SparkleComponent::markTouchedTiles()
{
    std::fill (touchedTiles.begin(), touchedTiles.end(), (juce::uint8) 0);

    for (const auto& area : drawnAreas)
    {
        const auto clipped = area.getIntersection (halfFrame.getBounds());

        if (clipped.isEmpty())
            continue;

        for (int row = clipped.getY() / tileSize; row <= (clipped.getBottom() - 1) / tileSize; ++row)
            for (int column = clipped.getX() / tileSize; column <= (clipped.getRight() - 1) / tileSize; ++column)
                touchedTiles[(size_t) (row * tileColumns + column)] = 1;
    }
}

void SparkleComponent::findLiveTiles()
{
    std::fill (liveTiles.begin(), liveTiles.end(), (juce::uint8) 0);
    rowLiveTiles.assign ((size_t) tileColumns, 0);

    const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readOnly);
    const auto width = halfFrame.getWidth();
    const auto height = halfFrame.getHeight();

    // Only touched tiles hold pixels. A pixel row makes live the tiles whose pixels or whose
    // ring of neighbouring pixels it shows anything in.
    for (int y = 0; y < height; ++y)
    {
        const auto tileRow = y / tileSize;
        const auto* touched = &touchedTiles[(size_t) (tileRow * tileColumns)];
        const auto* pixels = reinterpret_cast<const juce::uint32*> (frame.getLinePointer (y));
        bool anyInRow = false;

        for (int column = 0; column < tileColumns; ++column)
        {
            if (touched[column] == 0)
                continue;

            const auto first = column * tileSize;
            const auto end = std::min (first + tileSize, width);
            juce::uint32 seen = 0;

            for (int x = first; x < end; ++x)
                seen |= pixels[x];

            if (seen == 0)
                continue;

            anyInRow = true;
            rowLiveTiles[(size_t) column] = 1;

            if (column > 0 && pixels[first] != 0)
                rowLiveTiles[(size_t) column - 1] = 1;

            if (column + 1 < tileColumns && pixels[end - 1] != 0)
                rowLiveTiles[(size_t) column + 1] = 1;
        }

        if (! anyInRow)
            continue;

        const auto markRow = [this] (int row)
        {
            auto* live = &liveTiles[(size_t) (row * tileColumns)];

            for (int column = 0; column < tileColumns; ++column)
                live[column] |= rowLiveTiles[(size_t) column];
        };

        markRow (tileRow);

        if (y % tileSize == 0 && tileRow > 0)
            markRow (tileRow - 1);

        if ((y + 1) % tileSize == 0 && tileRow + 1 < tileRows)
            markRow (tileRow + 1);

        std::fill (rowLiveTiles.begin(), rowLiveTiles.end(), (juce::uint8) 0);
    }

    drawnRegion.clear();

    forEachTileRun ([this] (size_t tile) { return liveTiles[tile] != 0; }, [this] (juce::Rectangle<int> run)
    {
        drawnRegion.addRectangle (run.toFloat() * 2.0f);
    });
}

void SparkleComponent::renderWithOpenGL()
{
    if (! isVisible() || ! hadLiveParticles || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto frameSize = getHalfFrameSize();

    if (glFrame.getWidth() != frameSize.x || glFrame.getHeight() != frameSize.y)
    {
        glFrame = juce::Image (juce::Image::ARGB, frameSize.x, frameSize.y, true, juce::OpenGLImageType());
        glFrameDirty = true;
    }

    if (glFrameDirty && glFrame.isValid())
    {
        updateSpriteCache (std::min ((float) frameSize.x * designScaleX, (float) frameSize.y * designScaleY));
        glFrame.clear (glFrame.getBounds());

        {
            juce::Graphics frameGraphics (glFrame);
            drawParticles (frameGraphics, frameSize.x, frameSize.y);
        }

        glFrameDirty = false;
    }
}

void SparkleComponent::releaseGlFrame()
{
    glFrame = {};
    glFrameDirty = true;
}

void SparkleComponent::resized()
{
    invalidateFrames();
}

void SparkleComponent::invalidateFrames()
{
    frameDirty = true;
    glFrameDirty = true;
    repaint();
}

namespace
{
// Horizontal pass for row y of the half frame, columns [first, end): each pixel becomes two,
// (near + 3 * centre + 2) >> 2 on each channel, the first and last column standing in for
// their missing neighbour.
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

// Vertical pass for row y of the horizontal result, under half-frame columns [first, end):
// full-frame rows 2y and 2y + 1.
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
} // namespace

void SparkleComponent::upsampleField()
{
    if (! halfFrame.isValid())
        return;

    const auto w = halfFrame.getWidth();
    const auto h = halfFrame.getHeight();

    if (fullFrame.getWidth() != 2 * w || fullFrame.getHeight() != 2 * h)
    {
        upsampleScratch = makeClearedImage (2 * w, h);
        fullFrame = makeClearedImage (2 * w, 2 * h);
        std::fill (upsampledTiles.begin(), upsampledTiles.end(), (juce::uint8) 0);
    }

    const juce::Image::BitmapData source (halfFrame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData middle (upsampleScratch, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData target (fullFrame, juce::Image::BitmapData::readWrite);

    // Row by row, so that the horizontal pass runs once per row over every column that the
    // live tiles of this row and of the rows next to it need; the vertical pass follows a row
    // behind.
    static_assert (tileSize >= 2, "a pixel row must not border two other tile rows");
    const auto collectRuns = [this] (const juce::uint8* marks, const juce::uint8* others, std::vector<std::pair<int, int>>& runs)
    {
        runs.clear();
        forEachRunInRow ([=] (int column) { return (marks[column] | others[column]) != 0; },
                         [&runs] (int first, int end) { runs.emplace_back (first, end); });
    };

    for (int y = 0; y <= h; ++y)
    {
        const auto tileRow = y / tileSize;

        if (y < h && y % tileSize == 0)
        {
            std::swap (ownRuns, previousOwnRuns);
            const auto* own = &liveTiles[(size_t) (tileRow * tileColumns)];
            collectRuns (own, own, ownRuns);
            collectRuns (own, &liveTiles[(size_t) (std::max (tileRow - 1, 0) * tileColumns)], runsWithAbove);
            collectRuns (own, &liveTiles[(size_t) (std::min (tileRow + 1, tileRows - 1) * tileColumns)], runsWithBelow);
        }

        if (y < h)
        {
            const auto& runs = y % tileSize == 0 ? runsWithAbove : (y + 1) % tileSize == 0 ? runsWithBelow : ownRuns;

            for (const auto& run : runs)
                upsampleRowHorizontally (source, middle, y, run.first, run.second);
        }

        if (y > 0)
        {
            // At the first row of a tile row, the row behind belongs to the previous one.
            const auto& runs = y < h && y % tileSize == 0 ? previousOwnRuns : ownRuns;

            for (const auto& run : runs)
                upsampleRowVertically (middle, target, y - 1, run.first, run.second);
        }
    }

    // What is no longer live upsamples to transparent.
    const auto isStale = [this] (size_t tile) { return upsampledTiles[tile] != 0 && liveTiles[tile] == 0; };

    forEachTileRun (isStale, [&target] (juce::Rectangle<int> run)
    {
        const auto area = run * 2;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memset (target.getPixelPointer (area.getX(), y), 0, (size_t) (area.getWidth() * bytesPerPixel));
    });

    upsampledTiles = liveTiles;
}

void SparkleComponent::upsample (const juce::Image& half, juce::Image& scratch, juce::Image& full)
{
    if (! half.isValid())
        return;

    const auto w = half.getWidth();
    const auto h = half.getHeight();
    jassert (half.getFormat() == juce::Image::ARGB);

    if (full.getWidth() != 2 * w || full.getHeight() != 2 * h || scratch.getWidth() != 2 * w || scratch.getHeight() != h)
    {
        scratch = makeClearedImage (2 * w, h);
        full = makeClearedImage (2 * w, 2 * h);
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
