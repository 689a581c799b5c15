#include "dsp/EqSection.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minFrequencyHz = 20.0f;
constexpr double maxFrequencyFraction = nimbdsp::maximumFrequencyPerSampleRate;
constexpr float minGainDb = -18.0f, maxGainDb = 18.0f;
constexpr float minQ = 0.1f, maxQ = 10.0f;
constexpr float frequencyStepHz = 0.1f; // changes up to these keep the old coefficients
constexpr float gainStepDb = 0.01f;
constexpr float qStep = 0.001f;
constexpr float switchOnThreshold = 0.5f;
} // namespace

void EqSection::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;

    lowShelf.prepare (spec);
    peak1.prepare (spec);
    peak2.prepare (spec);

    reset();
}

void EqSection::reset()
{
    lowShelf.reset();
    peak1.reset();
    peak2.reset();

    // No clamped input can match these, so the first block after a reset rebuilds every band it runs.
    caches.fill (EqBandCache { -1.0f, 1000.0f, -1.0f });
}

bool EqSection::clampAndTestForChange (const EqBandCache& cache, float& frequencyHz, float& gainDb, float& q) const noexcept
{
    const auto limit = (float) (maxFrequencyFraction * sampleRate);

    // Written as "at least the floor, else the floor" so that a value that is not a number
    // lands on the floor too.
    frequencyHz = frequencyHz >= minFrequencyHz ? std::min (limit, frequencyHz) : minFrequencyHz;
    gainDb = gainDb >= minGainDb ? std::min (gainDb, maxGainDb) : minGainDb;
    q = q >= minQ ? std::min (q, maxQ) : minQ;

    return std::abs (frequencyHz - cache.frequencyHz) > frequencyStepHz
        || std::abs (gainDb - cache.gainDb) > gainStepDb
        || std::abs (q - cache.q) > qStep;
}

void EqSection::updateLowShelf (float frequencyHz, float gainDb, float q) noexcept
{
    auto& cache = caches[lowShelfBand];

    if (! clampAndTestForChange (cache, frequencyHz, gainDb, q))
        return;

    // A second-order shelf with unity gain above the corner and G below it, all in single
    // precision (the framework's own shelf differs in how it guards A).
    const float G = juce::Decibels::decibelsToGain (gainDb);
    const float A = std::sqrt (std::max (G, 1.0e-15f));
    const float w = 6.2831855f * std::max (frequencyHz, 2.0f) / (float) sampleRate;
    const float c = std::cos (w);
    const float s = std::sin (w);
    const float beta = std::sqrt (A) * s / q;

    const float b0 = A * ((A + 1.0f) - (A - 1.0f) * c + beta);
    const float b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
    const float b2 = A * ((A + 1.0f) - (A - 1.0f) * c - beta);
    const float a0 = (A + 1.0f) + (A - 1.0f) * c + beta;
    const float a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
    const float a2 = (A + 1.0f) + (A - 1.0f) * c - beta;

    // The coefficient class normalises by a0 as it takes the set, in place.
    *lowShelf.state = std::array<float, 6> { b0, b1, b2, a0, a1, a2 };
    cache = { frequencyHz, gainDb, q };
    ++rebuildCounts[lowShelfBand];
}

void EqSection::updatePeakBand (FilterType& filter, EqBandCache& cache, float frequencyHz, float gainDb, float q) noexcept
{
    if (! clampAndTestForChange (cache, frequencyHz, gainDb, q))
        return;

    *filter.state = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, frequencyHz, q, juce::Decibels::decibelsToGain (gainDb));
    cache = { frequencyHz, gainDb, q };
    ++rebuildCounts[&filter == &peak1 ? peak1Band : peak2Band];
}

void EqSection::process (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState& internalParameters) noexcept
{
    FilterType* bands[numBands];
    const int numOn = updateBands (internalParameters, bands);

    // Channels beyond the prepared count (which the processor never sends) pass unfiltered.
    // Even an empty block runs the filters, which snap their states to zero.
    if (numOn > 0)
        nimbdsp::processInSeries (bands, numOn, buffer.getArrayOfWritePointers(), getFilteredChannels (buffer), buffer.getNumSamples());
}

int EqSection::updateBands (juce::AudioProcessorValueTreeState& internalParameters, FilterType* (&bands)[numBands]) noexcept
{
    raw.bind (internalParameters);
    int numOn = 0;

    if (raw[Param::lowShelfEnabled] >= switchOnThreshold)
    {
        updateLowShelf (raw[Param::lowShelfFreqHz], raw[Param::lowShelfGainDb], raw[Param::lowShelfQ]);
        bands[numOn++] = &lowShelf;
    }

    if (raw[Param::eq1Enabled] >= switchOnThreshold)
    {
        updatePeakBand (peak1, caches[peak1Band], raw[Param::eq1FreqHz], raw[Param::eq1GainDb], raw[Param::eq1Q]);
        bands[numOn++] = &peak1;
    }

    if (raw[Param::eq2Enabled] >= switchOnThreshold)
    {
        updatePeakBand (peak2, caches[peak2Band], raw[Param::eq2FreqHz], raw[Param::eq2GainDb], raw[Param::eq2Q]);
        bands[numOn++] = &peak2;
    }

    return numOn;
}
