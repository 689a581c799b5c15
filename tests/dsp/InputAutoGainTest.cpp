/*
 * Tests an input auto-gain stage that reads the mean-square level of its input and moves a
 * per-sample gain toward a target level, within boost and attenuation limits, with attack and
 * release times and a freeze below a quiet threshold. The fixture prepares the stage at 48 kHz
 * with 512-sample blocks before each test. It runs per-channel vectors block by block and copies
 * out the per-sample gains the stage exposes after each block. The tests cover the settled gain,
 * freezing, timing, averaging over channels, disabling, invertibility and blocks longer than
 * prepared.
 */
#include "processor/ParameterIDs.h"
#include "dsp/InputAutoGain.h"

#include "support/StageTools.h"

#include <algorithm>

namespace
{
using nimbtest::toDb;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Rounds to the nearest sample: 0.2 s gives 9600.
int samplesFor (double seconds) { return (int) std::lround (seconds * sampleRate); }

/** A sine whose mean square sits at `levelDb`. */
std::vector<float> sineAtLevel (double seconds, float levelDb)
{
    // The peak is √2 times the level's amplitude so that the mean square equals the level: -12 dB
    // gives 0.251 RMS and a peak of about 0.355.
    return nimbtest::sine (samplesFor (seconds), 1000.0, std::sqrt (2.0f) * juce::Decibels::decibelsToGain (levelDb), sampleRate);
}

/** Alternating +a, -a: every sample's square is the level, so the detector reads it exactly. */
std::vector<float> squareAtLevel (double seconds, float levelDb)
{
    std::vector<float> samples ((size_t) samplesFor (seconds));
    // -20 dB gives ±0.1.
    const float a = juce::Decibels::decibelsToGain (levelDb);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i % 2 == 0) ? a : -a;
    return samples;
}

// Joins the parts in order, making a signal with level steps at known sample positions.
std::vector<float> concatenate (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

class InputAutoGainTest : public ::testing::Test
{
protected:
    void SetUp() override { stage.prepare (sampleRate, blockSize); }

    struct Result
    {
        std::vector<std::vector<float>> output;
        std::vector<float> gains;   // per sample, as the stage applied them
        // The same gains in dB, kept for threshold searches and averages.
        std::vector<float> gainsDb;
    };

    /** Runs `input` (one vector per channel) through the stage block by block. */
    Result run (const std::vector<std::vector<float>>& input, int blockLength = blockSize)
    {
        Result result;
        result.output = nimbtest::runInBlocks (input, blockLength, [&] (juce::AudioBuffer<float>& buffer)
        {
            stage.process (buffer, parameters.tree);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // stage.gains is indexed from 0 for the block just processed, so it must be copied
                // before the next call.
                result.gains.push_back (stage.gains[(size_t) i]);
                result.gainsDb.push_back (toDb (stage.gains[(size_t) i]));
            }
        });
        return result;
    }

    // Arithmetic mean of the last count entries (in dB when given gainsDb); count must not exceed
    // the size.
    static float meanOfLast (const std::vector<float>& values, int count)
    {
        double sum = 0.0;
        for (auto it = values.end() - count; it != values.end(); ++it)
            sum += *it;
        return (float) (sum / count);
    }

    /** Samples from `from` until the trace first passes `thresholdDb` in the given direction. */
    static int samplesUntil (const std::vector<float>& gainsDb, int from, float thresholdDb, bool falling)
    {
        // Returns the offset from `from`, or -1 if the trace never crosses.
        for (int i = from; i < (int) gainsDb.size(); ++i)
            if (falling ? gainsDb[(size_t) i] <= thresholdDb : gainsDb[(size_t) i] >= thresholdDb)
                return i - from;
        return -1;
    }

    nimbtest::InternalParameters parameters;
    InputAutoGain stage;
};

// expectedGainDb is targetDb − levelDb limited to [−maxAttenuationDb, +maxBoostDb]: -36 − (−12) =
// −24 is limited to −18, and -36 − (−50) = 14 is limited to 6.
struct SettleCase
{
    const char* name;
    float levelDb, targetDb, maxBoostDb, maxAttenuationDb, expectedGainDb;
};

class InputAutoGainSettle : public InputAutoGainTest, public ::testing::WithParamInterface<SettleCase>
{
};

TEST_P (InputAutoGainSettle, SteadySineSettlesWithinTheLimits)
{
    const auto& c = GetParam();
    parameters.set (ParameterIDs::inputAutoGainTargetDb, c.targetDb);
    parameters.set (ParameterIDs::inputAutoGainMaxBoostDb, c.maxBoostDb);
    parameters.set (ParameterIDs::inputAutoGainMaxAttenuationDb, c.maxAttenuationDb);

    const auto result = run ({ sineAtLevel (2.0, c.levelDb) });

    // Averages the gain over the last 0.2 s of the 2 s run, by when the stage has settled.
    EXPECT_NEAR (meanOfLast (result.gainsDb, samplesFor (0.2)), c.expectedGainDb, 0.05f);
    EXPECT_TRUE (stage.enabled);
}

