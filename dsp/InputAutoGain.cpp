/*
 * Applies a per-sample automatic gain that steers the input's short-term level toward a target.
 * Each sample's mean square across channels feeds a one-pole window average. When that level is at
 * or above the freeze threshold, a gain in dB glides toward target minus level, bounded by the
 * boost and attenuation limits. The gain multiplies every channel and is also stored per sample in
 * `gains`. `prepare` sizes that vector before `process` runs, and `reset` clears all running
 * state.
 */
#include "dsp/InputAutoGain.h"

#include <algorithm>
#include <cmath>

void InputAutoGain::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    gains.resize ((size_t) std::max (maximumBlockSize, 0), 1.0f);
    reset();
}

void InputAutoGain::reset() noexcept
{
    // Marks the window coefficient as not yet worked out, so the first enabled block computes it.
    lastWindowMs = -1.0f;
    meanSquare = 0.0f;
    gainDb = 0.0f;
    windowCoefficient = 0.0f;
    enabled = false;
    std::fill (gains.begin(), gains.end(), 1.0f);
}

float InputAutoGain::coefficientForMs (float milliseconds) const noexcept
{
    // Nothing counts as shorter than 0.1 ms.
    constexpr float shortestSeconds = 0.0001f;
    const auto seconds = std::max (milliseconds * 0.001f, shortestSeconds);
    // One-pole coefficient for a time constant. For example, 10 ms at 48000 Hz gives 480 samples,
    // so the coefficient is 1 - exp(-1/480), about 0.00208.
    return 1.0f - std::exp (-1.0f / (seconds * (float) sampleRate));
}

void InputAutoGain::process (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState& tree)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples < 1 || numChannels < 1)
        return;

    // Only a block longer than the prepared maximum grows the vector on the audio thread.
    if (gains.size() < (size_t) numSamples)
        gains.resize ((size_t) numSamples, 1.0f);

    parameters.bind (tree);
    enabled = parameters[Param::inputAutoGainEnabled] >= 0.5f;

    if (! enabled)
    {
        meanSquare = 0.0f;
        gainDb = 0.0f;
        // While disabled, `gains` reports unity for the block and the level history restarts from
        // silence.
        std::fill_n (gains.begin(), numSamples, 1.0f);
        return;
    }

    const float windowMs = parameters[Param::inputAutoGainWindowMs];
    const float targetDb = parameters[Param::inputAutoGainTargetDb];
    const float maxBoostDb = parameters[Param::inputAutoGainMaxBoostDb];
    const float maxAttenuationDb = parameters[Param::inputAutoGainMaxAttenuationDb];
    const float freezeThresholdDb = parameters[Param::inputAutoGainFreezeThresholdDb];
    const float attackMs = parameters[Param::inputAutoGainAttackMs];
    const float releaseMs = parameters[Param::inputAutoGainReleaseMs];

    if (std::abs (windowMs - lastWindowMs) > 0.001f)
    {
        windowCoefficient = coefficientForMs (windowMs);
        lastWindowMs = windowMs;
    }

    const float attackCoefficient = coefficientForMs (attackMs);
    const float releaseCoefficient = coefficientForMs (releaseMs);

    constexpr float silentMeanSquare = 1e-12f;
    constexpr float silenceDb = -120.0f;
    const float channelScale = 1.0f / (float) numChannels;
    float* const* channels = buffer.getArrayOfWritePointers();

    // While the gain holds (below the freeze threshold, or settled) its power is not redone.
    float gainDbOfGain = gainDb;
    float gain = juce::Decibels::decibelsToGain (gainDb);

    for (int i = 0; i < numSamples; ++i)
    {
        float sumOfSquares = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sumOfSquares += channels[c][i] * channels[c][i];

        // Stereo samples of 0.5 and 0.5 give a sum of squares of 0.5, which is scaled to 0.25
        // before averaging.
        meanSquare = (channelScale * sumOfSquares - meanSquare) * windowCoefficient + meanSquare;

        const float levelDb = meanSquare > silentMeanSquare ? 10.0f * std::log10 (meanSquare) : silenceDb;

        // Below the threshold the gain holds, so silence and quiet passages are not pulled up.
        if (levelDb >= freezeThresholdDb)
        {
            const float wantedDb = targetDb - levelDb;
            // With a target of -18 and a level of -6, the wanted change is -12; a 6 dB attenuation
            // limit makes it -6.
            const float desiredDb = wantedDb < -maxAttenuationDb ? -maxAttenuationDb : std::min (maxBoostDb, wantedDb);
            // Attack applies when the gain must fall and release when it must rise.
            const float coefficient = desiredDb < gainDb ? attackCoefficient : releaseCoefficient;
            gainDb = (desiredDb - gainDb) * coefficient + gainDb;
        }

        if (gainDb != gainDbOfGain)
        {
            gainDbOfGain = gainDb;
            gain = juce::Decibels::decibelsToGain (gainDb);
        }

        gains[(size_t) i] = gain;
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }
}
