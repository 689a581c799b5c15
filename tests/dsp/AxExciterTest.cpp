#include "processor/ParameterIDs.h"
#include <gtest/gtest.h>

#include "dsp/AxExciter.h"
#include "support/Signals.h"

#include <cmath>
#include <limits>

using namespace nimbtest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** An AX exciter prepared on its own, reading a processor's internal tree (at the parameter
    defaults until a test changes them). */
struct AxFixture
{
    StageParameters parameters;
    AxExciter ax;
    double sampleRate;

    explicit AxFixture (double sr = rate, int maximumBlockSize = blockSize, int channels = 2) : sampleRate (sr)
    {
        ax.prepare (makeSpec (sr, maximumBlockSize, channels));
    }

    /** The stage made as nearly linear as it goes: no pre or post filters, no air, unity gains,
        the limiter threshold at full scale. */
    void plain()
    {
        parameters.set (ParameterIDs::axPreHighpassHz, 0.0f);
        parameters.set (ParameterIDs::axPostLowcutHz, 0.0f);
        parameters.set (ParameterIDs::axAirGainDb, 0.0f);
        parameters.set (ParameterIDs::axInputCalibrationDb, 0.0f);
        parameters.set (ParameterIDs::axLimiterThresholdDb, 0.0f);
        parameters.set (ParameterIDs::axSaturationDriveDb, 0.0f);
        parameters.set (ParameterIDs::axOutputDb, 0.0f);
        parameters.set (ParameterIDs::axAmount, 1.0f);
    }

    void process (juce::AudioBuffer<float>& buffer, int blockSamples = blockSize)
    {
        processInBlocks (buffer, blockSamples, [this] (juce::AudioBuffer<float>& b) { ax.process (b, parameters.tree); });
    }

    /** A constant input for `seconds`; returns the output's last sample on channel 0. */
    float settleOnDc (float level, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, (int) (seconds * sampleRate));
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, buffer.getNumSamples());
        process (buffer);
        return buffer.getSample (0, buffer.getNumSamples() - 1);
    }
};

// The generator curves' closed forms, worked out in double precision.
double softRectifierReference (double d, double s)
{
    const double p = std::max (d, 0.0), n = std::max (-d, 0.0);
    return p / (p + 1) - (n / (n + 1)) * (s * 0.3 + 0.08);
}

double biasedTubeReference (double d, double s)
{
    const double b = s * 0.54 + 0.18, f = (s * 0.7 + 1.15) * d + b;
    return f / (std::abs (f) + 1) - b / (std::abs (b) + 1);
}

double diodePairReference (double d, double s)
{
    const double e = 1 - std::exp (-(std::abs (d) * (s * 2.6 + 1.8)));
    return d >= 0 ? e : -((s * 0.54 + 0.18) * e);
}

double triodeBendReference (double d, double s)
{
    const double e = (s * 0.6 + 0.25) * (d * d) + d;
    return e / (std::abs (e) + 1) - (s * 0.2 + 0.12) * d;
}

double legacyAsymReference (double d, double s)
{
    const double e = d / (std::abs (d) + 1), f = s * 0.85;
    return ((f + d) / (std::abs (f + d) + 1) - f / (std::abs (f) + 1) - e) * s + e;
}
} // namespace

TEST (AxExciterTest, GeneratorCurvesMatchTheirClosedForms)
{
    using Reference = double (*) (double, double);
    const Reference references[] = { softRectifierReference, biasedTubeReference, diodePairReference,
                                     triodeBendReference, legacyAsymReference };

    for (int mode = 0; mode < 5; ++mode)
        for (const double shape : { 0.0, 0.5, 1.0 })
            for (const double d : { 0.0, 1.0e-3, -1.0e-3, 0.4, -0.4, 50.0, -50.0 })
            {
                const double expected = references[mode] ((double) (float) d, (double) (float) shape);
                const float actual = applyGeneratorCurve ((float) d, 1.0f, (float) shape, mode);
                // Single precision against double: a few ulps of the larger of the result and
                // the terms it was made from (triodeBend's linear term grows with d).
                const double tolerance = 2.0e-6 * std::max ({ 1.0, std::abs (expected), std::abs (d) });
                EXPECT_NEAR (actual, expected, tolerance) << "mode " << mode << ", shape " << shape << ", d " << d;
            }

    // The curve sees v * drive.
    for (int mode = 0; mode < 5; ++mode)
        EXPECT_EQ (applyGeneratorCurve (0.25f, 4.0f, 0.3f, mode), applyGeneratorCurve (1.0f, 1.0f, 0.3f, mode));

    // Every curve keeps silence silent.
    for (int mode = 0; mode < 5; ++mode)
        EXPECT_EQ (applyGeneratorCurve (0.0f, 10.0f, 0.7f, mode), 0.0f);
}

