/*
 * Checks that the project's biquad sections give the very same bits as the framework's IIR
 * filters, both when sections run in series over several channels and when each mono lane has its
 * own coefficients. Random coefficient sets from the framework's array factories are copied into
 * both implementations and random signals are run through each. The outputs are compared byte for
 * byte with memcmp. In the series test the stored states are then compared too, by pushing one
 * more sample through both.
 */
#include "dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using FrameworkFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
using juce::dsp::IIR::ArrayCoefficients;

/** A random second-order set of the kinds the chain uses, at a random frequency and setting. */
std::array<float, 6> randomCoefficients (juce::Random& random, double sampleRate)
{
    // The corner lies between 20 Hz and 0.45 of the rate, so at 48 kHz up to 21600 Hz, below
    // Nyquist for every case.
    const double frequency = 20.0 + random.nextDouble() * (0.45 * sampleRate - 20.0);
    const float q = 0.1f + random.nextFloat() * 9.9f;
    // A gain between -24 and +24 dB; only the peak and shelf kinds use it.
    const float gain = juce::Decibels::decibelsToGain (random.nextFloat() * 48.0f - 24.0f);
    // nextInt (5) gives 0 to 4, so the default branch is the fifth kind, the low-pass.
    switch (random.nextInt (5))
    {
        case 0:  return ArrayCoefficients<float>::makeHighPass (sampleRate, frequency, q);
        case 1:  return ArrayCoefficients<float>::makeBandPass (sampleRate, frequency, q);
        case 2:  return ArrayCoefficients<float>::makePeakFilter (sampleRate, frequency, q, gain);
        case 3:  return ArrayCoefficients<float>::makeHighShelf (sampleRate, frequency, q, gain);
        default: return ArrayCoefficients<float>::makeLowPass (sampleRate, frequency, q);
    }
}

/** Noise, a tone, or a loud burst followed by silence (so states decay into the range the
    snap to zero acts on), at a random level. */
void fillRandomSignal (juce::Random& random, std::vector<std::vector<float>>& channels, int numSamples)
{
    const int kind = random.nextInt (3);
    // A level from 1 down to 1e-8 (0 to -160 dB), so tiny signals reach the snap-to-zero range as
    // well as loud ones.
    const float level = std::pow (10.0f, random.nextFloat() * -8.0f);
    for (auto& channel : channels)
        for (int i = 0; i < numSamples; ++i)
            channel[(size_t) i] = kind == 0 ? (random.nextFloat() * 2.0f - 1.0f) * level
                                : kind == 1 ? level * std::sin (0.05f * (float) i)
                                            : (i < numSamples / 8 ? random.nextFloat() - 0.5f : 0.0f);
}

struct SeriesCase
{
    int sections;
    int channels;
    double sampleRate;
};

class BiquadSeries : public ::testing::TestWithParam<SeriesCase>
{
};

