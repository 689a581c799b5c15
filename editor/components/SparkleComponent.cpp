#include "editor/components/SparkleComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

    dt = juce::jlimit (0.0f, maxStep, dt);

    // -62 dB and below map to 0, -18 dB and above to 1.
    const auto level = juce::jlimit (0.0f, 1.0f, levelDb * 0.022727273f + 1.409091f);
    const auto levelRate = level > smoothedLevel ? levelRiseRate : levelFallRate;
    smoothedLevel += (level - smoothedLevel) * std::min (levelRate * dt, 1.0f);

    const auto targetIntensity = juce::jlimit (0.0f, 1.0f, intensity);
    smoothedIntensity += (targetIntensity - smoothedIntensity) * std::min (intensityRate * dt, 1.0f);

    if (targetIntensity == 0.0f && smoothedIntensity < intensityFloor)
        smoothedIntensity = 0.0f;

    smoothedStereo += (juce::jlimit (0.0f, 1.0f, stereo) - smoothedStereo) * std::min (stereoRate * dt, 1.0f);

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
    drawnAreas.clear();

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

        const auto index = juce::jlimit (0, numSpriteSizes - 1, juce::roundToInt (p.spriteSize - smallestSpriteSize));
        const auto& sprite = spriteCache[(size_t) (p.usesAccent != 0 ? 1 : 0)][(size_t) index];

        if (! sprite.isValid())
            continue;

        const auto left = px * sx - (float) sprite.getWidth() * 0.5f;
        const auto top = py * sy - (float) sprite.getHeight() * 0.5f;

        if (drawSprite (sprite, left, top, alpha))
        {
            // Two pixels of margin: one for the resampled edge, one for the upsampler's reach.
            const auto x0 = (int) std::floor (left) - 2;
            const auto y0 = (int) std::floor (top) - 2;
            drawnAreas.emplace_back (x0, y0, (int) std::ceil (left + (float) sprite.getWidth()) + 2 - x0,
                                     (int) std::ceil (top + (float) sprite.getHeight()) + 2 - y0);
        }
    }
}

void SparkleComponent::drawParticles (juce::Graphics& g, int width, int height)
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

    forEachSprite (width, height, [&g] (const juce::Image& sprite, float left, float top, float alpha)
    {
        g.setOpacity (alpha);

        if (g.isClipEmpty())
            return false;

        g.drawImageTransformed (sprite, juce::AffineTransform::translation (left, top));
        return true;
    });
}

void SparkleComponent::compositeParticles (int width, int height)
{
    const juce::Image::BitmapData frame (halfFrame, juce::Image::BitmapData::readWrite);

    forEachSprite (width, height, [this, &frame] (const juce::Image& sprite, float left, float top, float alpha)
    {
        // The opacity byte that Graphics::setOpacity would give.
        const auto alphaByte = juce::Colours::black.withAlpha (alpha).getAlpha();

        if (alphaByte == 0)
            return false;

        blendSprite (frame, sprite, left, top, alphaByte, blendRows);
        return true;
    });
}

