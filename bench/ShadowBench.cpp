#include "editor/components/Shadows.h"

#include <benchmark/benchmark.h>

namespace
{
// The amount knob's outer disc in its 660-unit square at full design size: R = 0.405 * 660,
// shadow radius and drop 0.0646 R truncated, as the knob styles them.
constexpr float knobSquarePixels = 660.0f;
constexpr float knobRadiusPixels = 0.405f * knobSquarePixels;
constexpr int knobShadowRadius = (int) (0.0646f * knobRadiusPixels);
constexpr float discLeftPixels = 70.0f;
constexpr float discTopPixels = 50.0f;
constexpr int canvasPixels = 800;

juce::Path knobDisc()
{
    juce::Path disc;
    disc.addEllipse (discLeftPixels, discTopPixels, 2.0f * knobRadiusPixels, 2.0f * knobRadiusPixels);
    return disc;
}

template <typename Shadow>
void renderShadow (benchmark::State& state, bool cached)
{
    const auto disc = knobDisc();
    juce::Image canvas (juce::Image::ARGB, canvasPixels, canvasPixels, true);
    juce::Graphics g (canvas);
    Shadow shadow { { juce::Colour (0xFFFFD6E3), knobShadowRadius, { 0, knobShadowRadius }, 0 } };
    shadow.render (g, disc);
    int radius = knobShadowRadius;

    for (auto _ : state)
    {
        if (! cached)
            shadow.setRadius (radius = (radius == knobShadowRadius ? knobShadowRadius + 1 : knobShadowRadius));

        shadow.render (g, disc);
        benchmark::ClobberMemory();
    }

    state.counters["rebuilds"] = (double) shadow.getRenderCount();
}

// Baseline for the cached figures: drawing a shadow-sized translucent image by itself.
void BM_PlainImageDrawOfShadowSize (benchmark::State& state)
{
    // The knob shadow's cached image: the disc grown by the blur's reach (three sigmas of
    // radius / 2) and a 2-pixel border on each side.
    constexpr int shadowMarginPixels = (3 * knobShadowRadius + 1) / 2 + 2;
    constexpr int shadowImagePixels = (int) (2.0f * knobRadiusPixels) + 1 + 2 * shadowMarginPixels;
    juce::Image canvas (juce::Image::ARGB, canvasPixels, canvasPixels, true);
    juce::Image shadowSized (juce::Image::ARGB, shadowImagePixels, shadowImagePixels, true);
    shadowSized.clear (shadowSized.getBounds(), juce::Colours::black.withAlpha (0.5f));
    juce::Graphics g (canvas);

    for (auto _ : state)
    {
        g.drawImageTransformed (shadowSized, juce::AffineTransform::translation (discLeftPixels - shadowMarginPixels,
                                                                                 discTopPixels + knobShadowRadius - shadowMarginPixels));
        benchmark::ClobberMemory();
    }
}

void BM_DropShadowKnobUncached (benchmark::State& state) { renderShadow<qvui::DropShadow> (state, false); }
void BM_DropShadowKnobCached (benchmark::State& state) { renderShadow<qvui::DropShadow> (state, true); }
void BM_InnerShadowKnobUncached (benchmark::State& state) { renderShadow<qvui::InnerShadow> (state, false); }
void BM_InnerShadowKnobCached (benchmark::State& state) { renderShadow<qvui::InnerShadow> (state, true); }
} // namespace

BENCHMARK (BM_PlainImageDrawOfShadowSize)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DropShadowKnobUncached)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DropShadowKnobCached)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_InnerShadowKnobUncached)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_InnerShadowKnobCached)->Unit (benchmark::kMicrosecond);
