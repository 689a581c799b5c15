#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>

namespace bench
{
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;
constexpr int sourceSamples = 1 << 16;

/** Stereo noise that the benchmarks cycle through, so the code sees changing audio without
    the cost of generating it inside the timed loop. */
inline juce::AudioBuffer<float> makeNoiseSource (int seed = 1)
{
    juce::AudioBuffer<float> source (channels, sourceSamples);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < sourceSamples; ++i)
            source.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);
    return source;
}

/** Copies the next block of `source` into `block`, wrapping at the end. */
inline void copyNextBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& block, int& position)
{
    const int n = block.getNumSamples();
    if (position + n > source.getNumSamples())
        position = 0;
    for (int c = 0; c < block.getNumChannels(); ++c)
        block.copyFrom (c, 0, source, c, position, n);
    position += n;
}

/** Times the benchmark loop and reports it as a plain number of nanoseconds per stereo frame
    (a rate counter would print it with a seconds unit). The block size is the case's argument. */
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

/** The timed loop most cases share: every iteration copies the next block of `source` into a
    work block of the case's block size and hands it to `process` (the copy is timed too, as the
    processor's copy into its wet buffer would be), then reports ns_per_frame. */
template <typename Process>
void timeBlocks (benchmark::State& state, const juce::AudioBuffer<float>& source, Process&& process)
{
    juce::AudioBuffer<float> block (channels, (int) state.range (0));
    int position = 0;
    const NsPerFrame timing (state);

    for (auto _ : state)
    {
        copyNextBlock (source, block, position);
        process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}
} // namespace bench
