/*
 * Tests the equaliser section (a low shelf and two peak bands) through a fixture that owns a
 * parameter set and a stereo `EqSection`, switches every band off, and lets each test turn bands
 * on by name prefix. Some tests measure the settled gain of a steady sine, and one compares the
 * shelf's coefficients with the framework's own low-shelf design. Others read the per-band rebuild
 * counters and cached values to check when coefficients are clamped, recomputed or kept.
 * Parameters are always set before the block that should pick them up, because each `process` call
 * reads the tree as it stands.
 */
#include "processor/ParameterIDs.h"
#include <gtest/gtest.h>

#include "dsp/EqSection.h"
#include "support/Signals.h"

#include <limits>

using namespace nimbtest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** An equaliser prepared for stereo, with every band switched off until a test turns it on. */
struct EqFixture
{
    StageParameters parameters;
    EqSection eq;
    double sampleRate;

    explicit EqFixture (double sr = rate, int maximumBlockSize = blockSize, int channels = 2) : sampleRate (sr)
    {
        // All three bands start off, so a test hears only the bands it turns on with band().
        for (const char* id : { ParameterIDs::lowShelfEnabled, ParameterIDs::eq1Enabled, ParameterIDs::eq2Enabled })
            parameters.set (id, 0.0f);
        eq.prepare (makeSpec (sr, maximumBlockSize, channels));
    }

    // Builds each parameter name by appending a suffix to the prefix: "eq1" gives "eq1Enabled",
    // "eq1FreqHz", "eq1GainDb" and "eq1Q". These names are expected to match the `ParameterIDs`
    // strings that the tests use directly.
    void band (const char* prefix, float frequencyHz, float gainDb, float q)
    {
        const juce::String p (prefix);
        parameters.set ((p + "Enabled").toRawUTF8(), 1.0f);
        parameters.set ((p + "FreqHz").toRawUTF8(), frequencyHz);
        parameters.set ((p + "GainDb").toRawUTF8(), gainDb);
        parameters.set ((p + "Q").toRawUTF8(), q);
    }

    void process (juce::AudioBuffer<float>& buffer, int blockSamples = blockSize)
    {
        // Cuts the buffer into chunks of blockSamples, and each chunk goes to eq.process with the
        // tree as it stands at that moment.
        processInBlocks (buffer, blockSamples, [this] (juce::AudioBuffer<float>& b) { eq.process (b, parameters.tree); });
    }

    // A throwaway block of seeded noise. It makes the section read the parameters and rebuild
    // whatever needs it; the output is ignored.
    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillNoise (buffer, 0.1f, 3);
        eq.process (buffer, parameters.tree);
    }

    /** The gain the equaliser gives a steady sine, in dB, measured after it has settled. */
    double sineGainDb (double frequencyHz)
    {
        // Clears filter state so every measurement starts from rest; it also clears the
        // coefficient cache, so the next block rebuilds.
        eq.reset();
        const int length = (int) sampleRate; // one second; the second half is measured
        SineMix sine { sampleRate, { { frequencyHz, 0.25 } } };
        juce::AudioBuffer<float> buffer (2, length);
        sine.fill (buffer, 0);
        // The untouched copy is the reference, so the ratio cancels the 0.25 amplitude and leaves
        // only the equaliser's gain.
        juce::AudioBuffer<float> input (buffer);
        process (buffer);
        const int half = length / 2;
        // Channel 1 over the last 24000 samples at 48 kHz: an amplitude ratio of 2 gives about
        // 6.02 dB, and a ratio of 0.5 gives about -6.02 dB.
        return toDb (amplitudeAt (buffer.getReadPointer (1) + half, half, frequencyHz, sampleRate)
                     / amplitudeAt (input.getReadPointer (1) + half, half, frequencyHz, sampleRate));
    }

    // The number of times the band's coefficients have been recomputed; the tests use it to tell a
    // rebuild from a kept cache.
    std::uint64_t rebuilds (EqSection::Band b) const { return eq.getRebuildCount (b); }
};
} // namespace

