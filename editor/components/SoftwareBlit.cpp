/*
 * Checks, through the renderer's protected state, whether a Graphics draws into a software image
 * with only a translation, full opacity and a clip made of rectangles. If it does, a DirectTarget
 * holds that image's pixels and blends ARGB rows into it, clipped to the image and to each clip
 * rectangle, using a row blender chosen for the target's format and stride. drawImageAt takes this
 * path for every area when it can; otherwise it narrows the clip and lets the framework draw. A
 * DirectTarget refers to the renderer's clip list, so it must not outlive the Graphics state it
 * was found from.
 */
#include "editor/components/SoftwareBlit.h"

#include <algorithm>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace SoftwareBlit
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

// The renderer keeps its current state (image, origin, clip, opacity) in a protected member;
// a pointer to it formed through a derived class reads it without touching the renderer.
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer) noexcept
    {
        // The pointer to the protected member stack is formed through the derived class and then
        // applied to the base object; dereferencing the stack gives its current state.
        return *(renderer.*(&RendererState::stack));
    }
};

// Each channel becomes min (255, source + ((target * (256 - source alpha)) >> 8)), as
// PixelARGB::blend and PixelRGB::blend compute it; an RGB target keeps its fourth byte.
static_assert (juce::PixelARGB::indexA == 3 && juce::PixelRGB::indexB == 0,
               "the byte layout below is the little-endian one");

template <int targetStride, bool targetHasAlpha>
void blendRow (const juce::uint8* source, juce::uint8* target, int numPixels) noexcept
{
    constexpr int channels = targetHasAlpha ? 4 : 3;
    int i = 0;

   #if defined (__SSE2__) || defined (_M_X64)
    if constexpr (targetStride == 4)
    {
        const auto zero = _mm_setzero_si128();
        // The factor is 256 - alpha, as in the scalar loop: with alpha 255 the target channel
        // becomes (dst * 1) >> 8 = 0.
        const auto opaque = _mm_set1_epi16 (256);
        // For an RGB target with stride 4, byte 3 of each pixel is not a channel. This mask
        // selects that byte, so the store writes back the target's own value there.
        const auto kept = _mm_set1_epi32 (targetHasAlpha ? 0 : (int) 0xff000000);

        const auto blendTwo = [opaque] (__m128i src, __m128i dst)
        {
            const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (src, 0xff), 0xff);
            // Before the shift a lane holds at most 255 * 256 = 65280, which fits in 16 unsigned
            // bits. The sum can reach 510, and packus later saturates it to 255, just as std::min
            // does in the scalar loop.
            return _mm_add_epi16 (src, _mm_srli_epi16 (_mm_mullo_epi16 (dst, _mm_sub_epi16 (opaque, alpha)), 8));
        };

        // The loop takes four pixels per step, and the scalar loop finishes the 0 to 3 that
        // remain. For example, 10 pixels go as two vector steps and two scalar ones.
        for (; i + 4 <= numPixels; i += 4)
        {
            const auto src = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + 4 * i));
            auto* out = reinterpret_cast<__m128i*> (target + 4 * i);
            const auto dst = _mm_loadu_si128 (out);
            const auto blended = _mm_packus_epi16 (blendTwo (_mm_unpacklo_epi8 (src, zero), _mm_unpacklo_epi8 (dst, zero)),
                                                   blendTwo (_mm_unpackhi_epi8 (src, zero), _mm_unpackhi_epi8 (dst, zero)));
            _mm_storeu_si128 (out, _mm_or_si128 (_mm_andnot_si128 (kept, blended), _mm_and_si128 (kept, dst)));
        }
    }
   #endif

    for (; i < numPixels; ++i)
    {
        const auto* src = source + 4 * i;
        auto* dst = target + targetStride * i;
        // Example: with source alpha 128, remaining is 128, so a target channel of 200 under a
        // source channel of 100 becomes min (255, 100 + (200 * 128 >> 8)) = 200.
        const auto remaining = 256 - (int) src[juce::PixelARGB::indexA];

        for (int c = 0; c < channels; ++c)
            dst[c] = (juce::uint8) std::min (255, src[c] + ((dst[c] * remaining) >> 8));
    }
}

// Only ARGB at stride 4 and RGB at stride 4 or 3 get a blender. Any other format returns nullptr,
// and find then gives nothing.
DirectTarget::RowBlender rowBlenderFor (const juce::Image::BitmapData& target)
{
    if (target.pixelFormat == juce::Image::ARGB)
        return target.pixelStride == 4 ? blendRow<4, true> : nullptr;

    if (target.pixelFormat == juce::Image::RGB)
        return target.pixelStride == 4 ? blendRow<4, false> : target.pixelStride == 3 ? blendRow<3, false> : nullptr;

    return nullptr;
}
} // namespace

