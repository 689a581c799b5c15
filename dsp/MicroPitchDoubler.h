#pragma once

#include "dsp/Biquad.h"
#include "dsp/RawParameters.h"
#include "processor/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <limits>
#include <vector>

/** A ring of past samples read at fractional delays with linear interpolation. */
class VoiceDelayLine
{
public:
    /** Makes the ring `length` samples long, all zero. */
    void resize (int length);
    void clear() noexcept;
    void push (float sample) noexcept;

    /** The sample `delaySamples` behind the newest one; a delay of 0 gives the newest. */
    float read (float delaySamples) const noexcept;

private:
    std::vector<float> buffer;
    int writeIndex = 0;
};

/** Maps the Stereo macro (0 to 100) onto a curve that rises linearly from 0 to `plateauHeight`
    at `plateauStart`, holds it up to `plateauEnd`, then rises linearly to `maximum` at 100. */
float mapMacroToPlateau (float macro, float plateauStart, float plateauEnd, float plateauHeight, float maximum) noexcept;

/** The stereo doubler: the left and right voices each read their own delay line (fed with mid
    plus or minus a correlation-scaled side) at their own delay, pitch-shifted by a few cents with
    two crossfading taps, and are mixed back with gain, width and pan. Only channels 0 and 1 are
    read and written. */
class MicroPitchDoubler
{
public:
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState& tree);

private:
    using Smoother = nimbdsp::SmoothedFloat;

    /** What a voice needs per sample while none of its smoothers ramps. */
    struct SteadyVoice
    {
        bool shifted;
        bool rising;
        float delaySamples;
        float plainDelaySamples; // an unshifted voice's delay, at least one sample
        float rampSamples;
        double phaseStep;
    };

    bool anySmootherRamping() const noexcept;
    SteadyVoice steadyVoice (size_t voice, float sampleRateFloat) noexcept;
    float steadyVoiceSample (size_t voice, const SteadyVoice& settings) noexcept;
    float nextVoiceSample (size_t voice, float sampleRateFloat) noexcept;
    void processSteady (const float* dryLeft, const float* dryRight, float* left, float* right, int numSamples) noexcept;
    float pitchRatioFor (size_t voice, float cents) noexcept;

    std::array<VoiceDelayLine, 2> lines;
    double sampleRate = 44100.0;
    std::array<double, 2> phase { 0.25, 0.75 };

    Smoother mixSmoother, widthSmoother, correlationSmoother, gainSmoother, panSmoother;
    std::array<Smoother, 2> pitchSmoothers, delaySmoothers, rampSmoothers;

    // The last pitch ratio per voice and the cents it was computed for: a steady pitch needs no
    // power per sample. NaN forces the first computation.
    std::array<float, 2> ratioCents { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    std::array<float, 2> ratios { 1.0f, 1.0f };

    enum class Param { microPitchMacro, microPitchMixPlateauHeight, microPitchMixPlateauEnd, microPitchMixPlateauStart, microPitchWidthPlateauHeight, microPitchWidthPlateauEnd, microPitchWidthPlateauStart, chorusCorrelation, chorusGainDb, chorusPan, chorusPitchLeftCents, chorusPitchRightCents, chorusDelayLeftMs, chorusDelayRightMs, chorusRampLeftMs, chorusRampRightMs, count };

    static constexpr const char* idOf (Param p) noexcept
    {
        switch (p)
        {
            case Param::microPitchMacro: return ParameterIDs::microPitchMacro;
            case Param::microPitchMixPlateauHeight: return ParameterIDs::microPitchMixPlateauHeight;
            case Param::microPitchMixPlateauEnd: return ParameterIDs::microPitchMixPlateauEnd;
            case Param::microPitchMixPlateauStart: return ParameterIDs::microPitchMixPlateauStart;
            case Param::microPitchWidthPlateauHeight: return ParameterIDs::microPitchWidthPlateauHeight;
            case Param::microPitchWidthPlateauEnd: return ParameterIDs::microPitchWidthPlateauEnd;
            case Param::microPitchWidthPlateauStart: return ParameterIDs::microPitchWidthPlateauStart;
            case Param::chorusCorrelation: return ParameterIDs::chorusCorrelation;
            case Param::chorusGainDb: return ParameterIDs::chorusGainDb;
            case Param::chorusPan: return ParameterIDs::chorusPan;
            case Param::chorusPitchLeftCents: return ParameterIDs::chorusPitchLeftCents;
            case Param::chorusPitchRightCents: return ParameterIDs::chorusPitchRightCents;
            case Param::chorusDelayLeftMs: return ParameterIDs::chorusDelayLeftMs;
            case Param::chorusDelayRightMs: return ParameterIDs::chorusDelayRightMs;
            case Param::chorusRampLeftMs: return ParameterIDs::chorusRampLeftMs;
            case Param::chorusRampRightMs: return ParameterIDs::chorusRampRightMs;
            case Param::count: break;
        }
        return "";
    }

    RawParameters<Param> parameters { idOf };
};
