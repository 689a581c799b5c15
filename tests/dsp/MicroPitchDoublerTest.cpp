#include "processor/ParameterIDs.h"
#include "dsp/MicroPitchDoubler.h"

#include "support/StageTools.h"

#include <algorithm>

namespace
{
constexpr int blockSize = 512;

// 10 ms at 48 kHz is 480.00003 samples in single precision, so a "plain" delay interpolates a
// hair's breadth into the next sample where the read position is small enough to show it.
constexpr float delayTolerance = 1e-4f;

struct PlateauCase
{
    float macro, start, end, height, maximum, expected;

    friend std::ostream& operator<< (std::ostream& os, const PlateauCase& c)
    {
        return os << "macro " << c.macro << " plateau " << c.start << ".." << c.end << " at " << c.height << " max " << c.maximum;
    }
};

class MicroPitchPlateau : public ::testing::TestWithParam<PlateauCase>
{
};

TEST_P (MicroPitchPlateau, MapsTheMacro)
{
    const auto& c = GetParam();
    EXPECT_NEAR (mapMacroToPlateau (c.macro, c.start, c.end, c.height, c.maximum), c.expected, 1e-6f);
}

// The defaults: mix plateau 50..50 at 0.3 (maximum 1), width plateau 20..80 at 1 (maximum 1.5).
INSTANTIATE_TEST_SUITE_P (Defaults, MicroPitchPlateau,
                          ::testing::Values (PlateauCase { 0.0f, 50.0f, 50.0f, 0.3f, 1.0f, 0.0f },
                                             PlateauCase { 20.0f, 50.0f, 50.0f, 0.3f, 1.0f, 0.12f },
                                             PlateauCase { 50.0f, 50.0f, 50.0f, 0.3f, 1.0f, 0.3f },
                                             PlateauCase { 100.0f, 50.0f, 50.0f, 0.3f, 1.0f, 1.0f },
                                             PlateauCase { 0.0f, 20.0f, 80.0f, 1.0f, 1.5f, 0.0f },
                                             PlateauCase { 20.0f, 20.0f, 80.0f, 1.0f, 1.5f, 1.0f },
                                             PlateauCase { 50.0f, 20.0f, 80.0f, 1.0f, 1.5f, 1.0f },
                                             PlateauCase { 100.0f, 20.0f, 80.0f, 1.0f, 1.5f, 1.5f }));

INSTANTIATE_TEST_SUITE_P (OutOfRange, MicroPitchPlateau,
                          ::testing::Values (PlateauCase { 150.0f, 20.0f, 80.0f, 1.0f, 1.5f, 1.5f },
                                             PlateauCase { -5.0f, 20.0f, 80.0f, 1.0f, 1.5f, 0.0f },
                                             PlateauCase { std::numeric_limits<float>::quiet_NaN(), 20.0f, 80.0f, 1.0f, 1.5f, 0.0f },
                                             PlateauCase { 50.0f, 20.0f, 80.0f, 3.0f, 1.5f, 1.5f },  // height above the maximum
                                             PlateauCase { 30.0f, 20.0f, 10.0f, 1.0f, 1.5f, 1.0625f }, // end before start
                                             PlateauCase { 0.005f, 0.0f, 80.0f, 1.0f, 1.5f, 0.5f })); // start at least 0.01

class MicroPitchDoublerTest : public ::testing::Test
{
protected:
    void prepare (double rate, int channels = 2)
    {
        sampleRate = rate;
        doubler.prepare (sampleRate, blockSize, channels);
    }

    void SetUp() override { prepare (48000.0); }

    int samplesFor (double seconds) const { return (int) std::lround (seconds * sampleRate); }

    /** Mix 1 and width 1 at the macro's plateau, 0 dB gain: channel 0 then carries the left
        voice alone and channel 1 the right. */
    void voicesOnly()
    {
        parameters.set (ParameterIDs::microPitchMixPlateauHeight, 1.0f);
        parameters.set (ParameterIDs::microPitchMacro, 50.0f);
        parameters.set (ParameterIDs::chorusGainDb, 0.0f);
    }

    /** Runs `input` (one vector per channel) through the doubler block by block. */
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input) { return run (input, doubler); }

    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, MicroPitchDoubler& stage)
    {
        return nimbtest::runInBlocks (input, blockSize, [&] (juce::AudioBuffer<float>& buffer)
                                       { stage.process (buffer, parameters.tree); });
    }

    double sampleRate = 48000.0;
    nimbtest::InternalParameters parameters;
    MicroPitchDoubler doubler;
};

