/*
 * Tests DropShadow and InnerShadow rendering, and when their cached shadow image is rebuilt.
 * renderOnCanvas draws one shadow into a cleared 200 × 200 ARGB image, optionally scaled, and the
 * checks read alpha only. alphaCentroid measures how far an offset moves the shadow. The
 * ShadowCache fixture styles and renders both shadow types together and compares getRenderCount to
 * see which style, path and transform changes force a rebuild.
 */
#include "editor/components/Shadows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int canvasPixels = 200;

juce::Path squarePath (float x, float y, float size)
{
    juce::Path p;
    p.addRectangle (x, y, size, size);
    return p;
}

template <typename Shadow>
juce::Image renderOnCanvas (Shadow& shadow, const juce::Path& path, float scale = 1.0f)
{
    // The pixel size scales with the transform, so a scale-2 canvas still covers the 200-unit
    // design area; the final true clears it to transparent.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (canvasPixels * scale), juce::roundToInt (canvasPixels * scale), true);
    juce::Graphics g (image);
    // Added before rendering, so the shadow sees the physical scale through the Graphics context.
    g.addTransform (juce::AffineTransform::scale (scale));
    shadow.render (g, path);
    return image;
}

int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

// Returns the alpha-weighted mean pixel position. A blank image returns (0, 0) instead of dividing
// by zero.
juce::Point<double> alphaCentroid (const juce::Image& image)
{
    double sum = 0, sx = 0, sy = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto a = (double) alphaAt (image, x, y);
            sum += a;
            sx += a * x;
            sy += a * y;
        }

    return sum > 0 ? juce::Point<double> (sx / sum, sy / sum) : juce::Point<double>();
}
} // namespace

//==============================================================================
TEST (DropShadow, BlurFallsOffSmoothlyWithDistanceFromTheEdge)
{
    // Square from 80 to 120; row 100 runs out of it through its right edge at x = 120.
    const auto path = squarePath (80.0f, 80.0f, 40.0f);
    // The four values are colour, radius, offset and spread, as the later tests vary them one at a
    // time.
    qvui::DropShadow blurred { { juce::Colours::black, 20, {}, 0 } };
    const auto image = renderOnCanvas (blurred, path);

    // With radius 20 the edge pixel is about half covered, 128 ± 20.
    EXPECT_NEAR (alphaAt (image, 120, 100), 128, 20) << "half covered at the edge";
    EXPECT_GT (alphaAt (image, 110, 100), 200);
    EXPECT_EQ (alphaAt (image, 155, 100), 0) << "nothing beyond three sigmas";

    int distinctLevels = 0;

    // Walking outward from just inside the edge, alpha may not rise by more than one level, may
    // not drop by more than 40 per pixel, and must step down more than 15 times.
    for (int x = 118; x < 150; ++x)
    {
        const auto here = alphaAt (image, x, 100), next = alphaAt (image, x + 1, 100);
        EXPECT_LE (next, here + 1) << "x = " << x; // one level of rounding noise near zero
        EXPECT_LE (here - next, 40) << "a step, not a blur, at x = " << x;
        distinctLevels += next < here ? 1 : 0;
    }

    EXPECT_GT (distinctLevels, 15);
}

TEST (DropShadow, RadiusZeroIsSharpAndTheOffsetMovesIt)
{
    const auto path = squarePath (80.0f, 80.0f, 40.0f);
    qvui::DropShadow still { { juce::Colours::black, 0, {}, 0 } };
    qvui::DropShadow moved { { juce::Colours::black, 0, { 10, -6 }, 0 } };
    const auto stillImage = renderOnCanvas (still, path);
    const auto movedImage = renderOnCanvas (moved, path);

    // With radius 0 the last inside column, 119, is fully opaque and column 120 is empty.
    EXPECT_EQ (alphaAt (stillImage, 119, 100), 255);
    EXPECT_EQ (alphaAt (stillImage, 120, 100), 0);

    // The centroid difference measures the offset without depending on antialiased edge pixels.
    const auto shift = alphaCentroid (movedImage) - alphaCentroid (stillImage);
    EXPECT_NEAR (shift.x, 10.0, 0.01);
    EXPECT_NEAR (shift.y, -6.0, 0.01);
}

