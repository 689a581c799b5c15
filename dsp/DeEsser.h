#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/Biquad.h"

#include <algorithm>
#include <utility>
#include <vector>

/** A mean-square follower of a block of samples, with separate attack and release. */
struct LevelDetector
{
    double sampleRate = 44100.0;
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float power = 0.0f; // the running mean of the squared signal

    void updateCoefficients() noexcept;

    /** Follows `numSamples` samples and returns the level reached, in dB (-100 below 1e-5). */
    float measure (const float* samples, int numSamples) noexcept;

    /** `measure` on two detectors at once. Each follower is a serial chain from sample to sample;
        stepping both in one loop lets the processor overlap them. The results are those of two
        separate calls. */
    static std::pair<float, float> measureBoth (LevelDetector& first, const float* firstSamples,
                                                LevelDetector& second, const float* secondSamples,
                                                int numSamples) noexcept;

    float step (float sample, float previous) const noexcept
    {
        const auto s = sample * sample;
        const auto coefficient = s > previous ? attackCoefficient : releaseCoefficient;
        return (s - previous) * coefficient + previous;
    }

    float levelDb() const noexcept;
};

/** Split-band sibilance reducer. A mono side chain is band-passed around `frequencyHz`; when
    its level relative to the full band rises above the threshold, a reduction worked out from
    the ratio and limited by the range is smoothed once per block and applied to every channel
    by a peaking filter at the same frequency and Q.

    It reads no parameters: the processor writes the settings before every block. */
class DeEsser
{
public:
    using FilterType = nimbdsp::Biquad;

    DeEsser() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void setAttackMs (float milliseconds) noexcept;
    void setReleaseMs (float milliseconds) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** The first half of `process`: measures the block and installs the main filter's
        coefficients, leaving the block untouched. False when the block is not to be filtered
        (empty, or before prepare); otherwise the caller runs `getMainFilter` on the block's
        first `getFilteredChannels` channels, alone or in series with the filters that follow. */
    bool analyse (const juce::AudioBuffer<float>& buffer) noexcept;
    FilterType& getMainFilter() noexcept { return mainFilter; }
    int getFilteredChannels (const juce::AudioBuffer<float>& buffer) const noexcept { return std::min (buffer.getNumChannels(), preparedChannels); }

    /** The smoothed reduction the peaking filter applied in the last block (0 or negative). */
    float getGainReductionDb() const noexcept { return gainReductionDb; }

    /** The shared coefficient sets, as installed for the last block. */
    const juce::dsp::IIR::Coefficients<float>& getMainCoefficients() const noexcept { return *mainFilter.state; }
    const juce::dsp::IIR::Coefficients<float>& getSideChainCoefficients() const noexcept { return *sideChainFilter.state; }

private:
    /** Band-passes the mono sum of `numChannels` channels and follows both the band and the
        full signal, in one pass; returns the two levels in dB (band, full). */
    std::pair<float, float> measureSideChain (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** `measureSideChain` for a fixed number of channels (0: any number). */
    template <int Channels>
    std::pair<float, float> measureSideChainOf (const float* const* channels, int numChannels, int numSamples) noexcept;

    FilterType mainFilter;
    FilterType sideChainFilter; // one channel: the mono side chain
    LevelDetector bandDetector;
    LevelDetector fullDetector;

public:
    // Settings, written by the processor before every block.
    bool enabled = false;
    float frequencyHz = 6000.0f;
    float rangeDb = -6.0f; // the deepest reduction: 0 or negative
    float q = 4.0f;
    float thresholdDb = -20.0f;
    float ratio = 4.0f; // 1 or more
    bool relativeToFullBand = true;

private:
    float gainReductionDb = 0.0f;
    static constexpr float reductionSmoothing = 0.1f; // per block, so the reaction time counts blocks
    double sampleRate = 44100.0;
    bool prepared = false;
    int preparedChannels = 0;
};
