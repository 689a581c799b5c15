#pragma once

#include "dsp/RawParameters.h"
#include "processor/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** First stage of the wet chain: drives a per-sample gain that brings the mean-square level of
    the wet signal towards a target, so the de-essers, the equaliser and the exciter see a steady
    level. The gain applied to each sample is kept in `gains`; the processor divides it out again
    after the second de-esser, so the level change never reaches the output. */
class InputAutoGain
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState& tree);

    /** Linear gain applied to each sample index of the last block, shared by all channels. */
    std::vector<float> gains;

private:
    double sampleRate = 44100.0;
    float meanSquare = 0.0f;
    float gainDb = 0.0f;
    float windowCoefficient = 0.0f;
    float lastWindowMs = -1.0f;

public:
    /** Whether the last processed block was gain-controlled (the processor divides only then). */
    bool enabled = false;

private:
    float coefficientForMs (float milliseconds) const noexcept;

    enum class Param { inputAutoGainEnabled, inputAutoGainWindowMs, inputAutoGainTargetDb, inputAutoGainMaxBoostDb, inputAutoGainMaxAttenuationDb, inputAutoGainFreezeThresholdDb, inputAutoGainAttackMs, inputAutoGainReleaseMs, count };

    static constexpr const char* idOf (Param p) noexcept
    {
        switch (p)
        {
            case Param::inputAutoGainEnabled: return ParameterIDs::inputAutoGainEnabled;
            case Param::inputAutoGainWindowMs: return ParameterIDs::inputAutoGainWindowMs;
            case Param::inputAutoGainTargetDb: return ParameterIDs::inputAutoGainTargetDb;
            case Param::inputAutoGainMaxBoostDb: return ParameterIDs::inputAutoGainMaxBoostDb;
            case Param::inputAutoGainMaxAttenuationDb: return ParameterIDs::inputAutoGainMaxAttenuationDb;
            case Param::inputAutoGainFreezeThresholdDb: return ParameterIDs::inputAutoGainFreezeThresholdDb;
            case Param::inputAutoGainAttackMs: return ParameterIDs::inputAutoGainAttackMs;
            case Param::inputAutoGainReleaseMs: return ParameterIDs::inputAutoGainReleaseMs;
            case Param::count: break;
        }
        return "";
    }

    RawParameters<Param> parameters { idOf };
};