TEST (EqSectionTest, PeakBandsGiveTheirGainsAtTheirCentres)
{
    {
        EqFixture f;
        f.band ("eq1", 1000.0f, 6.0f, 1.0f);
        EXPECT_NEAR (f.sineGainDb (1000.0), 6.0, 0.01);
        EXPECT_NEAR (f.sineGainDb (100.0), 0.0, 0.2);   // well away from the band
        EXPECT_NEAR (f.sineGainDb (15000.0), 0.0, 0.2);
    }
    {
        EqFixture f;
        f.band ("eq2", 6000.0f, -9.0f, 2.0f);
        EXPECT_NEAR (f.sineGainDb (6000.0), -9.0, 0.01);
        EXPECT_NEAR (f.sineGainDb (200.0), 0.0, 0.1);
    }
    {
        // All three at once: the gains at the two centres and the shelf's depth add up.
        EqFixture f;
        f.band ("lowShelf", 100.0f, -12.0f, 0.707f);
        f.band ("eq1", 2000.0f, 4.5f, 4.0f);
        f.band ("eq2", 9000.0f, 3.0f, 4.0f);
        EXPECT_NEAR (f.sineGainDb (2000.0), 4.5, 0.05);
        EXPECT_NEAR (f.sineGainDb (9000.0), 3.0, 0.05);
        // 20 Hz is far below the 100 Hz corner, so the shelf gives its full -12 dB there. The
        // peaks at 2 kHz and 9 kHz add close to nothing.
        EXPECT_NEAR (f.sineGainDb (20.0), -12.0 + 0.0, 0.3);
    }
}

TEST (EqSectionTest, LowShelfGivesItsGainBelowTheCornerAndNoneAbove)
{
    for (const float gainDb : { -12.0f, 9.0f })
    {
        EqFixture f;
        f.band ("lowShelf", 1000.0f, gainDb, 0.707f);
        EXPECT_NEAR (f.sineGainDb (20.0), gainDb, 0.05);
        EXPECT_NEAR (f.sineGainDb (1000.0), gainDb / 2.0, 0.05); // half the gain in dB at the corner
        EXPECT_NEAR (f.sineGainDb (16000.0), 0.0, 0.05);
    }
}

TEST (EqSectionTest, LowShelfHasTheShapeOfTheTextbookShelfForItsQ)
{
    // The framework's own low shelf is the same second-order design: the two must agree across
    // the spectrum, the Q's bump around the corner included.
    for (const float q : { 0.3f, 0.707f, 2.5f })
    {
        EqFixture f;
        f.band ("lowShelf", 400.0f, -10.0f, q);
        // Coefficients exist only once a block has been processed.
        f.processOneBlock();
        // makeLowShelf takes a linear gain factor: 10^-0.5 ≈ 0.316, which is -10 dB, matching the
        // band's gainDb.
        const auto textbook = juce::dsp::IIR::Coefficients<float>::makeLowShelf (rate, 400.0f, q, std::pow (10.0f, -0.5f));
        const auto& ours = f.eq.getCoefficients (EqSection::lowShelfBand);

        // Log-spaced sweep: multiplying by 1.1 from 10 Hz gives about 80 points below 20 kHz.
        for (double hz = 10.0; hz < 20000.0; hz *= 1.1)
            EXPECT_NEAR (responseDb (ours, hz, rate), responseDb (*textbook, hz, rate), 1.0e-3) << "Q " << q << ", " << hz << " Hz";
    }
}

