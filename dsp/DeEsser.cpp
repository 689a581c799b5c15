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

// The processor sets both times before every block; the same time gives the same coefficients,
// so they are only worked out again for a new one (prepare works them out for the rate).
void DeEsser::setAttackMs (float milliseconds) noexcept
{
    for (auto* detector : { &bandDetector, &fullDetector })
    {
        if (prepared && milliseconds == detector->attackMs)
            continue;
        detector->attackMs = milliseconds;
        detector->updateCoefficients();
    }
}

void DeEsser::setReleaseMs (float milliseconds) noexcept
{
    for (auto* detector : { &bandDetector, &fullDetector })
    {
        if (prepared && milliseconds == detector->releaseMs)
            continue;
        detector->releaseMs = milliseconds;
        detector->updateCoefficients();
    }
}

namespace
{
/** The mono side chain of sample i: 0, plus each channel, then scaled, as a cleared buffer that
    every channel is added to and that is then scaled would hold it. */
template <int Channels>
inline float sideSample (const float* const* channels, int numChannels, float scale, int i) noexcept
{
    float side = 0.0f;
    if constexpr (Channels > 0)
    {
        for (int c = 0; c < Channels; ++c)
            side += channels[c][i];
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            side += channels[c][i];
    }
    return side * scale;
}
} // namespace

template <int Channels>
std::pair<float, float> DeEsser::measureSideChainOf (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const float scale = 1.0f / (float) std::max (numChannels, 1);
    const float* coefficients = sideChainFilter.state->getRawCoefficients();
    const float b0 = coefficients[0], b1 = coefficients[1], b2 = coefficients[2], a1 = coefficients[3], a2 = coefficients[4];
    auto& filterState = sideChainFilter.getChannelStates()[0];
    float s1 = filterState.s1, s2 = filterState.s2;

#if NIMB_LANES_SSE
    // Both followers side by side, band in lane 0 and full band in lane 1, each step picking its
    // coefficient by a compare mask rather than a branch (which noise would mispredict half the time).
    const __m128 attack = _mm_setr_ps (bandDetector.attackCoefficient, fullDetector.attackCoefficient, 0.0f, 0.0f);
    const __m128 release = _mm_setr_ps (bandDetector.releaseCoefficient, fullDetector.releaseCoefficient, 0.0f, 0.0f);
    __m128 power = _mm_setr_ps (bandDetector.power, fullDetector.power, 0.0f, 0.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const float side = sideSample<Channels> (channels, numChannels, scale, i);

        // The band-pass, operation for operation as the framework's IIR filter runs it.
        const float band = side * b0 + s1;
        s1 = side * b1 - band * a1 + s2;
        s2 = side * b2 - band * a2;

        const __m128 x = _mm_unpacklo_ps (_mm_set_ss (band), _mm_set_ss (side));
        const __m128 squared = _mm_mul_ps (x, x);
        const __m128 rising = _mm_cmpgt_ps (squared, power);
        const __m128 coefficient = _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
        power = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (squared, power), coefficient), power);
    }

    float powers[4];
    _mm_storeu_ps (powers, power);
    bandDetector.power = powers[0];
    fullDetector.power = powers[1];
#else
    float bandPower = bandDetector.power, fullPower = fullDetector.power;

    for (int i = 0; i < numSamples; ++i)
    {
        const float side = sideSample<Channels> (channels, numChannels, scale, i);

        // The band-pass, operation for operation as the framework's IIR filter runs it.
        const float band = side * b0 + s1;
        s1 = side * b1 - band * a1 + s2;
        s2 = side * b2 - band * a2;

        bandPower = bandDetector.step (band, bandPower);
        fullPower = fullDetector.step (side, fullPower);
    }

    bandDetector.power = bandPower;
    fullDetector.power = fullPower;
#endif

    juce::dsp::util::snapToZero (s1);
    juce::dsp::util::snapToZero (s2);
    filterState = { s1, s2 };
    return { bandDetector.levelDb(), fullDetector.levelDb() };
}

std::pair<float, float> DeEsser::measureSideChain (const float* const* channels, int numChannels, int numSamples) noexcept
{
    switch (numChannels)
    {
        case 1:  return measureSideChainOf<1> (channels, numChannels, numSamples);
        case 2:  return measureSideChainOf<2> (channels, numChannels, numSamples);
        default: return measureSideChainOf<0> (channels, numChannels, numSamples);
    }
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