TEST (DropShadow, PositiveSpreadGrowsTheShadow)
{
    const auto path = squarePath (80.0f, 80.0f, 40.0f);
    qvui::DropShadow spread { { juce::Colours::black, 0, {}, 5 } };
    const auto image = renderOnCanvas (spread, path);

    // Spread 5 moves the right edge from 120 to 125, so 124 is fully covered and 126 is empty.
    EXPECT_EQ (alphaAt (image, 124, 100), 255);
    EXPECT_EQ (alphaAt (image, 126, 100), 0);
}

TEST (InnerShadow, StaysInsideThePathAndFallsOnTheSideAwayFromTheOffset)
{
    juce::Path circle;
    circle.addEllipse (50.0f, 50.0f, 100.0f, 100.0f);
    qvui::InnerShadow shadow { { juce::Colours::black, 8, { 0, 6 }, 0 } };
    const auto image = renderOnCanvas (shadow, circle);

    int insideInk = 0;

    for (int y = 0; y < canvasPixels; ++y)
        for (int x = 0; x < canvasPixels; ++x)
        {
            // Distance is measured from pixel centres to the circle's centre. The band from 49 to
            // 51 around the radius-50 edge is left unchecked for antialiasing.
            const auto distance = std::hypot (x + 0.5 - 100.0, y + 0.5 - 100.0);

            if (distance > 51.0)
                EXPECT_EQ (alphaAt (image, x, y), 0) << x << ", " << y;
            else if (distance < 49.0)
                insideInk += alphaAt (image, x, y);
        }

    EXPECT_GT (insideInk, 0);
    // The lit hole moves down, so the shadow gathers under the top edge.
    EXPECT_GT (alphaAt (image, 100, 53), 150);
    EXPECT_LT (alphaAt (image, 100, 146), alphaAt (image, 100, 53) / 4);
    // The centre is far from every edge and gets no shadow.
    EXPECT_EQ (alphaAt (image, 100, 100), 0);
}

TEST (Shadows, HonourThePhysicalPixelScale)
{
    // At scale 2 the sharp edge of the 40-unit square falls between physical pixels 239 and 240;
    // a shadow rendered at scale 1 and stretched would smear it over a pixel.
    const auto path = squarePath (80.0f, 80.0f, 40.0f);
    qvui::DropShadow sharp { { juce::Colours::black, 0, {}, 0 } };
    const auto image = renderOnCanvas (sharp, path, 2.0f);

    EXPECT_EQ (alphaAt (image, 239, 200), 255);
    EXPECT_EQ (alphaAt (image, 240, 200), 0);
}

//==============================================================================
class ShadowCache : public ::testing::Test
{
protected:
    void renderOnce (const juce::Path& shape, float scale = 1.0f, juce::Point<int> origin = {})
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        // The origin and scale are applied before rendering, so tests can see whether a
        // translation or a scale change invalidates the cached image.
        g.setOrigin (origin);
        g.addTransform (juce::AffineTransform::scale (scale));
        drop.render (g, shape);
        inner.render (g, shape);
    }

    void expectRenders (int expected)
    {
        EXPECT_EQ (drop.getRenderCount(), expected);
        EXPECT_EQ (inner.getRenderCount(), expected);
    }

    void styleBoth (juce::Colour colour, float radius, juce::Point<float> offset)
    {
        qvui::styleDropShadow (drop, colour, radius, offset);
        qvui::styleInnerShadow (inner, colour, radius, offset);
    }

    juce::Path path = squarePath (20.0f, 20.0f, 40.0f);
    qvui::DropShadow drop;
    qvui::InnerShadow inner;
};