TEST_F (MicroPitchDoublerTest, MixZeroReturnsTheDryInputExactly)
{
    parameters.set (ParameterIDs::microPitchMacro, 50.0f);
    const auto left = nimbtest::noise (samplesFor (0.2), 0.5f, 1);
    const auto right = nimbtest::noise (samplesFor (0.2), 0.5f, 2);
    const auto wet = run ({ left, right });
    ASSERT_NE (wet[0], left);

    // Down to 0 through the 30 ms ramp; after it nothing of the voices is left.
    parameters.set (ParameterIDs::microPitchMacro, 0.0f);
    run ({ left, right });
    const auto dry = run ({ left, right });
    EXPECT_EQ (dry[0], left);
    EXPECT_EQ (dry[1], right);
}

TEST_F (MicroPitchDoublerTest, UnshiftedVoiceIsAPlainDelay)
{
    voicesOnly();
    parameters.set (ParameterIDs::chorusPitchLeftCents, 0.0f);
    parameters.set (ParameterIDs::chorusDelayLeftMs, 10.0f);
    parameters.set (ParameterIDs::chorusDelayRightMs, 20.0f);

    // Left only, so the left line is fed exactly that signal (mid + side).
    const auto input = nimbtest::noise (samplesFor (0.5), 0.5f, 3);
    const std::vector<float> silent (input.size(), 0.0f);
    const auto output = run ({ input, silent });

    const int delaySamples = samplesFor (0.010);
    for (int i = samplesFor (0.1); i < (int) input.size(); ++i)
        ASSERT_NEAR (output[0][(size_t) i], input[(size_t) (i - delaySamples)], delayTolerance) << i;
}

TEST_F (MicroPitchDoublerTest, UnshiftedVoiceKeepsItsRampStill)
{
    // Two doublers with the same history, except that the first is told a new ramp while its
    // left voice is unshifted. If that ramp stood still, both continue identically once the
    // voice shifts and the second is told the same ramp.
    MicroPitchDoubler other;
    other.prepare (sampleRate, blockSize, 2);
    voicesOnly();
    parameters.set (ParameterIDs::chorusPitchLeftCents, 0.0f);
    const auto left = nimbtest::noise (samplesFor (0.3), 0.5f, 4);
    const auto right = nimbtest::noise (samplesFor (0.3), 0.5f, 5);

    run ({ left, right });
    run ({ left, right }, other);

    parameters.set (ParameterIDs::chorusRampLeftMs, 80.0f);
    run ({ left, right });
    parameters.set (ParameterIDs::chorusRampLeftMs, 15.0f);
    run ({ left, right }, other);

    parameters.set (ParameterIDs::chorusRampLeftMs, 80.0f);
    parameters.set (ParameterIDs::chorusPitchLeftCents, -20.0f);
    const auto first = run ({ left, right });
    const auto second = run ({ left, right }, other);
    EXPECT_EQ (first[0], second[0]);
    EXPECT_EQ (first[1], second[1]);
}

struct PitchCase
{
    int channel;
    float cents;

    friend std::ostream& operator<< (std::ostream& os, const PitchCase& c)
    {
        return os << (c.channel == 0 ? "left " : "right ") << c.cents << " cents";
    }
};

class MicroPitchDoublerPitch : public MicroPitchDoublerTest, public ::testing::WithParamInterface<PitchCase>
{
};

TEST_P (MicroPitchDoublerPitch, VoiceShiftsTheFrequency)
{
    const auto& c = GetParam();
    voicesOnly();
    parameters.set (c.channel == 0 ? ParameterIDs::chorusPitchLeftCents : ParameterIDs::chorusPitchRightCents, c.cents);
    // Taps half a 30 ms ramp apart are 15 whole periods of the tone apart, so the crossfade
    // between them adds no phase jumps that would move the zero crossings.
    parameters.set (ParameterIDs::chorusRampLeftMs, 30.0f);
    parameters.set (ParameterIDs::chorusRampRightMs, 30.0f);

    const auto tone = nimbtest::sine (samplesFor (1.5), 1000.0, 0.5f, sampleRate);
    const auto output = run ({ tone, tone });

    const std::vector<float> settled (output[(size_t) c.channel].begin() + samplesFor (0.25), output[(size_t) c.channel].end());
    const double expectedHz = 1000.0 * std::pow (2.0, c.cents / 1200.0);
    EXPECT_NEAR (nimbtest::frequencyFromZeroCrossings (settled, sampleRate), expectedHz, 0.2);
}

INSTANTIATE_TEST_SUITE_P (Cents, MicroPitchDoublerPitch,
                          ::testing::Values (PitchCase { 1, 10.0f },   // about 1005.8 Hz
                                             PitchCase { 0, -10.0f },  // about 994.2 Hz
                                             PitchCase { 1, 50.0f },
                                             PitchCase { 0, -50.0f },
                                             PitchCase { 0, 0.0f }));

struct CorrelationCase
{
    float correlation, leftLineGain, rightLineGain;

