#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/SparkleComponent.h"

#include <memory>

namespace
{
constexpr float frameTime = 1.0f / 30.0f;

// Exists only to create the framework's shutdown list, which lives in a function-local static.
struct ShutdownListProbe : juce::DeletedAtShutdown {};

void ensureJuce()
{
    // The shutdown list must be created before the initialiser so that it outlives the
    // initialiser's destructor, which empties it at exit.
    static const auto juceInitialiser = []
    {
        delete new ShutdownListProbe();
        return std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }();
}

// A field whose births keep all 80 records busy, as at the busiest moment of the editor.
void fillPool (SparkleComponent& field, int width, int height)
{
    field.setBounds (0, 0, width, height);
    field.setVisible (true);
    field.particleSettings.density = 2000.0f;

    for (int i = 0; i < 90; ++i)
        field.advance (frameTime, -12.0f, 1.0f, 0.5f);
}

// A busy field of the benchmark's size and the image it paints into.
struct BusyField
{
    explicit BusyField (const benchmark::State& state)
        : target (juce::Image::ARGB, (int) state.range (0), (int) state.range (1), true)
    {
        ensureJuce();
        fillPool (field, target.getWidth(), target.getHeight());
    }

    void paint()
    {
        field.paint (graphics);
        benchmark::DoNotOptimize (target.getPixelData());
    }

    SparkleComponent field { Palette {} };
    juce::Image target;
    juce::Graphics graphics { target };
};

// One editor frame in software: advance, then the paint that composes, upsamples and blends.
void sparkleAdvanceAndPaint (benchmark::State& state)
{
    BusyField busy (state);

    for (auto _ : state)
    {
        busy.field.advance (frameTime, -12.0f, 1.0f, 0.5f);
        busy.paint();
    }

    state.counters["live"] = busy.field.getNumLiveParticles();
}

// Another paint of a frame already composed, upsampled and kept: the blend into the target.
void sparkleRepaint (benchmark::State& state)
{
    BusyField busy (state);

    // The first paint of a frame keeps no full frame, the second keeps it.
    busy.paint();
    busy.paint();

    for (auto _ : state)
        busy.paint();
}

// The upsampling pass alone, for the breakdown of a frame.
void sparkleUpsample (benchmark::State& state)
{
    ensureJuce();
    const auto width = ((int) state.range (0) + 1) / 2;
    const auto height = ((int) state.range (1) + 1) / 2;

    juce::Image half (juce::Image::ARGB, width, height, true);
    juce::Image scratch, full;
    juce::Random random (7);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            half.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));

    for (auto _ : state)
    {
        SparkleComponent::upsample (half, scratch, full);
        benchmark::DoNotOptimize (full.getPixelData());
    }
}
} // namespace

BENCHMARK (sparkleAdvanceAndPaint)->Args ({ 800, 572 })->Args ({ 1493, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (sparkleRepaint)->Args ({ 800, 572 })->Args ({ 1493, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (sparkleUpsample)->Args ({ 800, 572 })->Args ({ 1493, 1068 })->Unit (benchmark::kMillisecond);
