#include <gtest/gtest.h>

#include "dsp/DeEsser.h"
#include "support/Signals.h"

#include <limits>

using namespace nimbtest;

namespace
{
// 480 samples at 48 kHz hold whole periods of both partials below, so every block ends at the
// same phase and the per-block detection settles on one value.
constexpr double rate = 48000.0;
constexpr int block = 480;
constexpr double sibilantHz = 8000.0;
constexpr double bodyHz = 200.0;

struct Settings
{
    bool enabled = true;
    float frequencyHz = 8000.0f;
    float rangeDb = -6.0f;
    float q = 4.0f;
    float thresholdDb = -20.0f;
    float ratio = 4.0f;
};

// What the processor writes before every block (applyDeEsserParameters).
void apply (DeEsser& deEsser, const Settings& s)
{
    deEsser.enabled = s.enabled;
    deEsser.frequencyHz = s.frequencyHz;
    deEsser.rangeDb = s.rangeDb;
    deEsser.q = s.q;
    deEsser.thresholdDb = s.thresholdDb;
    deEsser.ratio = s.ratio;
    deEsser.setAttackMs (1.0f);
    deEsser.setReleaseMs (10.0f);
    deEsser.relativeToFullBand = true;
}

/** Streams a signal through a de-esser block by block and keeps the last block's input and output. */
struct SignalRun
{
    DeEsser deEsser;
    SineMix signal;
    int channels;
    int blockSize;
    long long position = 0;
    juce::AudioBuffer<float> input, output;

    SignalRun (double sampleRate, std::vector<SineMix::Partial> partials, int numChannels = 2, int blockSamples = block)
        : signal { sampleRate, std::move (partials) }, channels (numChannels), blockSize (blockSamples),
          input (numChannels, blockSamples), output (numChannels, blockSamples)
    {
        deEsser.prepare (makeSpec (sampleRate, blockSamples, numChannels));
    }

    void blocks (int count, const Settings& settings)
    {
        for (int b = 0; b < count; ++b)
        {
            signal.fill (input, position);
            output.makeCopyOf (input);
            apply (deEsser, settings);
            deEsser.process (output);
            position += blockSize;
        }
    }

    /** Output over input at a frequency, in dB, measured on the second half of the last block
        (the first half holds the peaking filter's settling after its per-block rebuild). */
    double gainDbAt (double frequencyHz) const
    {
        const int half = blockSize / 2;
        return toDb (amplitudeAt (output.getReadPointer (0) + half, half, frequencyHz, signal.sampleRate)
                     / amplitudeAt (input.getReadPointer (0) + half, half, frequencyHz, signal.sampleRate));
    }
};

std::vector<SineMix::Partial> sibilantOverBody() { return { { sibilantHz, 0.5 }, { bodyHz, 0.25 } }; }

/** The frequency of the largest (or smallest) response of a coefficient set near `aroundHz`. */
double extremumHz (const juce::dsp::IIR::Coefficients<float>& coefficients, double sampleRate, double aroundHz, bool findMaximum)
{
    double best = aroundHz, bestDb = findMaximum ? -1.0e9 : 1.0e9;
    for (double f = aroundHz * 0.9; f <= aroundHz * 1.1; f += 0.05)
    {
        const double db = responseDb (coefficients, f, sampleRate);
        if (findMaximum ? db > bestDb : db < bestDb)
        {
            bestDb = db;
            best = f;
        }
    }
    return best;
}
} // namespace

TEST (DeEsserTest, SibilantBandIsReducedByTheRangeWhenTheRatioAsksForMore)
{
    SignalRun run (rate, sibilantOverBody());
    Settings settings; // threshold -20 dB, ratio 4, range -6 dB: far over the threshold

    float deepest = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        run.blocks (1, settings);
        deepest = std::min (deepest, run.deEsser.getGainReductionDb());
    }

    EXPECT_NEAR (run.gainDbAt (sibilantHz), -6.0, 0.05);
    EXPECT_NEAR (run.gainDbAt (bodyHz), 0.0, 0.05); // the body of the signal is left alone
    EXPECT_GE (deepest, -6.0f - 1.0e-4f);            // never deeper than the range
}