    friend std::ostream& operator<< (std::ostream& os, const CorrelationCase& c) { return os << "correlation " << c.correlation; }
};

class MicroPitchDoublerCorrelation : public MicroPitchDoublerTest, public ::testing::WithParamInterface<CorrelationCase>
{
};

TEST_P (MicroPitchDoublerCorrelation, ScalesTheSideFedToTheLines)
{
    const auto& c = GetParam();
    voicesOnly();
    parameters.set (ParameterIDs::chorusCorrelation, c.correlation);
    parameters.set (ParameterIDs::chorusPitchLeftCents, 0.0f);
    parameters.set (ParameterIDs::chorusPitchRightCents, 0.0f);
    parameters.set (ParameterIDs::chorusDelayRightMs, 10.0f);

    // A left-only input: mid and side are both half of it.
    const auto input = nimbtest::noise (samplesFor (0.4), 0.5f, 6);
    const std::vector<float> silent (input.size(), 0.0f);
    const auto output = run ({ input, silent });

    const int delaySamples = samplesFor (0.010);
    for (int i = samplesFor (0.1); i < (int) input.size(); ++i)
    {
        const float delayed = input[(size_t) (i - delaySamples)];
        ASSERT_NEAR (output[0][(size_t) i], c.leftLineGain * delayed, delayTolerance) << i;
        ASSERT_NEAR (output[1][(size_t) i], c.rightLineGain * delayed, delayTolerance) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Amounts, MicroPitchDoublerCorrelation,
                          ::testing::Values (CorrelationCase { 1.0f, 0.5f, 0.5f },   // no side: both lines carry the mid
                                             CorrelationCase { 0.0f, 1.0f, 0.0f },
                                             CorrelationCase { -1.0f, 1.5f, -0.5f })); // twice the side

TEST_F (MicroPitchDoublerTest, MonoFeedsBothLinesAndWritesChannelZero)
{
    prepare (48000.0, 1);
    voicesOnly();
    parameters.set (ParameterIDs::chorusPitchLeftCents, 0.0f);
    parameters.set (ParameterIDs::chorusPitchRightCents, 0.0f);
    parameters.set (ParameterIDs::chorusDelayRightMs, 10.0f);

    // Both lines see the mono input, so the two unshifted voices together are a plain delay.
    const auto input = nimbtest::noise (samplesFor (0.3), 0.5f, 7);
    const auto output = run ({ input });

    const int delaySamples = samplesFor (0.010);
    for (int i = samplesFor (0.1); i < (int) input.size(); ++i)
        ASSERT_NEAR (output[0][(size_t) i], input[(size_t) (i - delaySamples)], delayTolerance) << i;
}

TEST_F (MicroPitchDoublerTest, LeavesChannelsBeyondTheSecondAlone)
{
    voicesOnly();
    const auto input = nimbtest::noise (samplesFor (0.2), 0.5f, 8);
    const auto output = run ({ input, input, input });

    EXPECT_NE (output[0], input);
    EXPECT_EQ (output[2], input);
}

TEST_F (MicroPitchDoublerTest, LongestTapsStayInsideTheLineAt192kHz)
{
    prepare (192000.0);
    voicesOnly();
    for (const auto* id : { ParameterIDs::chorusDelayLeftMs, ParameterIDs::chorusDelayRightMs })
        parameters.set (id, 50.0f);
    for (const auto* id : { ParameterIDs::chorusRampLeftMs, ParameterIDs::chorusRampRightMs })
        parameters.set (id, 80.0f);
    parameters.set (ParameterIDs::chorusPitchLeftCents, -50.0f);
    parameters.set (ParameterIDs::chorusPitchRightCents, 50.0f);

    // A 1 ms burst can only come out between 50 ms (delay) and 130 ms (delay plus ramp) later;
    // a tap past the end of the line would wrap round and bring it back early.
    const int burstStart = samplesFor (0.2);
    const int burstLength = samplesFor (0.001);
    std::vector<float> input ((size_t) samplesFor (1.0), 0.0f);
    const auto burst = nimbtest::noise (burstLength, 0.5f, 9);
    std::copy (burst.begin(), burst.end(), input.begin() + burstStart);

    const auto output = run ({ input, input });

    const int earliest = burstStart + samplesFor (0.050) - 1;
    const int latest = burstStart + burstLength + samplesFor (0.130) + 1;
    for (size_t c = 0; c < 2; ++c)
    {
        float heard = 0.0f;
        for (int i = burstStart; i < (int) input.size(); ++i)
        {
            const float s = output[c][(size_t) i];
            if (i < earliest || i > latest)
            {
                ASSERT_EQ (s, 0.0f) << "channel " << c << " sample " << i;
            }
            heard = std::max (heard, std::abs (s));
        }
        EXPECT_GT (heard, 0.01f);
    }
}
} // namespace
