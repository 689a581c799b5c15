/*
 * Checks that SoftwareBlit::drawImageAt, given a list of areas, leaves a target byte for byte as
 * the framework does when it reduces the clip to those areas and draws the image at the origin.
 * The check runs on ARGB, RGB and four-byte RGB targets under several Graphics states, and each
 * state also fixes whether SoftwareBlit::DirectTarget::find must report a direct target. A random
 * premultiplied source and a random target are copied, drawn once by each route, and compared
 * across all raw bytes, padding included. A second test checks that no areas, or an empty clip,
 * leave a cleared target untouched.
 */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "editor/components/SoftwareBlit.h"

#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

namespace
{
// An RGB image with four bytes to a pixel, the kind the X11 window images are; the fourth byte
// is not the image's and must come out as it went in.
class FourByteRgbPixelData : public juce::ImagePixelData
{
public:
    // Rows are packed with no padding, so the buffer is exactly w × h × 4 bytes and matches the
    // lineStride set below.
    FourByteRgbPixelData (int w, int h) : juce::ImagePixelData (juce::Image::RGB, w, h), pixels ((size_t) (w * h * 4)) {}

    // The renderer wraps this same pixel data, so drawing through a Graphics on the image writes
    // straight into the pixels vector.
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // Worked example: x = 2, y = 1 on a 61-wide image gives (61 + 2) × 4 = 252 bytes into the
        // buffer.
        const auto offset = (size_t) ((y * width + x) * 4);
        bitmap.data = pixels.data() + offset;
        // The size counts only the bytes from the requested pixel to the end of the buffer.
        bitmap.size = pixels.size() - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = width * 4;
        bitmap.pixelStride = 4;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    // The copy gets its own pixel buffer, so drawing into one image afterwards leaves the other's
    // bytes as they were.
    juce::ImagePixelData::Ptr clone() override
    {
        auto* copy = new FourByteRgbPixelData (width, height);
        copy->pixels = pixels;
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    std::vector<juce::uint8> pixels;
};

enum class TargetKind { argb, rgb, fourByteRgb };

// The four-byte kind wraps the custom pixel data above. The other two kinds are cleared software
// images in the chosen format.
juce::Image makeTarget (TargetKind kind, int w, int h)
{
    if (kind == TargetKind::fourByteRgb)
        return juce::Image (*new FourByteRgbPixelData (w, h));

    return juce::Image (kind == TargetKind::argb ? juce::Image::ARGB : juce::Image::RGB, w, h, true, juce::SoftwareImageType());
}

// Every byte of the image's memory, padding and fourth bytes included.
std::vector<juce::uint8> rawBytes (const juce::Image& image)
{
    // Each row adds lineStride bytes. A 61-pixel four-byte row therefore adds 244 bytes, fourth
    // bytes included.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint8> bytes;

    for (int y = 0; y < data.height; ++y)
        bytes.insert (bytes.end(), data.getLinePointer (y), data.getLinePointer (y) + data.lineStride);

    return bytes;
}

// Every byte of each row is randomised first. The premultiplied pass then rewrites four bytes per
// pixel, so it is only used on the ARGB source.
void fillRandomly (juce::Image& image, juce::Random& random, bool premultiplied)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < data.height; ++y)
    {
        auto* line = data.getLinePointer (y);

        for (int i = 0; i < data.lineStride; ++i)
            line[i] = (juce::uint8) random.nextInt (256);

        // Targets keep fully random bytes, fourth bytes and padding included, so any byte the blit
        // disturbs shows up in the comparison.
        if (! premultiplied)
            continue;

        // Alpha 0 and 255 often, every channel at most the alpha, as premultiplied pixels are.
        for (int x = 0; x < data.width; ++x)
        {
            auto* pixel = line + 4 * x;
            const auto pick = random.nextInt (4);
            const auto alpha = pick == 0 ? 0 : pick == 1 ? 255 : random.nextInt (256);
            pixel[juce::PixelARGB::indexA] = (juce::uint8) alpha;

            for (int c : { juce::PixelARGB::indexR, juce::PixelARGB::indexG, juce::PixelARGB::indexB })
                pixel[c] = (juce::uint8) random.nextInt (alpha + 1);
        }
    }
}

// name labels the case in output and test names, setUp applies the same Graphics state to both
// routes, and direct is the expected answer of DirectTarget::find.
struct BlitCase
{
    const char* name;
    std::function<void (juce::Graphics&)> setUp;
    bool direct;
};

// These overloads let gtest print a parameter by its name rather than as raw bytes.
void PrintTo (const BlitCase& c, std::ostream* os) { *os << c.name; }
void PrintTo (TargetKind kind, std::ostream* os) { *os << (kind == TargetKind::argb ? "ARGB" : kind == TargetKind::rgb ? "RGB" : "four-byte RGB"); }