DirectTarget::DirectTarget (const juce::Image& imageToUse, juce::Point<int> originToUse,
                            const juce::RectangleList<int>& clipToUse, RowBlender blender)
    : image (imageToUse), pixels (image, juce::Image::BitmapData::readWrite), origin (originToUse),
      clip (clipToUse), blendPixels (blender)
{
}

std::unique_ptr<DirectTarget> DirectTarget::find (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr)
        return {};

    auto& state = RendererState::of (*renderer);

    // Each test rules out a case the direct blend cannot reproduce: a transform beyond
    // translation, a fill colour below full alpha, or no clip at all.
    if (! state.transform.isOnlyTranslated || state.fillType.colour.getAlpha() != 255 || state.clip == nullptr)
        return {};

    // Only a clip stored as a rectangle list qualifies; any other kind of clip makes find return
    // nothing.
    const auto* region = dynamic_cast<const SavedState::RectangleListRegionType*> (state.clip.get());

    if (region == nullptr || ! state.image.isValid())
        return {};

    const juce::Image::BitmapData probe (state.image, juce::Image::BitmapData::readOnly);
    const auto blender = rowBlenderFor (probe);

    if (blender == nullptr)
        return {};

    return std::make_unique<DirectTarget> (state.image, state.transform.offset, region->clip, blender);
}

void DirectTarget::blend (const juce::Image::BitmapData& source, juce::Rectangle<int> area) const
{
    jassert (source.pixelFormat == juce::Image::ARGB && source.pixelStride == 4);
    // Example: area (-5, 0, 20, 10) on a 10 x 8 source becomes (0, 0, 10, 8), so no row is read
    // past the source.
    const auto inside = area.getIntersection ({ source.width, source.height });

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        blendRow (source.getPixelPointer (inside.getX(), y), inside.getX(), y, inside.getWidth());
}

void DirectTarget::blendRow (const juce::uint8* source, int x, int y, int width) const
{
    // What the framework would touch: the row placed at the origin, inside the target image
    // and the clip.
    const auto placed = juce::Rectangle<int> (x, y, width, 1) + origin;
    const auto visible = placed.getIntersection (image.getBounds());

    if (visible.isEmpty())
        return;

    for (const auto& clipArea : clip)
    {
        const auto run = clipArea.getIntersection (visible);

        if (run.isEmpty())
            continue;

        // The source pointer is advanced by how far the run starts past the placed row. A row
        // placed at x 10 and clipped to a run starting at 14 skips 4 pixels, which is 16 bytes.
        blendPixels (source + (run.getX() - placed.getX()) * 4, pixels.getPixelPointer (run.getX(), run.getY()), run.getWidth());

       #if defined (__SSE2__) || defined (_M_X64)
        // Rows come in pairs from the top down, and the next pair mostly covers the same
        // columns: ask for its target pixels now, so that they are there when needed.
        if (run.getY() + 2 < image.getHeight())
        {
            const auto* ahead = reinterpret_cast<const char*> (pixels.getPixelPointer (run.getX(), run.getY() + 2));

            for (int offset = 0; offset < run.getWidth() * pixels.pixelStride; offset += 64)
                _mm_prefetch (ahead + offset, _MM_HINT_T0);
        }
       #endif
    }
}

void drawImageAt (juce::Graphics& g, const juce::Image& image, const juce::RectangleList<int>& areas)
{
    if (! image.isValid() || areas.isEmpty() || g.isClipEmpty())
        return;

    if (image.getFormat() == juce::Image::ARGB)
    {
        if (const auto target = DirectTarget::find (g))
        {
            const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);

            // A stride other than 4 falls through to the framework path below, as a non-ARGB image
            // does and as a Graphics that find rejects does.
            if (source.pixelStride == 4)
            {
                for (const auto& area : areas)
                    target->blend (source, area);

                return;
            }
        }
    }

    // The saved state restores the clip that reduceClipRegion narrows. The areas are in image
    // pixels, which equal Graphics coordinates because the image is drawn at 0, 0.
    juce::Graphics::ScopedSaveState saved (g);

    if (g.reduceClipRegion (areas))
        g.drawImageAt (image, 0, 0);
}
} // namespace SoftwareBlit
