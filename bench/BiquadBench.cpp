/*
 * Sets up one to four peaking sections whose centres step up by 1500 Hz from 500 Hz (section 2
 * sits at 3500 Hz, Q 0.7, gain factor 1.5) and times them two ways over the same noise. The
 * framework case runs one ProcessorDuplicator per section, while the kernel case hands an array of
 * Biquad pointers to processInSeries in a single call.
 */
#include "BenchSupport.h"

#include "dsp/Biquad.h"

#include <juce_dsp/juce_dsp.h>

// Peaking sections in series on a stereo block: the framework's filters one after the other
// against the kernel's single pass. ns_per_frame is nanoseconds per stereo frame.
namespace
{
// Both cases size their fixed arrays with this, so the section argument registered below must not
// exceed 4.
constexpr int maximumSectionsInBench = 4;

void setPeak (juce::dsp::IIR::Coefficients<float>& set, int index)
{
    set = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (bench::sampleRate, 500.0 + 1500.0 * index, 0.7f, 1.5f);
}

void Biquad_FrameworkSections (benchmark::State& state)
{
    const auto sections = (int) state.range (1);
    using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    // Each duplicator runs one filter per channel, and all of them read the coefficients held in
    // its shared state.
    Filter filters[maximumSectionsInBench];
    for (int k = 0; k < sections; ++k)
    {
        // The coefficients are set before prepare, so the per-channel filters start from the peak
        // rather than from defaults.
        setPeak (*filters[k].state, k);
        filters[k].prepare ({ bench::sampleRate, (juce::uint32) state.range (0), (juce::uint32) bench::channels });
    }
    // Denormals stay flushed for the rest of the function, so both cases are timed under the same
    // floating-point mode.
    const juce::ScopedNoDenormals noDenormals;
    bench::timeBlocks (state, bench::makeNoiseSource(), [&] (auto& block)
    {
        // The block only wraps the buffer, so each section filters the same samples in place, one
        // after another.
        juce::dsp::AudioBlock<float> audio (block);
        for (int k = 0; k < sections; ++k)
            filters[k].process (juce::dsp::ProcessContextReplacing<float> (audio));
    });
}

void Biquad_KernelSections (benchmark::State& state)
{
    const auto sections = (int) state.range (1);
    nimbdsp::Biquad filters[maximumSectionsInBench];
    nimbdsp::Biquad* chain[maximumSectionsInBench];
    for (int k = 0; k < sections; ++k)
    {
        setPeak (*filters[k].state, k);
        filters[k].prepare ({ bench::sampleRate, (juce::uint32) state.range (0), (juce::uint32) bench::channels });
        // processInSeries walks only the first `sections` entries, so the unset tail of the array
        // is never read.
        chain[k] = &filters[k];
    }
    const juce::ScopedNoDenormals noDenormals;
    bench::timeBlocks (state, bench::makeNoiseSource(), [&] (auto& block)
    { nimbdsp::processInSeries (chain, sections, block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples()); });
}
} // namespace

// range(0) is the 512-sample block and range(1) is the section count, so this registers four
// cases.
BENCHMARK (Biquad_FrameworkSections)->ArgsProduct ({ { 512 }, { 1, 2, 3, 4 } });
BENCHMARK (Biquad_KernelSections)->ArgsProduct ({ { 512 }, { 1, 2, 3, 4 } });
