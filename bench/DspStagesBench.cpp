#include <benchmark/benchmark.h>

#include <chrono>

#include "dsp/AxExciter.h"
#include "dsp/DeEsser.h"
#include "dsp/EqSection.h"
#include "processor/PluginProcessor.h"

// The de-esser, the equaliser and the AX exciter on their own, at 48 kHz stereo with the
// parameter defaults, as the wet chain runs them. Every iteration copies a fixed block of
// noise into the work buffer first (the processor's copy into its wet buffer, in effect) so
// the stages always see the same signal. ns_per_frame is nanoseconds per stereo frame,
// copy included.
namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchChannels = 2;

struct BenchSignal
{
    juce::AudioBuffer<float> source, work;

    explicit BenchSignal (int blockSize) : source (benchChannels, blockSize), work (benchChannels, blockSize)
    {
        juce::Random random (1);
        for (int c = 0; c < benchChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    }

    juce::AudioBuffer<float>& next()
    {
        for (int c = 0; c < benchChannels; ++c)
            work.copyFrom (c, 0, source, c, 0, source.getNumSamples());
        return work;
    }
};

juce::dsp::ProcessSpec specFor (int blockSize)
{
    return { benchSampleRate, (juce::uint32) blockSize, (juce::uint32) benchChannels };
}

/** Times the benchmark loop itself and reports nanoseconds per stereo frame as a plain number
    (a rate counter would print its value with a seconds unit). */
class FrameTimer
{
public:
    explicit FrameTimer (int framesPerIteration) : frames (framesPerIteration) {}

    void report (benchmark::State& state) const
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const double ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count();
        state.counters["ns_per_frame"] = ns / ((double) state.iterations() * frames);
    }

private:
    int frames;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

void DeEsser_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BenchSignal signal (blockSize);
    DeEsser deEsser;
    deEsser.prepare (specFor (blockSize));
    const juce::ScopedNoDenormals noDenormals;
    const FrameTimer timer (blockSize);

    for (auto _ : state)
    {
        // What applyDeEsserParameters writes before every block (the pre de-esser's defaults).
        deEsser.enabled = true;
        deEsser.frequencyHz = 8000.0f;
        deEsser.rangeDb = -8.0f;
        deEsser.q = 0.5f;
        deEsser.thresholdDb = -10.0f;
        deEsser.ratio = 6.0f;
        deEsser.setAttackMs (1.0f);
        deEsser.setReleaseMs (10.0f);
        deEsser.relativeToFullBand = true;

        auto& buffer = signal.next();
        deEsser.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    timer.report (state);
}

void EqSection_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BenchSignal signal (blockSize);
    AudioProcessor processor;
    EqSection eq;
    eq.prepare (specFor (blockSize));
    const juce::ScopedNoDenormals noDenormals;
    const FrameTimer timer (blockSize);

    for (auto _ : state)
    {
        auto& buffer = signal.next();
        eq.process (buffer, processor.internalParameters);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    timer.report (state);
}

void AxExciter_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BenchSignal signal (blockSize);
    AudioProcessor processor;
    AxExciter ax;
    ax.prepare (specFor (blockSize));
    const juce::ScopedNoDenormals noDenormals;
    const FrameTimer timer (blockSize);

    for (auto _ : state)
    {
        auto& buffer = signal.next();
        ax.process (buffer, processor.internalParameters);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    timer.report (state);
}

// The AX exciter while its drive keeps moving: every block starts a new ramp, so the shaping
// steps all five smoothers per sample and the generator curve runs on the per-sample path.
void AxExciter_ProcessBlockRamping (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BenchSignal signal (blockSize);
    AudioProcessor processor;
    auto* drive = processor.internalParameters.getRawParameterValue ("axSaturationDriveDb");
    AxExciter ax;
    ax.prepare (specFor (blockSize));
    const juce::ScopedNoDenormals noDenormals;
    const FrameTimer timer (blockSize);
    bool high = false;

    for (auto _ : state)
    {
        drive->store ((high = ! high) ? 18.0f : 12.0f);
        auto& buffer = signal.next();
        ax.process (buffer, processor.internalParameters);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    timer.report (state);
}
} // namespace

BENCHMARK (DeEsser_ProcessBlock)->Arg (64)->Arg (512);
BENCHMARK (EqSection_ProcessBlock)->Arg (64)->Arg (512);
BENCHMARK (AxExciter_ProcessBlock)->Arg (64)->Arg (512);
BENCHMARK (AxExciter_ProcessBlockRamping)->Arg (64)->Arg (512);
