/*
 * Tests the gain the compensator returns for a block of dry and wet stereo signal, and the decibel
 * figure it keeps in compensationDb. The fixture prepares one compensator at 48 kHz with
 * 512-sample blocks and builds a hundred blocks of seeded noise per channel. run feeds it block
 * after block, with the wet a scaled copy of the dry, and runSilence feeds silent blocks.
 * Parameterised cases check the share, strength and limit arithmetic; further tests cover a mix
 * with no energy, silence, resets, extra channels and frequency weighting.
 */
#include "dsp/AutoGainCompensator.h"

#include "support/StageTools.h"

#include <algorithm>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Copies blockSize samples from start of each channel's vector, times scale, into a fresh
// two-channel block; start plus blockSize must not pass the vectors' end.
juce::AudioBuffer<float> stereoBlock (const std::vector<float>& left, const std::vector<float>& right, int start, float scale = 1.0f)
{
    juce::AudioBuffer<float> block (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
    {
        block.setSample (0, i, scale * left[(size_t) (start + i)]);
        block.setSample (1, i, scale * right[(size_t) (start + i)]);
    }
    return block;
}

class AutoGainCompensatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        compensator.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        left = nimbtest::noise (numBlocks * blockSize, 0.5f, 11);
        right = nimbtest::noise (numBlocks * blockSize, 0.5f, 12);
    }

    /** Feeds `blocks` blocks of noise as dry and `wetScale` times it as wet; the last gain. */
    float run (int blocks, float wetScale, float amount, float strength, float maximumDb)
    {
        // Stays 0 when blocks is zero, so a result of 0 means no block ran.
        float gain = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            // The noise wraps after numBlocks blocks, so any count of blocks reads within the
            // vectors.
            const int start = (b % numBlocks) * blockSize;
            const auto dry = stereoBlock (left, right, start);
            const auto wet = stereoBlock (left, right, start, wetScale);
            gain = compensator.computeGain (dry, wet, amount, strength, maximumDb);
        }
        return gain;
    }

    float runSilence (int blocks, float strength, float maximumDb)
    {
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        float gain = 0.0f;
        for (int b = 0; b < blocks; ++b)
            gain = compensator.computeGain (silence, silence, 1.0f, strength, maximumDb);
        return gain;
    }

    static constexpr int numBlocks = 100;
    std::vector<float> left, right;
    AutoGainCompensator compensator;
};

struct CompensationCase
{
    const char* name;
    // expectedDb is the last gain, in decibels, after twenty blocks.
    float wetScale, amount, strength, maximumDb, expectedDb;
};

class AutoGainCompensation : public AutoGainCompensatorTest, public ::testing::WithParamInterface<CompensationCase>
{
};

TEST_P (AutoGainCompensation, UndoesTheShareOfTheDifferenceWithinTheMaximum)
{
    const auto& c = GetParam();
    const float gain = run (20, c.wetScale, c.amount, c.strength, c.maximumDb);
    EXPECT_NEAR (nimbtest::toDb (gain), c.expectedDb, 0.001f);
}