void SparkleComponent::blendSprite (const juce::Image::BitmapData& frame, const juce::Image& sprite,
                                    float left, float top, int alpha, std::vector<juce::uint8>& rows)
{
    constexpr int bytesPerPixel = 4;
    jassert (frame.pixelStride == bytesPerPixel && sprite.getFormat() == juce::Image::ARGB);

    // A translation by a fraction of a pixel samples the sprite bilinearly with the same four
    // weights everywhere (8-bit, as the framework's resampler); the covered area grows by one.
    auto originX = (int) std::floor (left);
    auto originY = (int) std::floor (top);
    auto fx = juce::roundToInt ((left - (float) originX) * 256.0f);
    auto fy = juce::roundToInt ((top - (float) originY) * 256.0f);

    if (fx == 256) { ++originX; fx = 0; }
    if (fy == 256) { ++originY; fy = 0; }

    // Weights of the source pixels up-left, up, left and at the destination's own position.
    const auto upLeft = (juce::uint16) ((fx * fy + 128) >> 8);
    const auto up = (juce::uint16) (((256 - fx) * fy + 128) >> 8);
    const auto leftWeight = (juce::uint16) ((fx * (256 - fy) + 128) >> 8);
    const auto own = (juce::uint16) (256 - upLeft - up - leftWeight);

    const auto spriteWidth = sprite.getWidth();
    const auto spriteHeight = sprite.getHeight();
    const auto firstColumn = std::max (0, -originX);
    const auto endColumn = std::min (spriteWidth + 1, frame.width - originX);
    const auto firstRow = std::max (0, -originY);
    const auto endRow = std::min (spriteHeight + 1, frame.height - originY);

    if (firstColumn >= endColumn || firstRow >= endRow)
        return;

    // Two source rows padded with a transparent pixel at each end, and one blended row.
    const auto paddedBytes = (size_t) ((spriteWidth + 2) * bytesPerPixel);
    rows.resize (3 * paddedBytes);
    auto* above = rows.data();
    auto* below = above + paddedBytes;
    auto* blended = below + paddedBytes;

    const juce::Image::BitmapData source (sprite, juce::Image::BitmapData::readOnly);
    const auto loadRow = [&] (juce::uint8* padded, int row)
    {
        std::memset (padded, 0, paddedBytes);

        if (row >= 0 && row < spriteHeight)
            std::memcpy (padded + bytesPerPixel, source.getLinePointer (row), (size_t) (spriteWidth * bytesPerPixel));
    };

    loadRow (below, firstRow - 1);
    const auto alphaScale = (juce::uint16) (alpha + 1);
    const auto firstByte = firstColumn * bytesPerPixel;
    const auto endByte = endColumn * bytesPerPixel;

    for (int row = firstRow; row < endRow; ++row)
    {
        std::swap (above, below);
        loadRow (below, row);

        // Every intermediate fits 16 bits (the weights sum to 256), so the compiler can use
        // 16-bit lanes.
        for (int b = firstByte; b < endByte; ++b)
        {
            const auto sample = (juce::uint16) ((juce::uint16) (above[b] * upLeft + above[b + bytesPerPixel] * up
                                                                + below[b] * leftWeight + below[b + bytesPerPixel] * own + 128) >> 8);
            blended[b] = (juce::uint8) ((juce::uint16) (sample * alphaScale) >> 8);
        }

        auto* target = reinterpret_cast<juce::PixelARGB*> (frame.getLinePointer (originY + row)) + originX + firstColumn;
        const auto* pixels = reinterpret_cast<const juce::PixelARGB*> (blended + firstByte);

        // The sprite's corners and the faint rim of its glow are mostly fully transparent.
        for (int i = firstColumn; i < endColumn; ++i, ++target, ++pixels)
            if (pixels->getAlpha() != 0)
                target->blend (*pixels);
    }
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
        frameDirty = true;
    }

    if (frameDirty)
    {
        updateSpriteCache (std::min ((float) frameSize.x * designScaleX, (float) frameSize.y * designScaleY));
        halfFrame.clear (halfFrame.getBounds());
        compositeParticles (frameSize.x, frameSize.y);
        markDrawnTiles();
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

    // Everything outside the drawn tiles is transparent and would blend to nothing.
    auto drawnRegion = getTileRuns (false);
    drawnRegion.transformAll (juce::AffineTransform::scale (2.0f));

    juce::Graphics::ScopedSaveState saved (g);

    if (g.reduceClipRegion (drawnRegion))
        g.drawImageAt (fullFrame, 0, 0);
}

void SparkleComponent::markDrawnTiles()
{
    const auto columns = (halfFrame.getWidth() + tileSize - 1) / tileSize;
    const auto rows = (halfFrame.getHeight() + tileSize - 1) / tileSize;

    // A new grid comes with a new half frame, and so with a cleared full frame.
    if (columns != tileColumns || rows != tileRows)
    {
        tileColumns = columns;
        tileRows = rows;
        drawnTiles.assign ((size_t) (columns * rows), 0);
    }

    previousDrawnTiles = drawnTiles;
    std::fill (drawnTiles.begin(), drawnTiles.end(), (juce::uint8) 0);

    for (const auto& area : drawnAreas)
    {
        const auto clipped = area.getIntersection (halfFrame.getBounds());

        if (clipped.isEmpty())
            continue;

        for (int row = clipped.getY() / tileSize; row <= (clipped.getBottom() - 1) / tileSize; ++row)
            for (int column = clipped.getX() / tileSize; column <= (clipped.getRight() - 1) / tileSize; ++column)
                drawnTiles[(size_t) (row * tileColumns + column)] = 1;
    }
}

