#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/Biquad.h"
#include "dsp/RawParameters.h"
#include "processor/ParameterIDs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

/** The index of the `axGeneratorMode` choice. */
enum class AxGeneratorMode : int { softRectifier = 0, biasedTube = 1, diodePair = 2, triodeBend = 3, legacyAsym = 4 };

/** The five generator curves, each of the driven sample d and the shape s, in single precision.
    Every one gives 0 for d = 0, so silence stays silent. */
namespace axcurves
{
// Three constants are the float one step away from the nearest float of their decimal:
// the curves were tuned with these exact values.
constexpr float biasedTubeSlope = 0.70000005f; // one step above 0.7f
constexpr float diodeKnee = 2.6000001f;        // one step above 2.6f
constexpr float triodeLinear = 0.19999999f;    // one step below 0.2f

inline float softRectifier (float d, float s) noexcept
{
    const float p = std::max (d, 0.0f);
    const float n = std::max (-d, 0.0f);
    return p / (p + 1.0f) - (n / (n + 1.0f)) * (s * 0.3f + 0.08f);
}

inline float biasedTube (float d, float s) noexcept
{
    const float b = s * 0.54f + 0.18f;
    const float f = (s * biasedTubeSlope + 1.15f) * d + b;
    return f / (std::abs (f) + 1.0f) - b / (std::abs (b) + 1.0f);
}

inline float diodePair (float d, float s) noexcept
{
    const float e = 1.0f - std::exp (-(std::abs (d) * (s * diodeKnee + 1.8f)));
    return d >= 0.0f ? e : -((s * 0.54f + 0.18f) * e);
}

inline float triodeBend (float d, float s) noexcept
{
    const float e = (s * 0.6f + 0.25f) * (d * d) + d;
    return e / (std::abs (e) + 1.0f) - (s * triodeLinear + 0.12f) * d;
}

inline float legacyAsym (float d, float s) noexcept
{
    const float e = d / (std::abs (d) + 1.0f);
    const float f = s * 0.85f;
    return ((f + d) / (std::abs (f + d) + 1.0f) - f / (std::abs (f) + 1.0f) - e) * s + e;
}

template <AxGeneratorMode mode>
inline float curve (float d, float s) noexcept
{
    if constexpr (mode == AxGeneratorMode::biasedTube)  return biasedTube (d, s);
    if constexpr (mode == AxGeneratorMode::diodePair)   return diodePair (d, s);
    if constexpr (mode == AxGeneratorMode::triodeBend)  return triodeBend (d, s);
    if constexpr (mode == AxGeneratorMode::legacyAsym)  return legacyAsym (d, s);
    return softRectifier (d, s);
}
} // namespace axcurves

/** Shapes the limited sample v with the drive gain, the shape and the curve index; an index
    outside 1 to 4 takes the soft rectifier. */
inline float applyGeneratorCurve (float v, float drive, float shape, int curveIndex) noexcept
{
    const float d = v * drive;

    switch (curveIndex)
    {
        case (int) AxGeneratorMode::biasedTube: return axcurves::biasedTube (d, shape);
        case (int) AxGeneratorMode::diodePair:  return axcurves::diodePair (d, shape);
        case (int) AxGeneratorMode::triodeBend: return axcurves::triodeBend (d, shape);
        case (int) AxGeneratorMode::legacyAsym: return axcurves::legacyAsym (d, shape);
        default:                                return axcurves::softRectifier (d, shape);
    }
}

/** The "AX" exciter and saturator: high-pass, tone shelf, calibration gain, soft limiter,
    generator curve with drive and shape, output gain, air shelf and low-cut, then a crossfade
    with the unprocessed block by `axAmount`. Gains and shape move through 30 ms linear ramps;
    the filters are rebuilt only when their clamped inputs move beyond small steps. */
class AxExciter
{
public:
    using FilterType = nimbdsp::Biquad;
    using Smoother = nimbdsp::SmoothedFloat;

    enum FilterSlot { preHighpassSlot = 0, toneShelfSlot, airShelfSlot, postLowcutSlot, numFilterSlots };

    AxExciter() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState& internalParameters) noexcept;

    void updateFilters (float preHighpassHz, float tone, float airFreqHz, float airGainDb, float postLowcutHz) noexcept;

    /** What the tests look at: a filter's shared coefficient set and how many times it has been
        rebuilt since construction. */
    const juce::dsp::IIR::Coefficients<float>& getCoefficients (FilterSlot slot) const noexcept { return *filterFor (slot).state; }
    std::uint64_t getRebuildCount (FilterSlot slot) const noexcept { return rebuildCounts[(size_t) slot]; }

private:
    const FilterType& filterFor (FilterSlot slot) const noexcept
    {
        const FilterType* const filters[] = { &preHighpass, &toneShelf, &airShelf, &postLowcut };
        return *filters[(size_t) slot];
    }

    /** Runs the filters that are given (null ones are skipped) in series, in one pass. */
    void runFilters (FilterType* first, FilterType* second, juce::AudioBuffer<float>& buffer) noexcept;

    template <AxGeneratorMode mode>
    void shape (juce::AudioBuffer<float>& buffer) noexcept;

    void crossfade (juce::AudioBuffer<float>& buffer) noexcept;

    FilterType preHighpass, toneShelf, airShelf, postLowcut;
    juce::AudioBuffer<float> dryCopy;
    double sampleRate = 44100.0;

    Smoother mixSmoother, calibrationSmoother, thresholdSmoother, driveSmoother, shapeSmoother, outputSmoother;

    // The clamped inputs of the last rebuild; the start values match no clamped input.
    float lastPreHighpassHz = -1.0f;
    float lastTone = -1.0f;
    float lastAirFreqHz = -1.0f;
    float lastAirGainDb = 1000.0f;
    float lastPostLowcutHz = -1.0f;

    int preparedChannels = 0;
    std::array<std::uint64_t, numFilterSlots> rebuildCounts {};

    enum class Param { axAmount, axInputCalibrationDb, axLimiterThresholdDb, axSaturationDriveDb, axSaturationShape, axOutputDb, axGeneratorMode, axPostLowcutHz, axAirGainDb, axAirFreqHz, axTone, axPreHighpassHz, count };

    static constexpr const char* idOf (Param p) noexcept
    {
        switch (p)
        {
            case Param::axAmount: return ParameterIDs::axAmount;
            case Param::axInputCalibrationDb: return ParameterIDs::axInputCalibrationDb;
            case Param::axLimiterThresholdDb: return ParameterIDs::axLimiterThresholdDb;
            case Param::axSaturationDriveDb: return ParameterIDs::axSaturationDriveDb;
            case Param::axSaturationShape: return ParameterIDs::axSaturationShape;
            case Param::axOutputDb: return ParameterIDs::axOutputDb;
            case Param::axGeneratorMode: return ParameterIDs::axGeneratorMode;
            case Param::axPostLowcutHz: return ParameterIDs::axPostLowcutHz;
            case Param::axAirGainDb: return ParameterIDs::axAirGainDb;
            case Param::axAirFreqHz: return ParameterIDs::axAirFreqHz;
            case Param::axTone: return ParameterIDs::axTone;
            case Param::axPreHighpassHz: return ParameterIDs::axPreHighpassHz;
            case Param::count: break;
        }
        return "";
    }

    RawParameters<Param> raw { idOf };
};
