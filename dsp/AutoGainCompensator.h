#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/Biquad.h"

/** Keeps the output's loudness close to the input's: K-weights the dry and the processed wet
    block, compares the energy of dry + amount * wet with that of dry alone, and returns the gain
    that undoes the given share of the difference, within a maximum correction. The dry and the
    wet path each keep their own filter state, so both are weighted as continuous streams. */
class AutoGainCompensator
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    /** The linear compensation gain for this block; leaves both buffers unchanged. `strength`
        runs from 0 to 1, `maximumDb` limits the correction either way. */
    float computeGain (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet,
                       float amount, float strength, float maximumDb);

    /** `wetFilter` run in place on every channel of `wet`, then `computeGain`: the same
        results, in one pass over the samples where the channel counts allow. */
    float filterWetAndComputeGain (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& wet, nimbdsp::Biquad& wetFilter,
                                   float amount, float strength, float maximumDb);

private:
    using Filter = nimbdsp::Biquad;

    /** Updates `compensationDb` from the first channels and samples of the weighted copies. */
    void measureWeightedCopies (int numChannels, int numSamples, float amount) noexcept;
    float correctionGain (float strength, float maximumDb) const noexcept;

    /** The fused pass of `filterWetAndComputeGain` for N channels. */
    template <size_t N>
    static void filterAndWeigh (const nimbdsp::LaneSection* const* filterSections, const nimbdsp::LaneSection* const* weightingSections,
                                float* const* wet, float* const* dryWeighted, float* const* wetWeighted, int numSamples) noexcept;

    static void copy (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& copy, int numChannels, int numSamples);

    /** K-weights the copies in place: the dry and the wet channels run side by side. */
    void weightCopies (int numChannels, int numSamples) noexcept;

    Filter dryHighPass, dryShelf, wetHighPass, wetShelf;
    juce::AudioBuffer<float> dryCopy, wetCopy;
    int preparedChannels = 0;

public:
    /** The gain reached at the end of the previous block; the processor's ramp owns it. */
    float lastAppliedGain = 1.0f;

    /** The last measured loudness difference, dry against the modelled mix (positive when the
        mix is quieter); kept through silence. */
    float compensationDb = 0.0f;
};