// With wet equal to dry at full amount the mix is twice the dry, 6.02 dB louder, so the gain is
// -6.02 dB, and half strength gives -3.01. A wet scale of -0.5 leaves half the dry, so +6.02. A
// scale of -0.99 leaves a hundredth, +40 dB, yet the gain stops at 24 dB even though the maximum
// asks for 30.
INSTANTIATE_TEST_SUITE_P (
    Cases, AutoGainCompensation,
    ::testing::Values (CompensationCase { "AmountZero", 1.0f, 0.0f, 1.0f, 12.0f, 0.0f },
                       CompensationCase { "WetEqualsDry", 1.0f, 1.0f, 1.0f, 12.0f, -6.0206f },
                       CompensationCase { "HalfStrength", 1.0f, 1.0f, 0.5f, 12.0f, -3.0103f },
                       CompensationCase { "LimitedToMaximum", 1.0f, 1.0f, 1.0f, 3.0f, -3.0f },
                       CompensationCase { "MaximumZero", 1.0f, 1.0f, 1.0f, 0.0f, 0.0f },
                       CompensationCase { "QuieterMixIsBoosted", -0.5f, 1.0f, 1.0f, 12.0f, 6.0206f },
                       CompensationCase { "MaximumAtMost24dB", -0.99f, 1.0f, 1.0f, 30.0f, 24.0f },
                       CompensationCase { "AmountAboveOneCountsAsOne", 1.0f, 5.0f, 1.0f, 12.0f, -6.0206f },
                       CompensationCase { "StrengthAboveOneCountsAsOne", 1.0f, 1.0f, 3.0f, 12.0f, -6.0206f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The linear gain and the stored decibel figure must agree: 0.5 is -6.02 dB.
TEST_F (AutoGainCompensatorTest, WetEqualToDryAtFullAmountHalvesTheGain)
{
    EXPECT_NEAR (run (10, 1.0f, 1.0f, 1.0f, 12.0f), 0.5f, 1e-5f);
    EXPECT_NEAR (compensator.compensationDb, -6.0206f, 0.001f);
}

TEST_F (AutoGainCompensatorTest, MixWithoutEnergyKeepsThePreviousDifference)
{
    // Half of minus dry leaves half the dry: +6 dB. Then all of it cancels the dry entirely.
    run (10, -1.0f, 0.5f, 1.0f, 12.0f);
    ASSERT_NEAR (compensator.compensationDb, 6.0206f, 0.001f);

    // Wet -1 at full amount cancels the dry exactly, so nothing is measured and the stored +6 dB
    // gives a linear gain of 2.
    EXPECT_NEAR (run (10, -1.0f, 1.0f, 1.0f, 12.0f), 2.0f, 1e-4f);
    EXPECT_NEAR (compensator.compensationDb, 6.0206f, 0.001f);
}

TEST_F (AutoGainCompensatorTest, SilenceKeepsTheLastCorrection)
{
    run (10, 1.0f, 1.0f, 1.0f, 12.0f);

    // Scaled by the strength and limit in force now.
    EXPECT_NEAR (nimbtest::toDb (runSilence (200, 0.5f, 12.0f)), -3.0103f, 0.001f);
    // One silent block is enough for the new 4 dB limit to cut the stored -6 dB to -4 dB.
    EXPECT_NEAR (nimbtest::toDb (runSilence (1, 1.0f, 4.0f)), -4.0f, 0.001f);
}

TEST_F (AutoGainCompensatorTest, FirstSilentBlockAfterResetGivesUnity)
{
    run (10, 1.0f, 1.0f, 1.0f, 12.0f);
    // Set by hand, so that reset is seen to restore unity rather than merely keep it.
    compensator.lastAppliedGain = 0.5f;
    compensator.reset();

    EXPECT_EQ (compensator.lastAppliedGain, 1.0f);
    EXPECT_EQ (runSilence (1, 1.0f, 12.0f), 1.0f);

    run (10, 1.0f, 1.0f, 1.0f, 12.0f);
    // prepare clears the stored difference just as reset does.
    compensator.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    EXPECT_EQ (runSilence (1, 1.0f, 12.0f), 1.0f);

    // An empty block measures nothing either.
    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_EQ (compensator.computeGain (empty, empty, 1.0f, 1.0f, 12.0f), 1.0f);
}

TEST_F (AutoGainCompensatorTest, ChannelsBeyondThePreparedCountAreMeasuredUnweighted)
{
    // Prepared for stereo, handed three channels: the third is not K-weighted (as the other
    // stages pass such channels unfiltered) but still counts, and nothing breaks.
    juce::AudioBuffer<float> dry (3, blockSize), wet (3, blockSize);
    for (int b = 0; b < 10; ++b)
    {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < blockSize; ++i)
                dry.setSample (c, i, left[(size_t) (b * blockSize + i)]);
        // Wet equals dry on all three channels, so the expected gain is 0.5 whether or not the
        // third channel is weighted.
        wet.makeCopyOf (dry);
        const float gain = compensator.computeGain (dry, wet, 1.0f, 1.0f, 12.0f);
        ASSERT_NEAR (gain, 0.5f, 1e-5f) << b;
    }
}

struct WeightingCase
{
    double wetHz;
    float lowestDb, highestDb;

    friend std::ostream& operator<< (std::ostream& os, const WeightingCase& c) { return os << "wet at " << c.wetHz << " Hz"; }
};

class AutoGainWeighting : public AutoGainCompensatorTest, public ::testing::WithParamInterface<WeightingCase>
{
};

TEST_P (AutoGainWeighting, WeighsTheWetSignalByFrequency)
{
    // A 1 kHz dry tone with an equally strong wet tone at another frequency: unweighted the mix
    // would read 3 dB louder whatever that frequency.
    const auto& c = GetParam();
    const int total = 100 * blockSize;
    const auto dryTone = nimbtest::sine (total, 1000.0, 0.25f, sampleRate);
    const auto wetTone = nimbtest::sine (total, c.wetHz, 0.25f, sampleRate);

    for (int b = 0; b < 100; ++b)
    {
        const auto dry = stereoBlock (dryTone, dryTone, b * blockSize);
        const auto wet = stereoBlock (wetTone, wetTone, b * blockSize);
        compensator.computeGain (dry, wet, 1.0f, 1.0f, 24.0f);

        // The first fifty blocks are left for the measurement to settle; only later readings must
        // sit within the bounds.
        if (b >= 50)
        {
            EXPECT_GE (compensator.compensationDb, c.lowestDb) << b;
            EXPECT_LE (compensator.compensationDb, c.highestDb) << b;
        }
    }
}

// At 10 Hz the wet tone barely counts, leaving the reading near 0 dB instead of -3. At 10 kHz it
// counts for more than the dry tone, pushing the correction past -3 toward -6 dB.
INSTANTIATE_TEST_SUITE_P (Frequencies, AutoGainWeighting,
                          ::testing::Values (WeightingCase { 10.0, -0.3f, 0.1f },     // below the high-pass
                                             WeightingCase { 10000.0, -6.0f, -4.5f })); // lifted by the shelf
} // namespace