class SoftwareBlitTest : public ::testing::TestWithParam<std::tuple<TargetKind, BlitCase>> {};

// The direct blend must leave every byte as the framework's clipped image draw leaves it.
TEST_P (SoftwareBlitTest, LeavesTheTargetAsTheFrameworkDrawDoes)
{
    const auto [kind, c] = GetParam();
    // A fixed seed gives every run the same source, target and areas.
    juce::Random random (42);

    // The source is wider than the 61-pixel target but shorter than its 53 rows, so the blit is
    // cut off on one axis and not on the other.
    juce::Image source (juce::Image::ARGB, 67, 45, false, juce::SoftwareImageType());
    fillRandomly (source, random, true);

    // Disjoint runs, some reaching past the source and the target, as the frame's drawn area
    // gives them.
    juce::RectangleList<int> areas;

    // Rows are 2 pixels high and step by 2, and within a row starts step by 13 while widths are at
    // most 10, so no two rectangles overlap. Example: at y = -2, y % 5 is -2, so starts run -5, 8,
    // 21 and onwards. At y = 4 they run 1, 14 and onwards.
    for (int y = -2; y < 50; y += 2)
        for (int x = -3 + (y % 5); x < 70; x += 13)
            areas.addWithoutMerging ({ x, y, 1 + random.nextInt (10), 2 });

    auto direct = makeTarget (kind, 61, 53);
    fillRandomly (direct, random, false);
    // The copy is taken before any drawing, so both routes start from identical bytes.
    const auto framework = direct.createCopy();

    {
        // Each Graphics lives in its own scope and is destroyed before the bytes are read back.
        juce::Graphics g (direct);
        c.setUp (g);
        // The cases with a transform, an opacity or a path clip expect no direct target. The
        // others expect one.
        EXPECT_EQ (SoftwareBlit::DirectTarget::find (g) != nullptr, c.direct);
        SoftwareBlit::drawImageAt (g, source, areas);
    }

    {
        juce::Graphics g (framework);
        c.setUp (g);
        g.reduceClipRegion (areas);
        g.drawImageAt (source, 0, 0);
    }

    EXPECT_EQ (rawBytes (direct), rawBytes (framework));
}

// Three target kinds by eight states give 24 tests, named for example Rgb_clipped.
INSTANTIATE_TEST_SUITE_P (
    Blit, SoftwareBlitTest,
    ::testing::Combine (
        ::testing::Values (TargetKind::argb, TargetKind::rgb, TargetKind::fourByteRgb),
        ::testing::Values (
            BlitCase { "whole", [] (juce::Graphics&) {}, true },
            BlitCase { "origin", [] (juce::Graphics& g) { g.setOrigin (5, 7); }, true },
            BlitCase { "negativeOrigin", [] (juce::Graphics& g) { g.setOrigin (-9, -4); }, true },
            BlitCase { "clipped", [] (juce::Graphics& g) { g.reduceClipRegion (3, 4, 40, 30); }, true },
            BlitCase { "childrenExcluded", [] (juce::Graphics& g)
                       {
                           g.setOrigin (2, 3);
                           g.excludeClipRegion ({ 10, 10, 12, 9 });
                           g.excludeClipRegion ({ 30, 0, 5, 60 });
                       }, true },
            BlitCase { "scaled", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, false },
            BlitCase { "halfOpaque", [] (juce::Graphics& g) { g.setOpacity (0.5f); }, false },
            BlitCase { "roundClip", [] (juce::Graphics& g)
                       {
                           juce::Path round;
                           round.addEllipse (4.0f, 3.0f, 50.0f, 40.0f);
                           g.reduceClipRegion (round);
                       }, false })),
    [] (const auto& testInfo)
    {
        const auto kind = std::get<0> (testInfo.param);
        return std::string (kind == TargetKind::argb ? "Argb_" : kind == TargetKind::rgb ? "Rgb_" : "FourByteRgb_")
             + std::get<1> (testInfo.param).name;
    });

TEST (SoftwareBlit, DrawsNothingWithNoAreasOrAnEmptyClip)
{
    juce::Random random (3);
    juce::Image source (juce::Image::ARGB, 20, 20, false);
    fillRandomly (source, random, true);
    juce::Image target (juce::Image::ARGB, 20, 20, true);

    {
        juce::Graphics g (target);
        SoftwareBlit::drawImageAt (g, source, {});
        // The clip is reduced only after the first call, so the first call tests an empty list and
        // the second tests an empty clip covering the whole source area.
        g.reduceClipRegion (0, 0, 0, 0);
        SoftwareBlit::drawImageAt (g, source, juce::RectangleList<int> ({ 0, 0, 20, 20 }));
    }

    const juce::Image::BitmapData data (target, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            ASSERT_EQ (data.getPixelColour (x, y).getARGB(), 0u) << x << ", " << y;
}
} // namespace