INSTANTIATE_TEST_SUITE_P (Cases, InputAutoGainSettle,
                          ::testing::Values (SettleCase { "AttenuationLimitHolds", -12.0f, -36.0f, 18.0f, 18.0f, -18.0f },
                                             SettleCase { "WithinAttenuationLimit", -12.0f, -30.0f, 18.0f, 36.0f, -18.0f },
                                             SettleCase { "BoostLimitHolds", -50.0f, -36.0f, 6.0f, 18.0f, 6.0f },
                                             SettleCase { "WithinBoostLimit", -40.0f, -36.0f, 18.0f, 18.0f, 4.0f },
                                             SettleCase { "NoAttenuationAllowed", -12.0f, -36.0f, 18.0f, 0.0f, 0.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class InputAutoGainFreeze : public InputAutoGainTest, public ::testing::WithParamInterface<float>
{
};

TEST_P (InputAutoGainFreeze, GainHoldsBelowTheFreezeThresholdHoweverLong)
{
    // A short window takes the level below the threshold within a few milliseconds.
    parameters.set (ParameterIDs::inputAutoGainWindowMs, 1.0f);
    parameters.set (ParameterIDs::inputAutoGainFreezeThresholdDb, -60.0f);

    const float quietLevelDb = GetParam();
    // At -120 dB or below the quiet part is exact zeros; above that it is a -80 dB sine.
    const auto quiet = quietLevelDb <= -120.0f ? std::vector<float> ((size_t) samplesFor (10.0), 0.0f)
                                                : sineAtLevel (10.0, quietLevelDb);
    // A -12 dB second pulls the gain below 0 dB before the quiet part starts.
    const auto result = run ({ concatenate ({ sineAtLevel (1.0, -12.0f), quiet }) });

    // 0.2 s into the quiet part, by when the 1 ms window has seen the level fall below -60 dB.
    const int settledFrom = samplesFor (1.2);
    const float heldDb = result.gainsDb[(size_t) settledFrom];

    // Unfrozen, the quiet signal would release the gain to the +18 dB boost limit.
    EXPECT_LT (heldDb, 0.0f);
    // Exact equality: from there on the gain does not move at all.
    EXPECT_TRUE (std::all_of (result.gainsDb.begin() + settledFrom, result.gainsDb.end(),
                              [heldDb] (float g) { return g == heldDb; }));
}

INSTANTIATE_TEST_SUITE_P (QuietInputs, InputAutoGainFreeze, ::testing::Values (-80.0f, -200.0f));

struct TimingCase
{
    float attackMs, releaseMs;

    friend std::ostream& operator<< (std::ostream& os, const TimingCase& c)
    {
        return os << "attack " << c.attackMs << " ms, release " << c.releaseMs << " ms";
    }
};

class InputAutoGainTiming : public InputAutoGainTest, public ::testing::WithParamInterface<TimingCase>
{
};

TEST_P (InputAutoGainTiming, FallsWithAttackAndRisesWithRelease)
{
    const auto& c = GetParam();
    parameters.set (ParameterIDs::inputAutoGainWindowMs, 1.0f);
    parameters.set (ParameterIDs::inputAutoGainTargetDb, -36.0f);
    parameters.set (ParameterIDs::inputAutoGainAttackMs, c.attackMs);
    parameters.set (ParameterIDs::inputAutoGainReleaseMs, c.releaseMs);

    // At the target the gain sits at 0 dB; 12 dB louder it heads for -12 dB, then back.
    const auto result = run ({ concatenate ({ squareAtLevel (1.0, -36.0f), squareAtLevel (1.0, -24.0f),
                                              squareAtLevel (2.0, -36.0f) }) });
    // 1 − e^−1 ≈ 0.632, the part of an exponential step covered after one time constant; the dB
    // trace is treated as such a step.
    const float oneTimeConstant = 1.0f - std::exp (-1.0f);

    // Falling from 0 toward -12 dB, one time constant is reached at about -7.59 dB, counted from
    // the step at 1.0 s.
    const double fallMs = 1000.0 * samplesUntil (result.gainsDb, samplesFor (1.0), -12.0f * oneTimeConstant, true) / sampleRate;
    // Rising from -12 back to 0 dB, one time constant is reached at about -4.41 dB, counted from
    // the step at 2.0 s.
    const double riseMs = 1000.0 * samplesUntil (result.gainsDb, samplesFor (2.0), -12.0f * (1.0f - oneTimeConstant), false) / sampleRate;

    // The 1 ms detection window only ever adds a little lag.
    EXPECT_GE (fallMs, c.attackMs - 0.05);
    EXPECT_LE (fallMs, c.attackMs + 4.0);
    EXPECT_GE (riseMs, c.releaseMs - 0.05);
    EXPECT_LE (riseMs, c.releaseMs + 4.0);
}

INSTANTIATE_TEST_SUITE_P (Times, InputAutoGainTiming, ::testing::Values (TimingCase { 5.0f, 100.0f }, TimingCase { 100.0f, 5.0f }));

TEST_F (InputAutoGainTest, LevelIsTheMeanOverChannels)
{
    parameters.set (ParameterIDs::inputAutoGainTargetDb, -36.0f);
    const auto sounding = squareAtLevel (1.0, -20.0f);
    const std::vector<float> silent (sounding.size(), 0.0f);

    const auto mono = run ({ sounding });
    stage.reset();
    const auto stereo = run ({ sounding, silent });

    // Half the energy over two channels reads 3 dB lower, so the gain comes out 3 dB higher.
    const int tail = samplesFor (0.1);
    // -20 dB input with a -36 dB target needs -16 dB of gain.
    EXPECT_NEAR (meanOfLast (mono.gainsDb, tail), -16.0f, 0.01f);
    // 10·log10(2) ≈ 3.0103 dB: a silent second channel halves the mean square.
    EXPECT_NEAR (meanOfLast (stereo.gainsDb, tail) - meanOfLast (mono.gainsDb, tail), 3.0103f, 0.01f);

    EXPECT_TRUE (std::all_of (stereo.output[1].begin(), stereo.output[1].end(), [] (float s) { return s == 0.0f; }));
    // Checks every 997th sample: the left output is exactly the input times the gain recorded for
    // that sample.
    for (size_t i = 0; i < sounding.size(); i += 997)
        EXPECT_EQ (stereo.output[0][i], sounding[i] * stereo.gains[i]);
}

TEST_F (InputAutoGainTest, DisabledLeavesAudioAloneAndRestartsFromUnityGain)
{
    run ({ sineAtLevel (0.5, -12.0f) });
    // A -12 dB sine has pulled the gain below 0.5 (about -6 dB).
    ASSERT_LT (stage.gains[0], 0.5f);

    parameters.set (ParameterIDs::inputAutoGainEnabled, 0.0f);
    const auto input = nimbtest::noise (samplesFor (0.5), 0.5f, 7);
    const auto disabled = run ({ input, input });

    EXPECT_FALSE (stage.enabled);
    EXPECT_EQ (disabled.output[0], input);
    EXPECT_EQ (disabled.output[1], input);
    // While disabled, the recorded gain is exactly unity.
    EXPECT_TRUE (std::all_of (disabled.gainsDb.begin(), disabled.gainsDb.end(), [] (float g) { return g == 0.0f; }));

    // Switched on again, the gain starts over from 0 dB rather than where it was left.
    parameters.set (ParameterIDs::inputAutoGainEnabled, 1.0f);
    // 0.01 s is 480 samples, enough to read the gain on the first one.
    const auto enabledAgain = run ({ sineAtLevel (0.01, -12.0f) });
    EXPECT_NEAR (enabledAgain.gainsDb[0], 0.0f, 0.01f);
}

TEST_F (InputAutoGainTest, DividingByTheGainsGivesTheInputBack)
{
    // Noise whose level swings over 40 dB, so the gain moves all the time.
    auto input = nimbtest::noise (samplesFor (3.0), 1.0f, 3);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] *= juce::Decibels::decibelsToGain (-40.0f + 20.0f * (1.0f + (float) std::sin ((double) i * 3.0e-4)));

    const auto result = run ({ input, input });

    for (size_t i = 0; i < input.size(); ++i)
    {
        // The floor keeps the inverse finite if a gain were ever zero.
        const float restore = 1.0f / std::max (result.gains[i], 0.000001f);
        // Relative tolerance: the restored sample must match to about float precision of the
        // input's own size.
        ASSERT_NEAR (result.output[0][i] * restore, input[i], 4e-7f * std::abs (input[i])) << i;
    }
}

TEST_F (InputAutoGainTest, BlockLongerThanPreparedGrowsGains)
{
    const auto input = sineAtLevel (0.2, -12.0f);
    // 2048-sample blocks, four times the prepared size.
    const auto result = run ({ input }, 4 * blockSize);

    EXPECT_GE (stage.gains.size(), (size_t) (4 * blockSize));
    // Under the default parameters a -12 dB sine settles near -18 dB of gain within 0.2 s.
    EXPECT_NEAR (result.gainsDb.back(), -18.0f, 0.5f);
}
} // namespace
