#include "dsp/DeEsser.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minFrequencyHz = 20.0f;
constexpr float maxFrequencyFraction = 0.45f; // of the sample rate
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
    sideChainFilter.prepare (spec);

    for (auto* detector : { &bandDetector, &fullDetector })
    {
        detector->sampleRate = sampleRate;
        detector->updateCoefficients();
    }

    sideChain.resize (spec.maximumBlockSize, 0.0f);
    bandSignal.resize (spec.maximumBlockSize, 0.0f);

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

void DeEsser::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (! prepared || numSamples == 0)
        return;

    // Only a block longer than the prepared maximum reaches the allocator here.
    if ((int) sideChain.size() < numSamples)
        sideChain.resize ((size_t) numSamples, 0.0f);
    if ((int) bandSignal.size() < numSamples)
        bandSignal.resize ((size_t) numSamples, 0.0f);

    auto* side = sideChain.data();
    juce::FloatVectorOperations::clear (side, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::add (side, buffer.getReadPointer (channel), numSamples);
    juce::FloatVectorOperations::multiply (side, 1.0f / (float) std::max (numChannels, 1), numSamples);

    const float limit = maxFrequencyFraction * (float) sampleRate;
    const float f = frequencyHz >= minFrequencyHz ? std::min (limit, frequencyHz) : minFrequencyHz;

    float target = 0.0f;

    if (enabled && f <= limit)
    {
        *sideChainFilter.state = juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (sampleRate, f, q);

        auto* band = bandSignal.data();
        std::copy (side, side + numSamples, band);
        float* bandChannels[] = { band };
        juce::dsp::AudioBlock<float> bandBlock (bandChannels, 1, (size_t) numSamples);
        sideChainFilter.process (juce::dsp::ProcessContextReplacing<float> (bandBlock));

        const auto [bandDb, fullDb] = LevelDetector::measureBoth (bandDetector, band, fullDetector, side, numSamples);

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
    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) std::min (numChannels, preparedChannels));
    mainFilter.process (juce::dsp::ProcessContextReplacing<float> (block));
}