juce::RectangleList<int> SparkleComponent::getTileRuns (bool includePrevious) const
{
    juce::RectangleList<int> runs;
    const auto isMarked = [&] (int index)
    {
        return drawnTiles[(size_t) index] != 0 || (includePrevious && previousDrawnTiles[(size_t) index] != 0);
    };

    for (int row = 0; row < tileRows; ++row)
    {
        for (int column = 0; column < tileColumns;)
        {
            if (! isMarked (row * tileColumns + column))
            {
                ++column;
                continue;
            }

            const auto first = column;

            while (column < tileColumns && isMarked (row * tileColumns + column))
                ++column;

            runs.addWithoutMerging (juce::Rectangle<int> (first * tileSize, row * tileSize, (column - first) * tileSize, tileSize)
                                        .getIntersection (halfFrame.getBounds()));
        }
    }

    return runs;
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

void SparkleComponent::upsampleField()
{
    if (! halfFrame.isValid())
        return;

    const auto w = halfFrame.getWidth();
    const auto h = halfFrame.getHeight();

    // A new full frame starts cleared, so the tiles drawn now are all it needs.
    if (fullFrame.getWidth() != 2 * w || fullFrame.getHeight() != 2 * h)
    {
        upsampleScratch = makeClearedImage (2 * w, h);
        fullFrame = makeClearedImage (2 * w, 2 * h);
    }

    for (const auto& area : getTileRuns (true))
        upsampleArea (halfFrame, upsampleScratch, fullFrame, area);
}

void SparkleComponent::upsample (const juce::Image& half, juce::Image& scratch, juce::Image& full)
{
    if (! half.isValid())
        return;

    const auto w = half.getWidth();
    const auto h = half.getHeight();

    if (full.getWidth() != 2 * w || full.getHeight() != 2 * h || scratch.getWidth() != 2 * w || scratch.getHeight() != h)
    {
        scratch = makeClearedImage (2 * w, h);
        full = makeClearedImage (2 * w, 2 * h);
    }

    upsampleArea (half, scratch, full, half.getBounds());
}

void SparkleComponent::upsampleArea (const juce::Image& half, juce::Image& scratch, juce::Image& full, juce::Rectangle<int> area)
{
    area = area.getIntersection (half.getBounds());

    if (area.isEmpty())
        return;

    const auto w = half.getWidth();
    const auto h = half.getHeight();
    jassert (half.getFormat() == juce::Image::ARGB && scratch.getWidth() == 2 * w && full.getHeight() == 2 * h);

    const juce::Image::BitmapData source (half, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData middle (scratch, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData target (full, juce::Image::BitmapData::readWrite);

    constexpr int bytesPerPixel = 4;
    constexpr int chunkPixels = 256;
    jassert (source.pixelStride == bytesPerPixel && middle.pixelStride == bytesPerPixel);

    // (near + 3 * centre + 2) >> 2 on each channel, the first and last column standing in for
    // their missing neighbour.
    const auto blendEdgePixel = [w] (const juce::uint8* in, juce::uint8* out, int x)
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

    const auto interiorStart = std::max (area.getX(), 1);
    const auto interiorEnd = std::min (area.getRight(), w - 1);

    // Horizontal pass over the area's rows and the row above and below it. The interior is
    // done bytewise into two chunk buffers and then interleaved, which the compiler vectorises.
    for (int y = std::max (area.getY() - 1, 0); y < std::min (area.getBottom() + 1, h); ++y)
    {
        const auto* in = source.getLinePointer (y);
        auto* out = middle.getLinePointer (y);

        if (area.getX() == 0)
            blendEdgePixel (in, out, 0);

        if (area.getRight() == w && w > 1)
            blendEdgePixel (in, out, w - 1);

        for (int x0 = interiorStart; x0 < interiorEnd; x0 += chunkPixels)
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

    const auto firstByte = 2 * area.getX() * middle.pixelStride;
    const auto endByte = 2 * area.getRight() * middle.pixelStride;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* up = middle.getLinePointer (std::max (y - 1, 0));
        const auto* centre = middle.getLinePointer (y);
        const auto* down = middle.getLinePointer (std::min (y + 1, h - 1));
        auto* even = target.getLinePointer (2 * y);
        auto* odd = target.getLinePointer (2 * y + 1);

        for (int i = firstByte; i < endByte; ++i)
        {
            const auto c3 = 3 * (int) centre[i] + 2;
            even[i] = (juce::uint8) ((up[i] + c3) >> 2);
            odd[i] = (juce::uint8) ((down[i] + c3) >> 2);
        }
    }
}