TEST (DeEsserTest, ReductionFollowsTheRatioWithinTheRange)
{
    // The threshold sits a few dB under the band's level relative to the full band, so the
    // ratio decides. Detection is feed-forward, so the excess over the threshold is the same in
    // every run and the reductions must scale as (1 - 1/ratio).
    const auto reductionFor = [] (float ratio, float rangeDb)
    {
        SignalRun run (rate, sibilantOverBody());
        Settings settings;
        settings.thresholdDb = -8.0f;
        settings.ratio = ratio;
        settings.rangeDb = rangeDb;
        run.blocks (300, settings);
        return -run.gainDbAt (sibilantHz);
    };

    const double byTwo = reductionFor (2.0f, -24.0f);
    const double byFour = reductionFor (4.0f, -24.0f);
    const double byTwenty = reductionFor (20.0f, -24.0f);

    ASSERT_GT (byTwo, 0.5);
    EXPECT_NEAR (byFour / byTwo, 0.75 / 0.5, 0.01);
    EXPECT_NEAR (byTwenty / byTwo, 0.95 / 0.5, 0.01);

    // The range caps what the ratio asks for.
    const double capped = reductionFor (20.0f, -1.0f);
    ASSERT_GT (byTwenty, 2.0);
    EXPECT_NEAR (capped, 1.0, 0.02);
}

TEST (DeEsserTest, RatioOneOrRangeZeroLeavesTheSignalAlone)
{
    Settings ratioOne;
    ratioOne.ratio = 1.0f;
    Settings rangeZero;
    rangeZero.rangeDb = 0.0f;

    for (const auto& settings : { ratioOne, rangeZero })
    {
        SignalRun run (rate, sibilantOverBody());
        for (int b = 0; b < 50; ++b)
        {
            run.blocks (1, settings);
            ASSERT_EQ (run.deEsser.getGainReductionDb(), 0.0f);
            ASSERT_LT (maxAbsDifference (run.input, run.output), 1.0e-5f);
        }
    }
}

TEST (DeEsserTest, FullBandBelowMinus60DbGivesNoReduction)
{
    // Pure sibilance: the band equals the full band, 20 dB over the threshold, however quiet.
    SignalRun quiet (rate, { { sibilantHz, 0.0005 } }); // about -69 dB mean square
    quiet.blocks (100, {});
    EXPECT_EQ (quiet.deEsser.getGainReductionDb(), 0.0f);
    EXPECT_NEAR (quiet.gainDbAt (sibilantHz), 0.0, 0.001);

    // The same sibilance 40 dB louder is reduced: the gate alone kept the quiet one untouched.
    SignalRun loud (rate, { { sibilantHz, 0.05 } });
    loud.blocks (100, {});
    EXPECT_NEAR (loud.gainDbAt (sibilantHz), -6.0, 0.05);
}

TEST (DeEsserTest, DisabledDeEsserRelaxesByATenthPerBlockWhileItsFilterRuns)
{
    SignalRun run (rate, sibilantOverBody());
    Settings settings;
    run.blocks (300, settings);
    ASSERT_NEAR (run.deEsser.getGainReductionDb(), -6.0f, 1.0e-4f);

    settings.enabled = false;
    run.blocks (5, settings);

    // 6 dB * 0.9^5: about 3.5 dB of reduction left, and the peaking filter still applies it.
    const double expected = -6.0 * std::pow (0.9, 5.0);
    EXPECT_NEAR (run.deEsser.getGainReductionDb(), expected, 1.0e-3);
    EXPECT_NEAR (run.gainDbAt (sibilantHz), expected, 0.1);

    // Given long enough it lets go completely.
    run.blocks (300, settings);
    EXPECT_NEAR (run.gainDbAt (sibilantHz), 0.0, 0.001);
}