TEST (AxExciterTest, CurveLimitsAndIndicesOutsideTheTableFallToTheSoftRectifier)
{
    for (const float s : { 0.0f, 0.5f, 1.0f })
    {
        // The diode pair tends to 1 above and to -(0.54 s + 0.18) below.
        EXPECT_NEAR (applyGeneratorCurve (1.0e4f, 1.0f, s, 2), 1.0f, 1.0e-6f);
        EXPECT_NEAR (applyGeneratorCurve (-1.0e4f, 1.0f, s, 2), -(0.54f * s + 0.18f), 1.0e-6f);

        // The soft rectifier tends to 1 above and to -(0.3 s + 0.08) below.
        EXPECT_NEAR (applyGeneratorCurve (1.0e6f, 1.0f, s, 0), 1.0f, 1.0e-5f);
        EXPECT_NEAR (applyGeneratorCurve (-1.0e6f, 1.0f, s, 0), -(0.3f * s + 0.08f), 1.0e-5f);

        for (const int index : { -1, 5, 99 })
            EXPECT_EQ (applyGeneratorCurve (-0.6f, 1.0f, s, index), applyGeneratorCurve (-0.6f, 1.0f, s, 0));
    }

    // The three tuned constants are one float step from the nearest float of their decimals.
    EXPECT_EQ (axcurves::biasedTubeSlope, std::nextafter (0.7f, 1.0f));
    EXPECT_EQ (axcurves::diodeKnee, std::nextafter (2.6f, 3.0f));
    EXPECT_EQ (axcurves::triodeLinear, std::nextafter (0.2f, 0.0f));
}

TEST (AxExciterTest, AmountZeroGivesTheInputBackExactlyAfterTheRamp)
{
    for (int mode = 0; mode < 5; ++mode)
    {
        AxFixture f;
        f.parameters.set (ParameterIDs::axGeneratorMode, (float) mode);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < 4; ++b)
        {
            fillNoise (buffer, 0.5f, b);
            f.ax.process (buffer, f.parameters.tree);
        }

        f.parameters.set (ParameterIDs::axAmount, 0.0f);
        // 30 ms at 48 kHz is 1440 samples: three blocks of ramp, then exactness.
        for (int b = 0; b < 3; ++b)
        {
            fillNoise (buffer, 0.5f, 100 + b);
            f.ax.process (buffer, f.parameters.tree);
        }
        for (int b = 0; b < 3; ++b)
        {
            fillNoise (buffer, 0.5f, 200 + b);
            juce::AudioBuffer<float> input (buffer);
            f.ax.process (buffer, f.parameters.tree);
            EXPECT_EQ (maxAbsDifference (buffer, input), 0.0f) << "mode " << mode;
        }
    }
}

TEST (AxExciterTest, PreAndPostFiltersAreSkippedAtZeroHz)
{
    // A constant input: the shelves pass it at unity, a running high-pass would take it away.
    constexpr float level = 0.1f;

    AxFixture skipped;
    skipped.plain();
    const float held = skipped.settleOnDc (level, 1.0);
    EXPECT_EQ (skipped.ax.getRebuildCount (AxExciter::preHighpassSlot), 0u);
    EXPECT_EQ (skipped.ax.getRebuildCount (AxExciter::postLowcutSlot), 0u);
    // What the curve makes of the level, the whole of it (the plain limiter at threshold 1).
    const float u = level;
    const float shaped = applyGeneratorCurve (u / (u + 1.0f), 1.0f, 1.0f, 1);
    EXPECT_NEAR (held, shaped, 1.0e-5f);
    EXPECT_GT (held, 0.05f);

    for (const char* id : { ParameterIDs::axPreHighpassHz, ParameterIDs::axPostLowcutHz })
    {
        AxFixture filtered;
        filtered.plain();
        filtered.parameters.set (id, 20.0f);
        EXPECT_LT (std::abs (filtered.settleOnDc (level, 1.0)), 1.0e-3f) << id;
    }
}

