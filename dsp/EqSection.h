#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/Biquad.h"
#include "dsp/RawParameters.h"
#include "processor/ParameterIDs.h"

#include <algorithm>
#include <array>
#include <cstdint>

/** The clamped values of a band's last coefficient rebuild. */
struct EqBandCache
{
    float frequencyHz = -1.0f;
    float gainDb = 1000.0f;
    float q = -1.0f;
};

/** The wet chain's fixed equaliser: a low shelf and two peaking bands, in that order, each
    switched by its own parameter. A band's coefficients are rebuilt only when its clamped
    frequency, gain or Q has moved beyond a small step since the last rebuild. */
class EqSection
{
public:
    using FilterType = nimbdsp::Biquad;

    enum Band { lowShelfBand = 0, peak1Band, peak2Band, numBands };

    EqSection() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState& internalParameters) noexcept;

    /** The first half of `process`: brings the coefficients of the bands that are on up to date
        and puts those bands, in order, into `bands`; returns how many. The caller runs them in
        series on the block's first `getFilteredChannels` channels. */
    int updateBands (juce::AudioProcessorValueTreeState& internalParameters, FilterType* (&bands)[numBands]) noexcept;
    int getFilteredChannels (const juce::AudioBuffer<float>& buffer) const noexcept { return std::min (buffer.getNumChannels(), preparedChannels); }

    void updateLowShelf (float frequencyHz, float gainDb, float q) noexcept;
    void updatePeakBand (FilterType& filter, EqBandCache& cache, float frequencyHz, float gainDb, float q) noexcept;

    /** What the tests look at: a band's shared coefficient set, its cache and how many times
        its coefficients have been rebuilt since construction. */
    const juce::dsp::IIR::Coefficients<float>& getCoefficients (Band band) const noexcept { return *filterFor (band).state; }
    const EqBandCache& getCache (Band band) const noexcept { return caches[(size_t) band]; }
    std::uint64_t getRebuildCount (Band band) const noexcept { return rebuildCounts[(size_t) band]; }

private:
    const FilterType& filterFor (Band band) const noexcept { return band == lowShelfBand ? lowShelf : (band == peak1Band ? peak1 : peak2); }

    /** Clamps the three values and says whether they moved beyond the thresholds from `cache`. */
    bool clampAndTestForChange (const EqBandCache& cache, float& frequencyHz, float& gainDb, float& q) const noexcept;

    FilterType lowShelf, peak1, peak2;
    double sampleRate = 44100.0;
    std::array<EqBandCache, numBands> caches;

    int preparedChannels = 0;
    std::array<std::uint64_t, numBands> rebuildCounts {};

    enum class Param { lowShelfEnabled, lowShelfQ, lowShelfGainDb, lowShelfFreqHz, eq1Enabled, eq1Q, eq1GainDb, eq1FreqHz, eq2Enabled, eq2Q, eq2GainDb, eq2FreqHz, count };

    static constexpr const char* idOf (Param p) noexcept
    {
        switch (p)
        {
            case Param::lowShelfEnabled: return ParameterIDs::lowShelfEnabled;
            case Param::lowShelfQ: return ParameterIDs::lowShelfQ;
            case Param::lowShelfGainDb: return ParameterIDs::lowShelfGainDb;
            case Param::lowShelfFreqHz: return ParameterIDs::lowShelfFreqHz;
            case Param::eq1Enabled: return ParameterIDs::eq1Enabled;
            case Param::eq1Q: return ParameterIDs::eq1Q;
            case Param::eq1GainDb: return ParameterIDs::eq1GainDb;
            case Param::eq1FreqHz: return ParameterIDs::eq1FreqHz;
            case Param::eq2Enabled: return ParameterIDs::eq2Enabled;
            case Param::eq2Q: return ParameterIDs::eq2Q;
            case Param::eq2GainDb: return ParameterIDs::eq2GainDb;
            case Param::eq2FreqHz: return ParameterIDs::eq2FreqHz;
            case Param::count: break;
        }
        return "";
    }

    RawParameters<Param> raw { idOf };
};