// The filters in series against the framework's filters run one after the other, over long
// streams of random blocks (empty ones included) with coefficient sets replaced in place now
// and then: every output sample and the final states must be the very same bits.
TEST_P (BiquadSeries, MatchesTheFrameworkFilterBitForBit)
{
    // Each case gives the number of sections in series, the channel count and the rate.
    const auto [numSections, numChannels, sampleRate] = GetParam();
    constexpr int maximumBlock = 700;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlock, (juce::uint32) numChannels };
    // The seed is fixed per case, so a failure repeats.
    juce::Random random (numSections * 100 + numChannels);

    std::vector<std::unique_ptr<FrameworkFilter>> reference;
    std::vector<std::unique_ptr<nimbdsp::Biquad>> ours;
    for (int k = 0; k < numSections; ++k)
    {
        reference.push_back (std::make_unique<FrameworkFilter>());
        ours.push_back (std::make_unique<nimbdsp::Biquad>());
        // The same set goes to both before prepare, so both start from identical coefficients and
        // cleared states.
        const auto set = randomCoefficients (random, sampleRate);
        *reference.back()->state = set;
        *ours.back()->state = set;
        reference.back()->prepare (spec);
        ours.back()->prepare (spec);
    }

    std::vector<std::vector<float>> expected ((size_t) numChannels, std::vector<float> (maximumBlock));
    std::vector<std::vector<float>> actual = expected;
    std::vector<float*> expectedPointers, actualPointers;
    for (int c = 0; c < numChannels; ++c)
    {
        expectedPointers.push_back (expected[(size_t) c].data());
        actualPointers.push_back (actual[(size_t) c].data());
    }

    for (int block = 0; block < 400; ++block)
    {
        // About one block in eight is empty; the rest hold 1 to 700 samples.
        const int n = random.nextInt (8) == 0 ? 0 : 1 + random.nextInt (maximumBlock);
        fillRandomSignal (random, expected, n);
        // Both implementations start each block from the same input. The pointers are fetched
        // again because copy assignment can move a vector's storage.
        actual = expected;
        for (int c = 0; c < numChannels; ++c)
            actualPointers[(size_t) c] = actual[(size_t) c].data();

        // About one block in four replaces one section's set in place without a new prepare, so
        // the old state carries over into the new coefficients.
        if (random.nextInt (4) == 0)
        {
            const auto k = (size_t) random.nextInt (numSections);
            const auto set = randomCoefficients (random, sampleRate);
            *reference[k]->state = set;
            *ours[k]->state = set;
        }

        juce::dsp::AudioBlock<float> audioBlock (expectedPointers.data(), (size_t) numChannels, (size_t) n);
        for (auto& filter : reference)
            filter->process (juce::dsp::ProcessContextReplacing<float> (audioBlock));

        // Each arm passes exactly numSections filters as a braced list; the default arm covers
        // four.
        switch (numSections)
        {
            case 1: nimbdsp::processInSeries ({ ours[0].get() }, actualPointers.data(), numChannels, n); break;
            case 2: nimbdsp::processInSeries ({ ours[0].get(), ours[1].get() }, actualPointers.data(), numChannels, n); break;
            case 3: nimbdsp::processInSeries ({ ours[0].get(), ours[1].get(), ours[2].get() }, actualPointers.data(), numChannels, n); break;
            default: nimbdsp::processInSeries ({ ours[0].get(), ours[1].get(), ours[2].get(), ours[3].get() }, actualPointers.data(), numChannels, n); break;
        }

        for (int c = 0; c < numChannels; ++c)
            ASSERT_EQ (std::memcmp (expected[(size_t) c].data(), actual[(size_t) c].data(), sizeof (float) * (size_t) n), 0)
                << "block " << block << ", channel " << c;
    }

    // The states must agree too: one more sample through both shows them.
    for (auto& channel : expected)
        channel[0] = 0.0f;
    actual = expected;
    for (int c = 0; c < numChannels; ++c)
        actualPointers[(size_t) c] = actual[(size_t) c].data();
    juce::dsp::AudioBlock<float> last (expectedPointers.data(), (size_t) numChannels, 1);
    for (auto& filter : reference)
        filter->process (juce::dsp::ProcessContextReplacing<float> (last));
    for (auto& filter : ours)
        filter->process (actualPointers.data(), numChannels, 1);
    for (int c = 0; c < numChannels; ++c)
        EXPECT_EQ (std::memcmp (expected[(size_t) c].data(), actual[(size_t) c].data(), sizeof (float)), 0) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P (SectionsAndChannels, BiquadSeries,
                          ::testing::Values (SeriesCase { 1, 1, 44100.0 }, SeriesCase { 1, 2, 48000.0 },
                                             SeriesCase { 2, 2, 96000.0 }, SeriesCase { 3, 2, 48000.0 },
                                             SeriesCase { 4, 2, 44100.0 }, SeriesCase { 2, 4, 48000.0 },
                                             SeriesCase { 3, 5, 48000.0 }, SeriesCase { 4, 6, 96000.0 }));

// Lanes with coefficient sets of their own (as the loudness measurement runs its dry and wet
// pairs side by side) each match a framework filter of their own.
TEST (BiquadLanes, LanesWithTheirOwnCoefficientsMatchSeparateFrameworkFilters)
{
    // Four independent mono lanes, each running two sections of its own.
    constexpr int numLanes = 4, numSections = 2, numSamples = 3000;
    const juce::dsp::ProcessSpec mono { 48000.0, numSamples, 1 };
    juce::Random random (7);

    std::vector<std::vector<float>> expected (numLanes, std::vector<float> (numSamples));
    fillRandomSignal (random, expected, numSamples);
    auto actual = expected;

    std::vector<juce::dsp::IIR::Coefficients<float>> sets;
    std::vector<nimbdsp::BiquadState> states (numLanes * numSections);
    std::vector<nimbdsp::LaneSection> sections;
    // The sections keep raw pointers into sets, so the reserve stops emplace_back from
    // reallocating and leaving those pointers dangling.
    sets.reserve (numLanes * numSections);
    for (int k = 0; k < numSections; ++k)
        for (int l = 0; l < numLanes; ++l)
        {
            sets.emplace_back();
            sets.back() = randomCoefficients (random, 48000.0);
            // Layout is section-major: section k of lane l sits at k * numLanes + l, so lane 1,
            // section 1 is index 5.
            sections.push_back ({ sets.back().getRawCoefficients(), &states[(size_t) (k * numLanes + l)] });
        }

    for (int l = 0; l < numLanes; ++l)
    {
        float* channel[] = { expected[(size_t) l].data() };
        juce::dsp::AudioBlock<float> block (channel, 1, numSamples);
        for (int k = 0; k < numSections; ++k)
        {
            // A new framework filter for each section and lane; prepare clears its state, matching
            // the zeroed BiquadState values.
            FrameworkFilter filter (new juce::dsp::IIR::Coefficients<float> (sets[(size_t) (k * numLanes + l)]));
            filter.prepare (mono);
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    std::vector<float*> lanes;
    for (auto& lane : actual)
        lanes.push_back (lane.data());
    // Runs every lane through its own sections in one call; the result must equal the per-lane
    // framework chains above.
    nimbdsp::processLanes (lanes.data(), numLanes, numSamples, sections.data(), numSections);

    for (int l = 0; l < numLanes; ++l)
        EXPECT_EQ (std::memcmp (expected[(size_t) l].data(), actual[(size_t) l].data(), sizeof (float) * numSamples), 0) << "lane " << l;
}
} // namespace