TEST (AxExciterTest, ToneHalfIsAPlusOnePointFiveDbShelfAt5600Hz)
{
    // With a tiny input the plain stage is linear up to a constant gain, so the tone shelf shows
    // in the ratio of the gains at two frequencies.
    AxFixture f;
    f.plain();
    f.parameters.set (ParameterIDs::axTone, 0.5f);
    f.parameters.set (ParameterIDs::axGeneratorMode, 1.0f); // biased tube: smooth through zero

    const auto gainAt = [&] (double hz)
    {
        f.ax.reset();
        SineMix sine { rate, { { hz, 1.0e-4 } } };
        juce::AudioBuffer<float> buffer (2, (int) rate);
        sine.fill (buffer, 0);
        f.process (buffer);
        const int half = buffer.getNumSamples() / 2;
        return toDb (amplitudeAt (buffer.getReadPointer (0) + half, half, hz, rate) / 1.0e-4);
    };

    const double low = gainAt (50.0);
    EXPECT_NEAR (gainAt (5600.0) - low, 0.75, 0.01); // half the shelf's gain at its corner
    const auto& tone = f.ax.getCoefficients (AxExciter::toneShelfSlot);
    EXPECT_NEAR (gainAt (20000.0) - low, responseDb (tone, 20000.0, rate), 0.01);

    EXPECT_NEAR (responseDb (tone, 1.0, rate), 0.0, 1.0e-3);
    EXPECT_NEAR (responseDb (tone, 5600.0, rate), 0.75, 1.0e-3);
    EXPECT_NEAR (responseDb (tone, rate / 2, rate), 1.5, 1.0e-3);

    // The air shelf at 0 dB is flat.
    for (const double hz : { 100.0, 10000.0, 20000.0 })
        EXPECT_NEAR (responseDb (f.ax.getCoefficients (AxExciter::airShelfSlot), hz, rate), 0.0, 1.0e-4);
}

TEST (AxExciterTest, DriveRampLastsFloorOf30MsInSamplesOneStepPerSampleIndex)
{
    // 22.05 kHz: 0.03 x 22050 = 661.5, so the ramp has 661 steps and sample 660 already has
    // the new drive. A constant input makes the output a function of the drive alone.
    constexpr double sr = 22050.0;
    constexpr int steps = 661;

    AxFixture f (sr, 2048);
    f.plain();
    f.parameters.set (ParameterIDs::axLimiterThresholdDb, -12.0f);
    f.settleOnDc (0.1f, 2.0);

    f.parameters.set (ParameterIDs::axSaturationDriveDb, 12.0f);
    juce::AudioBuffer<float> buffer (2, 2048);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, 2048);
    f.ax.process (buffer, f.parameters.tree);

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (1);
    const float final = left[2047];

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (left[i], right[i]) << "both channels take the same step at sample " << i;

    for (int i = 1; i < steps; ++i)
        ASSERT_GT (left[i], left[i - 1]) << "still rising at sample " << i;
    EXPECT_GT (final - left[steps - 2], 1.0e-5f);
    for (int i = steps - 1; i < 2048; ++i)
        ASSERT_NEAR (left[i], final, 1.0e-6f) << "settled at sample " << i;
}

