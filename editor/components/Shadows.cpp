/*
 * Renders drop and inner shadows of a path into cached premultiplied images at the physical pixel
 * scale, and blurs single-channel images in place. For each layer, the path's coverage is drawn
 * into a float mask. The mask is grown or shrunk by a stroke of the outline when the layer has a
 * spread, then blurred by a separable Gaussian, tinted with the layer colour and composited into
 * one ARGB buffer. ShadowBase::render rebuilds that buffer only after a setter changes layer 0, or
 * when the path or the physical scale differs from the cached one. It then draws the buffer back
 * at logical size through a 1/scale transform. DropShadow and InnerShadow differ only in how they
 * size the buffer and which mask they blur and clip.
 */
#include "editor/components/Shadows.h"

#include <algorithm>
#include <cmath>

namespace qvui
{
namespace
{
// The blur's sigma is half its radius, as in CSS and design tools; taps reach three sigmas.
constexpr float sigmaPerRadius = 0.5f;
constexpr float kernelReachInSigmas = 3.0f;
// A border of untouched pixels around each mask keeps antialiased edges from being clipped.
constexpr int maskBorderPixels = 2;

// A zero or negative radius means no blur. Otherwise the reach rounds up, so radius 10 gives sigma
// 5 and 15 taps each side, and radius 3 gives 4.5, which becomes 5.
int blurReachPixels (float radiusPixels) noexcept
{
    if (radiusPixels <= 0.0f)
        return 0;

    return (int) std::ceil (radiusPixels * sigmaPerRadius * kernelReachInSigmas);
}

// Only blurMask calls this, and only once the reach is non-zero, so the radius and sigma are
// positive here. The weights are divided by their sum, so a uniform mask stays uniform after
// blurring.
std::vector<float> gaussianKernel (float radiusPixels)
{
    const auto reach = blurReachPixels (radiusPixels);
    const auto sigma = radiusPixels * sigmaPerRadius;
    std::vector<float> weights ((size_t) (2 * reach + 1));
    float sum = 0.0f;

    for (int i = -reach; i <= reach; ++i)
    {
        const auto w = std::exp (-0.5f * (float) (i * i) / (sigma * sigma));
        weights[(size_t) (i + reach)] = w;
        sum += w;
    }

    for (auto& w : weights)
        w /= sum;

    return weights;
}

// A single-channel coverage buffer in physical pixels.
struct Mask
{
    // The values start at zero, which the vertical pass relies on when it accumulates with +=.
    Mask (int w, int h) : width (w), height (h), values ((size_t) (w * h), 0.0f) {}

    float* row (int y) noexcept { return values.data() + (size_t) y * (size_t) width; }
    const float* row (int y) const noexcept { return values.data() + (size_t) y * (size_t) width; }