TEST (EqSectionTest, ZeroDbLowShelfIsFlat)
{
    EqFixture f;
    f.band ("lowShelf", 300.0f, 0.0f, 2.0f);

    juce::AudioBuffer<float> buffer (2, 4 * blockSize);
    fillNoise (buffer, 0.5f, 11);
    juce::AudioBuffer<float> input (buffer);
    f.process (buffer);

    // With 0 dB gain, noise passes through within float rounding even though the Q is 2.
    EXPECT_LT (maxAbsDifference (buffer, input), 1.0e-6f);
    for (const double hz : { 30.0, 300.0, 3000.0, 18000.0 })
        EXPECT_NEAR (responseDb (f.eq.getCoefficients (EqSection::lowShelfBand), hz, rate), 0.0, 1.0e-5);
}

TEST (EqSectionTest, FrequencyIsClampedToPoint45OfTheSampleRateAndMovesBeyondItRebuildNothing)
{
    // At 44.1 kHz the clamp is 0.45 × 44100 = 19845 Hz, so a request for 20000 Hz lands on it.
    EqFixture f (44100.0);
    f.band ("eq1", 20000.0f, 12.0f, 1.0f);
    f.processOneBlock();

    EXPECT_EQ (f.eq.getCache (EqSection::peak1Band).frequencyHz, 19845.0f); // 0.45 x 44100
    // One rebuild only: the first block after prepare.
    ASSERT_EQ (f.rebuilds (EqSection::peak1Band), 1u);
    const auto coefficients = coefficientValues (f.eq.getCoefficients (EqSection::peak1Band));

    // The band really sits there: a sine at 19845 Hz gets the band's full gain.
    EXPECT_NEAR (f.sineGainDb (19845.0), 12.0, 0.05);

    // reset in sineGainDb forgot the cache: start again from one rebuild at the clamp.
    const auto afterMeasuring = f.rebuilds (EqSection::peak1Band);
    // Every value here is either at or above the clamp, or within the rebuild threshold of the
    // cached 19845 Hz (19850 is 5 Hz above it but still clamps). So no rebuild happens and the
    // coefficients stay bit-identical.
    for (const float hz : { 19845.0f, 19846.0f, 19900.0f, 19999.0f, 20000.0f, 19850.0f })
    {
        f.parameters.set (ParameterIDs::eq1FreqHz, hz);
        f.processOneBlock();
        EXPECT_EQ (f.rebuilds (EqSection::peak1Band), afterMeasuring) << hz << " Hz";
        EXPECT_EQ (coefficientValues (f.eq.getCoefficients (EqSection::peak1Band)), coefficients) << hz << " Hz";
    }

    // 19840 is 5 Hz below the clamp, more than the 0.1 Hz threshold, so exactly one rebuild
    // follows.
    f.parameters.set (ParameterIDs::eq1FreqHz, 19840.0f);
    f.processOneBlock();
    EXPECT_EQ (f.rebuilds (EqSection::peak1Band), afterMeasuring + 1);
}

TEST (EqSectionTest, RebuildThresholdsAreStrictlyGreater)
{
    EqFixture f;
    f.band ("eq1", 1000.0f, 0.0f, 0.5f);
    f.processOneBlock();
    ASSERT_EQ (f.rebuilds (EqSection::peak1Band), 1u);

    struct Step { const char* id; float from, within, beyond; };
    // Off-grid values go in as raw values. 0.01f - 0 is exactly the float 0.01; the frequency and
    // Q steps are the nearest floats to 0.1 Hz and 0.001 above their bases (both just under).
    const Step steps[] = { { ParameterIDs::eq1FreqHz, 1000.0f, 1000.1f, 1000.2f },
                           { ParameterIDs::eq1GainDb, 0.0f, 0.01f, 0.02f },
                           { ParameterIDs::eq1Q, 0.5f, 0.501f, 0.502f } };

    // Each step is measured from the value cached at the last rebuild. A change equal to the
    // threshold keeps the cache, and a larger one rebuilds.
    auto expected = f.rebuilds (EqSection::peak1Band);
    for (const auto& step : steps)
    {
        f.parameters.setRaw (step.id, step.within);
        f.processOneBlock();
        EXPECT_EQ (f.rebuilds (EqSection::peak1Band), expected) << step.id << " moved to " << step.within;

        f.parameters.setRaw (step.id, step.beyond);
        f.processOneBlock();
        // The beyond value moves twice the threshold from the cached base, e.g. 1000 Hz to 1000.2
        // Hz, so it rebuilds.
        EXPECT_EQ (f.rebuilds (EqSection::peak1Band), ++expected) << step.id << " moved to " << step.beyond;

        // Going back to the base is again twice the threshold from the newly cached value, so it
        // rebuilds once more, and expected follows.
        f.parameters.setRaw (step.id, step.from);
        f.processOneBlock();
        ++expected;
    }
}