TEST (AxExciterTest, FirstBlockAfterPrepareOrResetRebuildsAllFourFiltersWithDefaults)
{
    AxFixture f;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (std::uint64_t round = 1; round <= 2; ++round)
    {
        for (int b = 0; b < 3; ++b)
        {
            fillNoise (buffer, 0.2f, b);
            f.ax.process (buffer, f.parameters.tree);
        }
        for (const auto slot : { AxExciter::preHighpassSlot, AxExciter::toneShelfSlot, AxExciter::airShelfSlot, AxExciter::postLowcutSlot })
            EXPECT_EQ (f.ax.getRebuildCount (slot), round) << "filter " << (int) slot;
        f.ax.reset();
    }

    // Small moves keep the coefficients; the tone's step is 1e-4.
    f.parameters.setRaw (ParameterIDs::axTone, 0.50005f);
    f.ax.process (buffer, f.parameters.tree);
    const auto before = f.ax.getRebuildCount (AxExciter::toneShelfSlot);
    f.parameters.setRaw (ParameterIDs::axTone, 0.5001f);
    f.ax.process (buffer, f.parameters.tree);
    EXPECT_EQ (f.ax.getRebuildCount (AxExciter::toneShelfSlot), before);
    f.parameters.setRaw (ParameterIDs::axTone, 0.5002f);
    f.ax.process (buffer, f.parameters.tree);
    EXPECT_EQ (f.ax.getRebuildCount (AxExciter::toneShelfSlot), before + 1);
}

TEST (AxExciterTest, GeneratorModeIsTruncatedTowardsZero)
{
    const auto run = [] (float rawMode)
    {
        AxFixture f;
        f.parameters.setRaw (ParameterIDs::axGeneratorMode, rawMode);
        juce::AudioBuffer<float> buffer (2, 4 * blockSize);
        fillNoise (buffer, 0.5f, 21);
        f.process (buffer);
        return buffer;
    };

    EXPECT_EQ (maxAbsDifference (run (1.9f), run (1.0f)), 0.0f);
    EXPECT_EQ (maxAbsDifference (run (4.0f), run (4.7f)), 0.0f);
    EXPECT_GT (maxAbsDifference (run (4.0f), run (3.0f)), 1.0e-3f);
    EXPECT_EQ (maxAbsDifference (run (std::numeric_limits<float>::quiet_NaN()), run (0.0f)), 0.0f);
}

TEST (AxExciterTest, SilenceStaysSilentForEveryCurveBlockSizeAndChannelCount)
{
    for (int mode = 0; mode < 5; ++mode)
        for (const int channels : { 1, 2 })
            for (const int size : { 1, 64, 4096, 3 * 4096 })
            {
                AxFixture f (rate, 4096, channels);
                f.parameters.set (ParameterIDs::axGeneratorMode, (float) mode);
                juce::AudioBuffer<float> buffer (channels, size);
                for (int b = 0; b < 3; ++b)
                {
                    buffer.clear();
                    f.ax.process (buffer, f.parameters.tree);
                    ASSERT_TRUE (isAllZero (buffer)) << "mode " << mode << ", " << channels << " channels, blocks of " << size;
                }
            }
}

TEST (AxExciterTest, OutputDoesNotDependOnHowTheStreamIsCutIntoBlocks)
{
    // Ramps and filters step per sample, so the cut never shows, not even in the first blocks
    // after prepare, where every gain ramps from its reset value.
    expectOutputIndependentOfBlockCuts<AxFixture> (rate, 1.0e-2f, [] (AxFixture&) {});
}

TEST (AxExciterTest, MonoMatchesEachChannelOfIdenticalStereo)
{
    MonoAndIdenticalStereo signal (2048, 0.5f, 9);

    AxFixture m (rate, blockSize, 1), s (rate, blockSize, 2);
    m.process (signal.mono);
    s.process (signal.stereo);
    signal.expectChannelsEqualMono();
}

TEST (AxExciterTest, ALimiterThresholdOfNothingIsHeldAtOneThousandth)
{
    AxFixture f;
    f.plain();
    f.parameters.setRaw (ParameterIDs::axLimiterThresholdDb, -200.0f); // gain 0 without the floor
    const float held = f.settleOnDc (0.5f, 0.5);
    EXPECT_TRUE (std::isfinite (held));
    EXPECT_GT (held, 0.0f);
    EXPECT_LT (held, 0.01f); // |v| < 0.001, and the curve adds no more than a few times that
}