    int width, height;
    std::vector<float> values;
};

// Both passes keep x as the innermost loop so the compiler can vectorise them.
void blurMask (Mask& mask, float radiusPixels)
{
    // The horizontal pass writes back into the mask row by row, and the vertical pass then reads
    // those results. Skipping when the reach is zero also keeps gaussianKernel from dividing by a
    // zero sigma.
    const auto reach = blurReachPixels (radiusPixels);

    if (reach == 0 || mask.width == 0 || mask.height == 0)
        return;

    const auto kernel = gaussianKernel (radiusPixels);
    const auto w = mask.width;
    const auto h = mask.height;

    std::vector<float> padded ((size_t) (w + 2 * reach));
    std::vector<float> out ((size_t) w);

    for (int y = 0; y < h; ++y)
    {
        auto* line = mask.row (y);
        // Both sides of the row are padded with copies of its end pixels. With reach 3, out[x]
        // sums padded[x..x+6], so tap k = reach lands on the original pixel x and off-edge taps
        // repeat the border.
        std::fill (padded.begin(), padded.begin() + reach, line[0]);
        std::copy (line, line + w, padded.begin() + reach);
        std::fill (padded.begin() + reach + w, padded.end(), line[w - 1]);
        std::fill (out.begin(), out.end(), 0.0f);

        for (size_t k = 0; k < kernel.size(); ++k)
        {
            const auto weight = kernel[k];
            const auto* src = padded.data() + k;

            for (int x = 0; x < w; ++x)
                out[(size_t) x] += weight * src[x];
        }

        // The row can be overwritten in place because padded already holds its own copy of the
        // input.
        std::copy (out.begin(), out.end(), line);
    }

    // The vertical pass needs a separate zeroed buffer, because every output row reads up to reach
    // rows above and below it.
    Mask vertical (w, h);

    for (int y = 0; y < h; ++y)
    {
        auto* dst = vertical.row (y);

        for (int k = -reach; k <= reach; ++k)
        {
            const auto weight = kernel[(size_t) (k + reach)];
            // Clamping the row index repeats the top and bottom rows, which matches the horizontal
            // edge handling.
            const auto* src = mask.row (juce::jlimit (0, h - 1, y + k));

            for (int x = 0; x < w; ++x)
                dst[x] += weight * src[x];
        }
    }

    mask.values.swap (vertical.values);
}

// Only the first byte of each pixel is read and scaled to 0..1. Callers pass SingleChannel images,
// where that byte is the coverage.
Mask maskFromImage (const juce::Image& image)
{
    Mask mask (image.getWidth(), image.getHeight());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < mask.height; ++y)
    {
        const auto* src = data.getLinePointer (y);
        auto* dst = mask.row (y);

        for (int x = 0; x < mask.width; ++x)
            dst[x] = (float) src[x * data.pixelStride] * (1.0f / 255.0f);
    }

    return mask;
}

juce::Image imageFromMask (const Mask& mask)
{
    juce::Image image (juce::Image::SingleChannel, mask.width, mask.height, false);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < mask.height; ++y)
    {
        const auto* src = mask.row (y);
        auto* dst = data.getLinePointer (y);

        for (int x = 0; x < mask.width; ++x)
            dst[x * data.pixelStride] = (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, src[x]) * 255.0f);
    }

    return image;
}

// Antialiased coverage of the path under the transform, in an image whose top-left pixel is
// at origin. A positive spread grows the shape by that many path units, a negative one
// shrinks it.
Mask renderCoverage (const juce::Path& path, const juce::AffineTransform& transform, int spread,
                     juce::Rectangle<int> area)
{
    // Shifting by the area's top-left puts that corner at pixel (0, 0), so every mask rendered
    // with the same area lines up index for index.
    const auto toImage = transform.translated ((float) -area.getX(), (float) -area.getY());
    juce::Image fill (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);

    {
        juce::Graphics g (fill);
        g.setColour (juce::Colours::white);
        g.fillPath (path, toImage);
    }

    auto mask = maskFromImage (fill);

    if (spread == 0)
        return mask;

    // A rounded stroke of width 2·|spread| reaches |spread| to each side of the outline. Spread 3,
    // for example, strokes 6 units wide, and the transform then scales it to pixels.
    juce::Image edge (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);

    {
        juce::Graphics g (edge);
        g.setColour (juce::Colours::white);
        g.strokePath (path, juce::PathStrokeType (2.0f * (float) std::abs (spread), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded),
                      toImage);
    }

    const auto edgeMask = maskFromImage (edge);

    // Growing takes the per-pixel maximum of the fill and the stroke. Shrinking subtracts the
    // stroke from the fill and floors the result at zero.
    for (size_t i = 0; i < mask.values.size(); ++i)
        mask.values[i] = spread > 0 ? std::max (mask.values[i], edgeMask.values[i])
                                    : std::max (0.0f, mask.values[i] - edgeMask.values[i]);

    return mask;
}