TEST (EqSectionTest, BandSwitchedOffAndOnResumesWithItsCoefficientsAndState)
{
    // `f` switches eq1 off for a while; `reference` never sees those blocks. Once back on, f's
    // output must be exactly the reference's: neither coefficients nor filter state moved.
    EqFixture f, reference;
    // Both fixtures get the same band so their outputs can be compared sample for sample.
    for (auto* fixture : { &f, &reference })
        fixture->band ("eq1", 700.0f, 9.0f, 3.0f);

    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    int seed = 1;
    // Fills `a` with fresh noise from the next seed and copies it into `b`, so both fixtures
    // always see the same input.
    const auto nextBlock = [&]
    {
        fillNoise (a, 0.3f, seed++);
        b.makeCopyOf (a);
    };

    for (int i = 0; i < 3; ++i)
    {
        nextBlock();
        f.eq.process (a, f.parameters.tree);
        reference.eq.process (b, reference.parameters.tree);
    }
    const auto coefficients = coefficientValues (f.eq.getCoefficients (EqSection::peak1Band));
    const auto rebuildsBefore = f.rebuilds (EqSection::peak1Band);

    f.parameters.set (ParameterIDs::eq1Enabled, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        // Seeds from 1000 keep these blocks apart from the seeds nextBlock uses.
        fillNoise (a, 0.3f, 1000 + i);
        juce::AudioBuffer<float> input (a);
        f.eq.process (a, f.parameters.tree);
        EXPECT_EQ (maxAbsDifference (a, input), 0.0f); // the only band is off: nothing runs
    }

    f.parameters.set (ParameterIDs::eq1Enabled, 1.0f);
    for (int i = 0; i < 3; ++i)
    {
        nextBlock();
        f.eq.process (a, f.parameters.tree);
        reference.eq.process (b, reference.parameters.tree);
        // Exact equality: any change to coefficients or filter state during the off blocks would
        // show up here.
        EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
    }
    EXPECT_EQ (f.rebuilds (EqSection::peak1Band), rebuildsBefore);
    EXPECT_EQ (coefficientValues (f.eq.getCoefficients (EqSection::peak1Band)), coefficients);

    // A move made while the band is off is taken up when it comes back, not before.
    f.parameters.set (ParameterIDs::eq1Enabled, 0.0f);
    f.parameters.set (ParameterIDs::eq1GainDb, -3.0f);
    // While the band is off, the new gain is neither read nor built.
    f.processOneBlock();
    EXPECT_EQ (f.rebuilds (EqSection::peak1Band), rebuildsBefore);
    f.parameters.set (ParameterIDs::eq1Enabled, 1.0f);
    // Back on, the cached -3 dB differs from the built 9 dB, so exactly one rebuild happens.
    f.processOneBlock();
    EXPECT_EQ (f.rebuilds (EqSection::peak1Band), rebuildsBefore + 1);
}

TEST (EqSectionTest, FirstBlockAfterResetRebuildsEveryEnabledBand)
{
    EqFixture f;
    f.band ("lowShelf", 200.0f, 3.0f, 1.0f);
    f.band ("eq2", 3000.0f, -3.0f, 1.0f);

    // round is also the expected running count: the second block of each round rebuilds nothing,
    // and each reset forces one rebuild on the next block.
    for (std::uint64_t round = 1; round <= 3; ++round)
    {
        f.processOneBlock();
        f.processOneBlock();
        EXPECT_EQ (f.rebuilds (EqSection::lowShelfBand), round);
        EXPECT_EQ (f.rebuilds (EqSection::peak1Band), 0u); // switched off: never built
        EXPECT_EQ (f.rebuilds (EqSection::peak2Band), round);
        f.eq.reset();
    }
}

