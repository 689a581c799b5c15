#include <benchmark/benchmark.h>

#include "dsp/AutoGainCompensator.h"
#include "dsp/InputAutoGain.h"
#include "dsp/MicroPitchDoubler.h"
#include "processor/PluginProcessor.h"

#include <chrono>

namespace
{
constexpr double stagesIISampleRate = 48000.0;
constexpr int stagesIIChannels = 2;
constexpr int stagesIISourceSamples = 1 << 16;

/** Two channels of noise that the benchmarks cycle through, so the stages see changing audio
    without the cost of generating it inside the timed loop. */
juce::AudioBuffer<float> makeStagesIISource (int seed)
{
    juce::AudioBuffer<float> source (stagesIIChannels, stagesIISourceSamples);
    juce::Random random (seed);
    for (int c = 0; c < stagesIIChannels; ++c)
        for (int i = 0; i < stagesIISourceSamples; ++i)
            source.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);
    return source;
}

/** Copies the next block of `source` into `block`, wrapping at the end. */
void nextStagesIIBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& block, int& position)
{
    const int n = block.getNumSamples();
    if (position + n > source.getNumSamples())
        position = 0;
    for (int c = 0; c < block.getNumChannels(); ++c)
        block.copyFrom (c, 0, source, c, position, n);
    position += n;
}

/** Times the benchmark loop and reports it as a plain number of nanoseconds per stereo frame
    (a rate counter would print it with a seconds unit). */
class NsPerFrame
{
public:
    explicit NsPerFrame (benchmark::State& s) : state (s) {}

    ~NsPerFrame()
    {
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        const auto frames = (double) state.iterations() * (double) state.range (0);
        state.counters["ns_per_frame"] = frames > 0.0 ? elapsed.count() / frames : 0.0;
    }

private:
    benchmark::State& state;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Every stage at the parameter defaults: input gain on, both doubler voices shifted (±10 cents).
void InputAutoGainProcess (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AudioProcessor processor;
    InputAutoGain stage;
    stage.prepare (stagesIISampleRate, blockSize);
    const auto source = makeStagesIISource (1);
    juce::AudioBuffer<float> block (stagesIIChannels, blockSize);
    int position = 0;
    const juce::ScopedNoDenormals noDenormals;
    const NsPerFrame timing (state);

    for (auto _ : state)
    {
        nextStagesIIBlock (source, block, position);
        stage.process (block, processor.internalParameters);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

void MicroPitchDoublerProcess (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AudioProcessor processor;
    MicroPitchDoubler stage;
    stage.prepare (stagesIISampleRate, blockSize, stagesIIChannels);
    const auto source = makeStagesIISource (2);
    juce::AudioBuffer<float> block (stagesIIChannels, blockSize);
    int position = 0;
    const juce::ScopedNoDenormals noDenormals;
    const NsPerFrame timing (state);

    for (auto _ : state)
    {
        nextStagesIIBlock (source, block, position);
        stage.process (block, processor.internalParameters);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

void AutoGainCompensatorComputeGain (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AutoGainCompensator compensator;
    compensator.prepare ({ stagesIISampleRate, (juce::uint32) blockSize, (juce::uint32) stagesIIChannels });
    const auto drySource = makeStagesIISource (3);
    const auto wetSource = makeStagesIISource (4);
    juce::AudioBuffer<float> dry (stagesIIChannels, blockSize), wet (stagesIIChannels, blockSize);
    int dryPosition = 0, wetPosition = 0;
    const juce::ScopedNoDenormals noDenormals;
    const NsPerFrame timing (state);

    for (auto _ : state)
    {
        nextStagesIIBlock (drySource, dry, dryPosition);
        nextStagesIIBlock (wetSource, wet, wetPosition);
        benchmark::DoNotOptimize (compensator.computeGain (dry, wet, 1.0f, 1.0f, 12.0f));
    }
}
} // namespace

BENCHMARK (InputAutoGainProcess)->Arg (64)->Arg (512);
BENCHMARK (MicroPitchDoublerProcess)->Arg (64)->Arg (512);
BENCHMARK (AutoGainCompensatorComputeGain)->Arg (64)->Arg (512);