TEST (DeEsserTest, FrequencyIsClampedToPoint45OfTheSampleRate)
{
    Settings settings;
    settings.frequencyHz = 16000.0f;

    // 22.05 kHz: 16 kHz is beyond 0.45 x 22050 = 9922.5 Hz, so both filters sit there. A
    // 9900 Hz tone is the sibilance that makes the peaking filter cut.
    {
        SignalRun run (22050.0, { { 9900.0, 0.5 }, { bodyHz, 0.25 } }, 2, 441);
        run.blocks (200, settings);
        ASSERT_LT (run.deEsser.getGainReductionDb(), -5.9f);
        EXPECT_NEAR (extremumHz (run.deEsser.getMainCoefficients(), 22050.0, 9922.5, false), 9922.5, 0.1);
        EXPECT_NEAR (extremumHz (run.deEsser.getSideChainCoefficients(), 22050.0, 9922.5, true), 9922.5, 0.1);
    }

    // 96 kHz: 16 kHz is well inside the limit and stays.
    {
        SignalRun run (96000.0, { { 16000.0, 0.5 }, { bodyHz, 0.25 } }, 2, 960);
        run.blocks (200, settings);
        ASSERT_LT (run.deEsser.getGainReductionDb(), -5.9f);
        EXPECT_NEAR (extremumHz (run.deEsser.getMainCoefficients(), 96000.0, 16000.0, false), 16000.0, 0.1);
        EXPECT_NEAR (run.gainDbAt (16000.0), -6.0, 0.05);
    }

    // Below 20 Hz, and a frequency that is not a number, both give 20 Hz.
    for (const float frequency : { 5.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SignalRun run (rate, sibilantOverBody());
        settings.frequencyHz = frequency;
        run.blocks (1, settings);
        EXPECT_NEAR (extremumHz (run.deEsser.getSideChainCoefficients(), rate, 20.0, true), 20.0, 0.1);
    }
}

TEST (DeEsserTest, MonoAndIdenticalStereoChannelsGiveTheSameOutput)
{
    // The side chain is the plain channel average: two identical channels are the mono signal.
    SignalRun mono (rate, sibilantOverBody(), 1);
    SignalRun stereo (rate, sibilantOverBody(), 2);

    for (int b = 0; b < 40; ++b)
    {
        mono.blocks (1, {});
        stereo.blocks (1, {});
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (stereo.output.getSample (c, i), mono.output.getSample (0, i));
    }
    EXPECT_LT (mono.deEsser.getGainReductionDb(), -5.0f);
}

TEST (DeEsserTest, SilenceStaysSilentForEveryBlockSizeAndChannelCount)
{
    constexpr int prepared = 4096;
    for (const int channels : { 1, 2 })
        for (const int blockSize : { 1, 64, 4096, 3 * prepared })
        {
            DeEsser deEsser;
            deEsser.prepare (makeSpec (rate, prepared, channels));
            juce::AudioBuffer<float> buffer (channels, blockSize);
            for (int b = 0; b < 3; ++b)
            {
                buffer.clear();
                apply (deEsser, {});
                deEsser.process (buffer);
                ASSERT_TRUE (isAllZero (buffer)) << channels << " channels, blocks of " << blockSize;
            }
        }
}

TEST (DeEsserTest, EveryBlockSizeReducesSibilanceIncludingOneLongerThanPrepared)
{
    // Blocks of 1, 64 and 4096 samples, and blocks three times the prepared maximum (the scratch
    // storage grows to them); the reaction is counted in blocks, so each size runs 200 blocks.
    for (const int channels : { 1, 2 })
        for (const int blockSize : { 1, 64, 4096, 3 * 4096 })
        {
            DeEsser deEsser;
            deEsser.prepare (makeSpec (rate, 4096, channels));
            SineMix signal { rate, sibilantOverBody() };
            juce::AudioBuffer<float> buffer (channels, blockSize);
            long long position = 0;
            bool finite = true;

            for (int b = 0; b < 200; ++b, position += blockSize)
            {
                signal.fill (buffer, position);
                apply (deEsser, {});
                deEsser.process (buffer);
                for (int c = 0; c < channels; ++c)
                    finite = finite && std::isfinite (buffer.getMagnitude (c, 0, blockSize));
            }

            EXPECT_TRUE (finite);
            // A one-sample block cannot tell the band from the rest as well, but still cuts.
            EXPECT_LT (deEsser.getGainReductionDb(), blockSize == 1 ? -1.0f : -5.9f) << channels << " channels, blocks of " << blockSize;
            EXPECT_GE (deEsser.getGainReductionDb(), -6.0f - 1.0e-4f);
        }
}

TEST (DeEsserTest, NothingHappensBeforePrepareOrOnAnEmptyBlock)
{
    juce::AudioBuffer<float> buffer (2, 64);
    fillNoise (buffer, 0.5f, 7);
    juce::AudioBuffer<float> original (buffer);

    DeEsser unprepared;
    apply (unprepared, {});
    unprepared.process (buffer);
    EXPECT_EQ (maxAbsDifference (buffer, original), 0.0f);

    DeEsser prepared;
    prepared.prepare (makeSpec (rate, 64, 2));
    juce::AudioBuffer<float> empty (2, 0);
    apply (prepared, {});
    prepared.process (empty);
    EXPECT_EQ (prepared.getGainReductionDb(), 0.0f);
}

TEST (DeEsserTest, ResetClearsTheReduction)
{
    SignalRun run (rate, sibilantOverBody());
    run.blocks (100, {});
    ASSERT_LT (run.deEsser.getGainReductionDb(), -5.0f);

    run.deEsser.reset();
    EXPECT_EQ (run.deEsser.getGainReductionDb(), 0.0f);
}

namespace
{
struct TimingChange
{
    const char* what;
    double firstRate;            // the rate of a first prepare, 0 for none
    float firstAttackMs, firstReleaseMs;
    bool preparedAgain;          // prepared at the final rate after the first times
};

class DeEsserTimingChange : public ::testing::TestWithParam<TimingChange>
{
};
} // namespace

// The follower coefficients are only worked out again for a new time or in prepare: a de-esser
// whose times or rate were something else before must then behave exactly like one that only
// ever had the final settings.
TEST_P (DeEsserTimingChange, EndsUpLikeADeEsserThatOnlyHadTheFinalSettings)
{
    const auto change = GetParam();
    constexpr float attackMs = 3.0f, releaseMs = 40.0f;

    DeEsser changed;
    if (change.firstRate > 0.0)
        changed.prepare (makeSpec (change.firstRate, block, 2));
    changed.setAttackMs (change.firstAttackMs);
    changed.setReleaseMs (change.firstReleaseMs);
    if (change.preparedAgain)
        changed.prepare (makeSpec (rate, block, 2));

    // Its coefficients come from prepare alone, which always works them out.
    DeEsser fresh;
    fresh.setAttackMs (attackMs);
    fresh.setReleaseMs (releaseMs);
    fresh.prepare (makeSpec (rate, block, 2));

    juce::AudioBuffer<float> a (2, block), b (2, block);
    for (int n = 0; n < 20; ++n)
    {
        fillNoise (a, n % 3 == 0 ? 0.05f : 0.5f, n + 1);
        b.makeCopyOf (a);
        for (auto* deEsser : { &changed, &fresh })
        {
            deEsser->enabled = true;
            deEsser->frequencyHz = 6000.0f;
            deEsser->rangeDb = -24.0f; // never reached: the reduction follows the level
            deEsser->q = 1.0f;
            deEsser->thresholdDb = -10.0f;
            deEsser->ratio = 2.0f;
            deEsser->setAttackMs (attackMs);
            deEsser->setReleaseMs (releaseMs);
        }
        changed.process (a);
        fresh.process (b);
        ASSERT_EQ (changed.getGainReductionDb(), fresh.getGainReductionDb()) << change.what << ", block " << n;
    }
    EXPECT_LT (fresh.getGainReductionDb(), -0.05f) << "the de-esser must be working, not clamped or idle";
}

INSTANTIATE_TEST_SUITE_P (Timings, DeEsserTimingChange,
                          ::testing::Values (TimingChange { "other times before prepare", 0.0, 0.2f, 300.0f, true },
                                             TimingChange { "other times after prepare", rate, 0.2f, 300.0f, false },
                                             TimingChange { "the final times at another rate", 96000.0, 3.0f, 40.0f, true },
                                             TimingChange { "other times at another rate", 44100.0, 1.0f, 10.0f, true }));