// The offset is applied before the scale, so it stays in logical units. An offset of (0, 4) at
// scale 2 moves the layer 8 physical pixels.
juce::AffineTransform layerTransform (const ShadowLayer& layer, float scale)
{
    return juce::AffineTransform::translation (layer.offset.toFloat()).scaled (scale);
}

// With the last argument true, the mask acts as alpha for the current colour, and each layer
// blends over the layers drawn before it.
void composite (juce::Image& target, const Mask& mask, juce::Colour colour)
{
    juce::Graphics g (target);
    g.setColour (colour);
    g.drawImageAt (imageFromMask (mask), 0, 0, true);
}
} // namespace

//==============================================================================
void blurSingleChannel (juce::Image& image, float radiusPixels)
{
    if (! image.isValid())
        return;

    // The image is converted first so maskFromImage reads real coverage bytes. The image is then
    // replaced by a SingleChannel result.
    auto mask = maskFromImage (image.convertedToFormat (juce::Image::SingleChannel));
    blurMask (mask, radiusPixels);
    image = imageFromMask (mask);
}

//==============================================================================
ShadowBase::ShadowBase (std::initializer_list<ShadowLayer> initialLayers) : layers (initialLayers) {}

// Adding a default layer changes what would be rendered, so the cache is invalidated even before
// the caller sets anything.
ShadowLayer& ShadowBase::firstLayer()
{
    if (layers.empty())
    {
        layers.emplace_back();
        invalidate();
    }

    return layers.front();
}

void ShadowBase::setColor (juce::Colour colour)
{
    auto& layer = firstLayer();

    // Only a real change invalidates, so restyling with the same values on every resize keeps the
    // cached image.
    if (layer.colour != colour)
    {
        layer.colour = colour;
        invalidate();
    }
}

void ShadowBase::setRadius (int radius)
{
    auto& layer = firstLayer();

    if (layer.radius != radius)
    {
        layer.radius = radius;
        invalidate();
    }
}

void ShadowBase::setOffset (juce::Point<int> offset)
{
    auto& layer = firstLayer();

    if (layer.offset != offset)
    {
        layer.offset = offset;
        invalidate();
    }
}

void ShadowBase::setSpread (int spread)
{
    auto& layer = firstLayer();

    if (layer.spread != spread)
    {
        layer.spread = spread;
        invalidate();
    }
}

void ShadowBase::render (juce::Graphics& g, const juce::Path& path)
{
    // Nothing is drawn, and the cache is left as it was.
    if (layers.empty() || path.isEmpty())
        return;

    // A non-finite or non-positive scale from the context falls back to 1, so the later division
    // by the scale stays valid.
    auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;

    // The bounds comparison is cheap, so most changes are caught before the full path comparison
    // runs.
    const auto pathChanged = path.getBounds() != cachedPath.getBounds() || ! (path == cachedPath);

    // renderCount counts rebuilds only, not draws. An empty image from renderImage still marks the
    // cache valid.
    if (! cacheValid || pathChanged || scale != cachedScale)
    {
        cachedImage = renderImage (path, scale, cachedOrigin);
        cachedPath = path;
        cachedScale = scale;
        cacheValid = true;
        ++renderCount;
    }

    // The origin is in physical pixels and is scaled down with the image. An origin of (-10, -6)
    // at scale 2 is drawn at (-5, -3) logical.
    if (cachedImage.isValid())
        g.drawImageTransformed (cachedImage,
                                juce::AffineTransform::translation (cachedOrigin.toFloat()).scaled (1.0f / scale));
}

