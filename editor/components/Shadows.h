#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <vector>

namespace qvui
{
// One shadow layer; radius, offset and spread are in the path's (logical) coordinates.
struct ShadowLayer
{
    juce::Colour colour;
    int radius = 0;
    juce::Point<int> offset;
    int spread = 0;
};

// The layers of a shadow and its cached image, shared by the drop and the inner shadow. The
// image is rebuilt only when a setting, the path or the physical pixel scale changes.
class ShadowBase
{
public:
    void setColor (juce::Colour);      // these four act on layer 0, creating it when absent;
    void setRadius (int);              // setting an equal value keeps the cache
    void setOffset (juce::Point<int>);
    void setSpread (int);

    // Draws the shadow only (not the path), from the cache when it is still valid.
    void render (juce::Graphics& g, const juce::Path& path);

    int getRenderCount() const noexcept { return renderCount; }

protected:
    ShadowBase() = default;
    explicit ShadowBase (std::initializer_list<ShadowLayer> initialLayers);
    ~ShadowBase() = default;

    // Builds the premultiplied image for all layers at the given scale; its top-left pixel
    // sits at the physical position imageOrigin (path coordinates times scale).
    virtual juce::Image renderImage (const juce::Path& path, float scale, juce::Point<int>& imageOrigin) const = 0;

    std::vector<ShadowLayer> layers;

private:
    ShadowLayer& firstLayer();
    void invalidate() noexcept { cacheValid = false; }

    juce::Image cachedImage;
    juce::Point<int> cachedOrigin;
    juce::Path cachedPath;
    float cachedScale = 0.0f;
    bool cacheValid = false;
    int renderCount = 0;
};

// A blurred, offset and spread copy of the filled path, drawn behind it.
class DropShadow : public ShadowBase
{
public:
    DropShadow() = default;
    DropShadow (std::initializer_list<ShadowLayer> initialLayers) : ShadowBase (initialLayers) {}

private:
    juce::Image renderImage (const juce::Path&, float, juce::Point<int>&) const override;
};

// The blurred, offset shadow of the path's outside, clipped to the path. Spread shrinks the
// lit hole, so the shadow reaches further in.
class InnerShadow : public ShadowBase
{
public:
    InnerShadow() = default;
    InnerShadow (std::initializer_list<ShadowLayer> initialLayers) : ShadowBase (initialLayers) {}

private:
    juce::Image renderImage (const juce::Path&, float, juce::Point<int>&) const override;
};

// Colour, radius (clamped at 0, truncated) and offset (truncated toward zero) on layer 0;
// the drop shadow's spread becomes 0, the inner shadow's is left alone.
void styleDropShadow (DropShadow&, juce::Colour, float radius, juce::Point<float> offset);
void styleInnerShadow (InnerShadow&, juce::Colour, float radius, juce::Point<float> offset);

// Separable Gaussian blur (sigma = radius / 2, taps to 3 sigma) of a single-channel image in
// place; edges repeat the border pixels.
void blurSingleChannel (juce::Image& image, float radiusPixels);
} // namespace qvui
