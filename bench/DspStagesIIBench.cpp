/*
 * Times three stages on the noise source: the input auto gain, the micro-pitch doubler, and the
 * auto-gain compensator's loudness measurement. Each runs at 64- and 512-sample blocks. A
 * default-constructed processor supplies only the parameter tree that the first two stages read
 * every block. Each case uses its own noise seed, and the compensator case pairs two different
 * sources so that its dry and wet blocks never match.
 */
#include "BenchSupport.h"

#include "dsp/AutoGainCompensator.h"
#include "dsp/InputAutoGain.h"
#include "dsp/MicroPitchDoubler.h"
#include "processor/PluginProcessor.h"

namespace
{
// Every stage at the parameter defaults: input gain on, both doubler voices shifted (±10 cents).
void InputAutoGainProcess (benchmark::State& state)
{
    // Constructed only for internalParameters, which process reads at the defaults.
    AudioProcessor processor;
    InputAutoGain stage;
    stage.prepare (bench::sampleRate, (int) state.range (0));
    const juce::ScopedNoDenormals noDenormals;
    bench::timeBlocks (state, bench::makeNoiseSource (1),
                       [&] (auto& block) { stage.process (block, processor.internalParameters); });
}

void MicroPitchDoublerProcess (benchmark::State& state)
{
    AudioProcessor processor;
    MicroPitchDoubler stage;
    // The channel count is passed explicitly because this prepare takes no ProcessSpec.
    stage.prepare (bench::sampleRate, (int) state.range (0), bench::channels);
    const juce::ScopedNoDenormals noDenormals;
    bench::timeBlocks (state, bench::makeNoiseSource (2),
                       [&] (auto& block) { stage.process (block, processor.internalParameters); });
}

void AutoGainCompensatorComputeGain (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AutoGainCompensator compensator;
    compensator.prepare ({ bench::sampleRate, (juce::uint32) blockSize, (juce::uint32) bench::channels });
    const auto wetSource = bench::makeNoiseSource (4);
    juce::AudioBuffer<float> wet (bench::channels, blockSize);
    int wetPosition = 0;
    const juce::ScopedNoDenormals noDenormals;

    // The dry block comes from seed 3. The wet block, from seed 4, advances in step and wraps at
    // the same positions because both buffers have the same size.
    bench::timeBlocks (state, bench::makeNoiseSource (3), [&] (auto& dry)
    {
        bench::copyNextBlock (wetSource, wet, wetPosition);
        // Amount 1, full strength and a 12 dB limit, so the returned gain is the measured
        // compensation clamped to ±12 dB. DoNotOptimize keeps the call from being discarded.
        benchmark::DoNotOptimize (compensator.computeGain (dry, wet, 1.0f, 1.0f, 12.0f));
    });
}
} // namespace

// The argument is the block size; it sets both the prepared maximum and every timed block.
BENCHMARK (InputAutoGainProcess)->Arg (64)->Arg (512);
BENCHMARK (MicroPitchDoublerProcess)->Arg (64)->Arg (512);
BENCHMARK (AutoGainCompensatorComputeGain)->Arg (64)->Arg (512);