//==============================================================================
juce::Image DropShadow::renderImage (const juce::Path& path, float scale, juce::Point<int>& imageOrigin) const
{
    // total starts empty, so the first layer's bounds seed it and each later layer is unioned in.
    juce::Rectangle<float> total;

    for (const auto& layer : layers)
    {
        // Only a positive spread enlarges the drop shadow. For example, spread 2, radius 4 and
        // scale 2 give 4 + ceil(4·2·0.5·3) = 16 pixels.
        const auto reach = (float) std::max (0, layer.spread) * scale + (float) blurReachPixels ((float) layer.radius * scale);
        const auto bounds = path.getBoundsTransformed (layerTransform (layer, scale)).expanded (reach);
        total = total.isEmpty() ? bounds : total.getUnion (bounds);
    }

    const auto area = total.getSmallestIntegerContainer().expanded (maskBorderPixels);

    // An empty area yields an invalid image, which render then skips drawing.
    if (area.isEmpty())
        return {};

    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

    for (const auto& layer : layers)
    {
        // A transparent layer still counts toward the buffer size, but it is not rendered.
        if (layer.colour.isTransparent())
            continue;

        // Every layer uses the same area, so each mask matches the image pixel for pixel.
        auto mask = renderCoverage (path, layerTransform (layer, scale), layer.spread, area);
        blurMask (mask, (float) layer.radius * scale);
        composite (image, mask, layer.colour);
    }

    imageOrigin = area.getTopLeft();
    return image;
}

juce::Image InnerShadow::renderImage (const juce::Path& path, float scale, juce::Point<int>& imageOrigin) const
{
    // The unoffset path bounds are always included, because the clip below covers the path itself.
    const auto pathBounds = path.getBoundsTransformed (juce::AffineTransform::scale (scale));
    auto total = pathBounds;

    // The buffer holds every lit hole whole, so the blur's repeated border pixels are all
    // shadow, just as the true outside is.
    for (const auto& layer : layers)
    {
        // Only a negative layer spread grows the lit hole, so only that case can push the buffer
        // past the path.
        const auto growth = (float) std::max (0, -layer.spread) * scale;
        total = total.getUnion (path.getBoundsTransformed (layerTransform (layer, scale)).expanded (growth));
    }

    const auto area = total.getSmallestIntegerContainer().expanded (maskBorderPixels);

    if (area.isEmpty())
        return {};

    // The unoffset coverage of the path is what confines every layer's shadow to the path's
    // inside.
    const auto clip = renderCoverage (path, juce::AffineTransform::scale (scale), 0, area);
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

    for (const auto& layer : layers)
    {
        if (layer.colour.isTransparent())
            continue;

        // The spread is negated, so a positive layer spread shrinks the hole and the shadow
        // reaches further in.
        auto shadow = renderCoverage (path, layerTransform (layer, scale), -layer.spread, area);

        // Inverting turns the lit hole into the shadow: everything outside the offset hole is full
        // coverage.
        for (auto& v : shadow.values)
            v = 1.0f - v;

        blurMask (shadow, (float) layer.radius * scale);

        // Multiplying by the clip keeps only the part of the blurred shadow that lies inside the
        // path.
        for (size_t i = 0; i < shadow.values.size(); ++i)
            shadow.values[i] *= clip.values[i];

        composite (image, shadow, layer.colour);
    }

    imageOrigin = area.getTopLeft();
    return image;
}

//==============================================================================
namespace
{
// Values are converted by truncation toward zero. A radius of 4.7 becomes 4, -1.5 becomes 0, and
// an offset of -1.5 becomes -1.
template <typename Shadow>
void styleFirstLayer (Shadow& shadow, juce::Colour colour, float radius, juce::Point<float> offset)
{
    shadow.setColor (colour);
    shadow.setRadius ((int) std::max (0.0f, radius));
    shadow.setOffset ({ (int) offset.x, (int) offset.y });
}
} // namespace

void styleDropShadow (DropShadow& shadow, juce::Colour colour, float radius, juce::Point<float> offset)
{
    styleFirstLayer (shadow, colour, radius, offset);
    shadow.setSpread (0);
}

void styleInnerShadow (InnerShadow& shadow, juce::Colour colour, float radius, juce::Point<float> offset)
{
    styleFirstLayer (shadow, colour, radius, offset);
}
} // namespace qvui
