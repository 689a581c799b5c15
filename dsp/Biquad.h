#pragma once

#include <juce_dsp/juce_dsp.h>

#include <initializer_list>
#include <vector>

/** Values and the second-order filter every stage of the wet chain shares. */
namespace nimbdsp
{
/** No cutoff or centre goes above this share of the sample rate. */
constexpr double maximumFrequencyPerSampleRate = 0.45;

/** The Q of the high-passes and shelves: 0.707 as written, not 1/sqrt(2); the sound was tuned with it. */
constexpr float filterQ = 0.707f;

/** Every linear smoother of the chain ramps over this time. */
constexpr double rampSeconds = 0.03;

using SmoothedFloat = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** The two state variables of one channel of one section, as the framework's IIR filter keeps them. */
struct BiquadState
{
    float s1 = 0.0f;
    float s2 = 0.0f;
};

/** A second-order IIR filter with one coefficient set shared by all its channels and a state per
    channel. It computes exactly what the framework's IIR filter computes (the same operations in
    the same order, the state snapped to zero at the end of every block), but several filters and
    channels run side by side in one sample loop (see `processInSeries`).

    New coefficients are assigned into `state` (named as in the framework's processor
    duplicator), in place: the channel states survive the change and nothing is allocated. */
class Biquad
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    Biquad() : state (new Coefficients()) {}

    /** Keeps a state for each of the spec's channels, all zero. */
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    int getNumChannels() const noexcept { return (int) channelStates.size(); }
    BiquadState* getChannelStates() noexcept { return channelStates.data(); }

    /** Runs this filter alone on the first `numChannels` channels, in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Coefficients::Ptr state;

private:
    std::vector<BiquadState> channelStates;
};

/** Where one lane of one section finds its five normalised coefficients (b0 b1 b2 a1 a2) and
    its state. */
struct LaneSection
{
    const float* coefficients;
    BiquadState* state;
};

/** Runs `numSections` sections in series on each of `numLanes` independent lanes, in place:
    lane l passes through sections[0 * numLanes + l], then sections[1 * numLanes + l], and so on.
    Lanes run side by side in vector registers where the processor has them; every lane gets the
    framework filter's arithmetic bit for bit. Up to `maximumSections` sections; any number of lanes. */
void processLanes (float* const* lanes, int numLanes, int numSamples, const LaneSection* sections, int numSections) noexcept;

constexpr int maximumSections = 4;

/** Runs the given filters in series, in that order, on the first `numChannels` channels of
    `channels` (each filter must be prepared for at least that many), in place. */
void processInSeries (Biquad* const* filters, int numFilters, float* const* channels, int numChannels, int numSamples) noexcept;

inline void processInSeries (std::initializer_list<Biquad*> filters, float* const* channels, int numChannels, int numSamples) noexcept
{
    processInSeries (filters.begin(), (int) filters.size(), channels, numChannels, numSamples);
}
} // namespace nimbdsp
