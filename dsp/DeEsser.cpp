#include "dsp/DeEsser.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minFrequencyHz = 20.0f;
constexpr auto maxFrequencyFraction = (float) nimbdsp::maximumFrequencyPerSampleRate;
constexpr float gateFloorDb = -60.0f;         // a full band quieter than this never triggers
constexpr float detectorFloorPower = 1.0e-5f;
constexpr float silenceDb = -100.0f;
} // namespace

//==============================================================================
void LevelDetector::updateCoefficients() noexcept
{
    if (! (sampleRate > 0.0))
        return;

    const auto rate = (float) sampleRate;
    attackCoefficient = 1.0f - std::exp (-1.0f / (attackMs * 0.001f * rate));
    releaseCoefficient = 1.0f - std::exp (-1.0f / (releaseMs * 0.001f * rate));
}

float LevelDetector::measure (const float* samples, int numSamples) noexcept
{
    auto p = power;
    for (int i = 0; i < numSamples; ++i)
        p = step (samples[i], p);

    power = p;
    return levelDb();
}

std::pair<float, float> LevelDetector::measureBoth (LevelDetector& first, const float* firstSamples,
                                                    LevelDetector& second, const float* secondSamples,
                                                    int numSamples) noexcept
{
    auto p1 = first.power;
    auto p2 = second.power;
    for (int i = 0; i < numSamples; ++i)
    {
        p1 = first.step (firstSamples[i], p1);
        p2 = second.step (secondSamples[i], p2);
    }

    first.power = p1;
    second.power = p2;
    return { first.levelDb(), second.levelDb() };
}

float LevelDetector::levelDb() const noexcept
{
    return power >= detectorFloorPower ? 10.0f * std::log10 (power) : silenceDb;
}

//==============================================================================
void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;

    mainFilter.prepare (spec);
    auto monoSpec = spec;
    monoSpec.numChannels = 1;
    sideChainFilter.prepare (monoSpec);

    for (auto* detector : { &bandDetector, &fullDetector })
    {
        detector->sampleRate = sampleRate;
        detector->updateCoefficients();
    }

    prepared = true;
    reset();
}

void DeEsser::reset()
{
    mainFilter.reset();
    sideChainFilter.reset();
    bandDetector.power = 0.0f;
    fullDetector.power = 0.0f;
    gainReductionDb = 0.0f;
}

void DeEsser::setAttackMs (float milliseconds) noexcept
{
    for (auto* detector : { &bandDetector, &fullDetector })
    {
        detector->attackMs = milliseconds;
        detector->updateCoefficients();
    }
}

void DeEsser::setReleaseMs (float milliseconds) noexcept
{
    for (auto* detector : { &bandDetector, &fullDetector })
    {
        detector->releaseMs = milliseconds;
        detector->updateCoefficients();
    }
}

std::pair<float, float> DeEsser::measureSideChain (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const float scale = 1.0f / (float) std::max (numChannels, 1);
    const float* coefficients = sideChainFilter.state->getRawCoefficients();
    const float b0 = coefficients[0], b1 = coefficients[1], b2 = coefficients[2], a1 = coefficients[3], a2 = coefficients[4];
    auto& filterState = sideChainFilter.getChannelStates()[0];
    float s1 = filterState.s1, s2 = filterState.s2;
    float bandPower = bandDetector.power, fullPower = fullDetector.power;

    for (int i = 0; i < numSamples; ++i)
    {
        // The mono sum as a cleared buffer would take it: 0, plus each channel, then scaled.
        float side = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            side += channels[c][i];
        side *= scale;

        // The band-pass, operation for operation as the framework's IIR filter runs it.
        const float band = side * b0 + s1;
        s1 = side * b1 - band * a1 + s2;
        s2 = side * b2 - band * a2;

        bandPower = bandDetector.step (band, bandPower);
        fullPower = fullDetector.step (side, fullPower);
    }

    juce::dsp::util::snapToZero (s1);
    juce::dsp::util::snapToZero (s2);
    filterState = { s1, s2 };
    bandDetector.power = bandPower;
    fullDetector.power = fullPower;
    return { bandDetector.levelDb(), fullDetector.levelDb() };
}

void DeEsser::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (analyse (buffer))
        mainFilter.process (buffer.getArrayOfWritePointers(), getFilteredChannels (buffer), buffer.getNumSamples());
}

bool DeEsser::analyse (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (! prepared || numSamples == 0)
        return false;

    const float limit = maxFrequencyFraction * (float) sampleRate;
    const float f = frequencyHz >= minFrequencyHz ? std::min (limit, frequencyHz) : minFrequencyHz;

    float target = 0.0f;

    if (enabled && f <= limit)
    {
        *sideChainFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (sampleRate, f, q);

        const auto [bandDb, fullDb] = measureSideChain (buffer.getArrayOfReadPointers(), numChannels, numSamples);

        if (fullDb >= gateFloorDb)
        {
            const float level = relativeToFullBand ? bandDb - fullDb : bandDb;

            if (level > thresholdDb)
            {
                const float over = level - thresholdDb;
                target = -std::min (over - over / ratio, -rangeDb);
            }
        }
    }

    gainReductionDb = (target - gainReductionDb) * reductionSmoothing + gainReductionDb;

    // Installed into the shared set in place: the filters keep their state and no block
    // allocates, though both sets are rebuilt every block.
    *mainFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, f, q, juce::Decibels::decibelsToGain (gainReductionDb, silenceDb));

    // Channels beyond the prepared count (which the processor never sends) pass unfiltered.
    return true;
}