// In every case a NaN is clamped to its range's lower bound, and finite values go to the nearer
// bound: frequency 20 Hz and up, gain ±18 dB, Q 0.1 to 10.
TEST (EqSectionTest, InputsOutsideTheRangesAreClamped)
{
    EqFixture f;
    f.band ("eq1", 1000.0f, 0.0f, 1.0f);
    f.band ("eq2", 1000.0f, 0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    f.parameters.setRaw (ParameterIDs::eq1FreqHz, nan);
    f.parameters.setRaw (ParameterIDs::eq1GainDb, 40.0f);
    f.parameters.setRaw (ParameterIDs::eq1Q, nan);
    f.parameters.setRaw (ParameterIDs::eq2FreqHz, 5.0f);
    f.parameters.setRaw (ParameterIDs::eq2GainDb, nan);
    f.parameters.setRaw (ParameterIDs::eq2Q, 50.0f);
    f.processOneBlock();

    const auto& one = f.eq.getCache (EqSection::peak1Band);
    EXPECT_EQ (one.frequencyHz, 20.0f);
    EXPECT_EQ (one.gainDb, 18.0f);
    EXPECT_EQ (one.q, 0.1f);
    const auto& two = f.eq.getCache (EqSection::peak2Band);
    EXPECT_EQ (two.frequencyHz, 20.0f);
    EXPECT_EQ (two.gainDb, -18.0f);
    EXPECT_EQ (two.q, 10.0f);
}

TEST (EqSectionTest, SilenceStaysSilentForEveryBlockSizeAndChannelCount)
{
    for (const int channels : { 1, 2 })
        for (const int size : { 1, 64, 4096, 3 * 4096 })
        {
            // Prepared for 4096 samples, though one block size, 12288, is three times that and
            // another is a single sample.
            EqFixture f (rate, 4096, channels);
            f.band ("lowShelf", 200.0f, 6.0f, 1.0f);
            f.band ("eq1", 1000.0f, 6.0f, 1.0f);
            f.band ("eq2", 5000.0f, -6.0f, 1.0f);
            juce::AudioBuffer<float> buffer (channels, size);
            // Three blocks in a row, so that state carried between blocks must also stay at zero.
            for (int i = 0; i < 3; ++i)
            {
                buffer.clear();
                f.eq.process (buffer, f.parameters.tree);
                ASSERT_TRUE (isAllZero (buffer)) << channels << " channels, blocks of " << size;
            }
        }
}

TEST (EqSectionTest, OutputDoesNotDependOnHowTheStreamIsCutIntoBlocks)
{
    // The lambda turns on all three bands so that every filter takes part in the comparison.
    expectOutputIndependentOfBlockCuts<EqFixture> (rate, 0.0f, [] (EqFixture& f)
    {
        f.band ("lowShelf", 150.0f, -6.0f, 0.7f);
        f.band ("eq1", 1200.0f, 5.0f, 2.0f);
        f.band ("eq2", 7000.0f, 2.0f, 0.5f);
    });
}

TEST (EqSectionTest, MonoMatchesEachChannelOfIdenticalStereo)
{
    MonoAndIdenticalStereo signal (2048, 0.5f, 9);

    // Same band on both; the mono output must equal each channel of the identical stereo output.
    EqFixture m (rate, blockSize, 1), s (rate, blockSize, 2);
    for (auto* f : { &m, &s })
        f->band ("eq1", 2500.0f, 7.0f, 1.5f);
    m.process (signal.mono);
    s.process (signal.stereo);
    signal.expectChannelsEqualMono();
}