TEST_F (ShadowCache, EqualSettingsKeepTheImageAndChangesRebuildIt)
{
    styleBoth (juce::Colours::black, 4.0f, { 0.0f, 4.0f });
    renderOnce (path);
    renderOnce (path, 1.0f, { 13, 7 });
    // The second render is shifted by (13, 7) yet reuses the image, so a translation alone does
    // not rebuild.
    expectRenders (1);

    struct Restyle
    {
        const char* what;
        juce::Colour colour;
        float radius;
        juce::Point<float> offset;
        bool rebuilds;
    };

    // Radius and offsets are truncated toward zero before comparing: 4.9 reads as 4, and (0.7,
    // 4.99) as (0, 4). A radius of -3 clamps to 0, and a later offset of -0.9 truncates to 0,
    // matching the stored 0.
    const Restyle restyles[] = {
        { "the same values again", juce::Colours::black, 4.0f, { 0.0f, 4.0f }, false },
        { "a radius that truncates to the same", juce::Colours::black, 4.9f, { 0.0f, 4.0f }, false },
        { "offsets that truncate toward zero to the same", juce::Colours::black, 4.0f, { 0.7f, 4.99f }, false },
        { "a new radius", juce::Colours::black, 6.0f, { 0.0f, 4.0f }, true },
        { "a negative radius, clamped to 0", juce::Colours::black, -3.0f, { 0.0f, 4.0f }, true },
        { "radius 0 again", juce::Colours::black, 0.0f, { -0.9f, 4.0f }, false },
        { "a new offset", juce::Colours::black, 0.0f, { -1.0f, 4.0f }, true },
        { "a new colour", juce::Colours::red, 0.0f, { -1.0f, 4.0f }, true },
    };

    int renders = 1;

    for (const auto& r : restyles)
    {
        SCOPED_TRACE (r.what);
        styleBoth (r.colour, r.radius, r.offset);
        renderOnce (path);
        renders += r.rebuilds ? 1 : 0;
        expectRenders (renders);
    }
}

TEST_F (ShadowCache, NewPathShapeOrScaleRebuildsIt)
{
    styleBoth (juce::Colours::black, 4.0f, { 0.0f, 4.0f });
    renderOnce (path);

    juce::Path sameBoundsOtherShape;
    sameBoundsOtherShape.addEllipse (20.0f, 20.0f, 40.0f, 40.0f);
    // Equal bounds with a different shape show that the cache compares the path itself, not only
    // its bounds.
    ASSERT_EQ (sameBoundsOtherShape.getBounds(), path.getBounds());

    renderOnce (sameBoundsOtherShape);
    expectRenders (2);

    // A new square equal to the original rebuilds once because the previous path was the ellipse;
    // the equal square that follows reuses the image, so paths compare by content.
    renderOnce (squarePath (20.0f, 20.0f, 40.0f));
    expectRenders (3);
    renderOnce (squarePath (20.0f, 20.0f, 40.0f));
    expectRenders (3);

    // A new scale rebuilds once, and the same scale again reuses the image.
    renderOnce (path, 2.0f);
    expectRenders (4);
    renderOnce (path, 2.0f);
    expectRenders (4);
}

TEST_F (ShadowCache, DropStylingZeroesTheSpreadAndInnerStylingKeepsIt)
{
    // Built directly with spread 3, which the styling calls below treat differently.
    drop = qvui::DropShadow { { juce::Colours::black, 4, { 0, 4 }, 3 } };
    inner = qvui::InnerShadow { { juce::Colours::black, 4, { 0, 4 }, 3 } };
    renderOnce (path);
    expectRenders (1);

    styleBoth (juce::Colours::black, 4.0f, { 0.0f, 4.0f });
    renderOnce (path);
    // styleDropShadow sets the spread to 0, which differs from the stored 3, so the drop shadow
    // rebuilds. styleInnerShadow keeps spread 3, so the inner shadow's settings still match and it
    // reuses its image.
    EXPECT_EQ (drop.getRenderCount(), 2);
    EXPECT_EQ (inner.getRenderCount(), 1);
}
