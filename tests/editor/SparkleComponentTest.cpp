/*
 * Tests SparkleComponent and its ParticleSimulation. On the simulation side it covers birth rates
 * against intensity, the golden-angle spawn spiral drawn from a fixed seed, births dropped when
 * the pool is full, repaint requests after the last death, pausing while hidden, smoothing rates,
 * recovery from readings that are not a number, and the vertical fade window. On the rendering
 * side it covers the 2× upsampler's per-channel formula, half and full frame sizes, the tiled
 * paint against a full upsample on both paint routes, the software frame against the
 * Graphics-drawn frame, and ParticleSprites::blend against a per-pixel model. The SparkleTest
 * fixture holds an 800×572 visible field and steps it at 30 steps per second with a stereo reading
 * of 0.5.
 */
#include <gtest/gtest.h>

#include "editor/components/SparkleComponent.h"

#include <cmath>
#include <limits>
#include <string>

// Blends sprite into frame with the software compositor; returns the area it reports.
static juce::Rectangle<int> blendSprite (juce::Image& frame, const juce::Image& sprite, float left, float top, int alpha)
{
    // The sprite goes through ParticleSprites::pad before blend sees it. The frame stays locked
    // read-write until the function returns.
    const auto padded = ParticleSprites::pad (sprite);
    const juce::Image::BitmapData data (frame, juce::Image::BitmapData::readWrite);
    return ParticleSprites::blend (data, padded, left, top, alpha);
}

namespace
{
// One step at 30 frames per second.
constexpr float frameTime = 1.0f / 30.0f;
// The level reading in dB handed in on most steps.
constexpr float loudLevelDb = -12.0f;
// The golden angle in radians, π (3 − √5).
constexpr double goldenAngle = 2.3999632297286535;

class SparkleTest : public ::testing::Test
{
protected:
    SparkleTest()
    {
        // The field is made visible because a hidden field neither moves nor spawns, as a later
        // test checks.
        field.setBounds (0, 0, 800, 572);
        field.setVisible (true);
    }

    // The number of steps is the duration rounded to whole frames, so 2 s gives 60 steps.
    void run (float seconds, float intensity, float levelDb = loudLevelDb)
    {
        for (int i = 0; i < juce::roundToInt (seconds / frameTime); ++i)
            field.advance (frameTime, levelDb, intensity, 0.5f);
    }

    // Births in one step: a record that was free and is now alive, or whose age went back.
    int advanceCountingBirths (float intensity)
    {
        // A copy of the pool before the step, compared record by record with the pool after it. At
        // most one birth per record is counted in a step.
        const auto before = field.getParticles();
        field.advance (frameTime, loudLevelDb, intensity, 0.5f);
        const auto& after = field.getParticles();
        int births = 0;

        for (size_t i = 0; i < before.size(); ++i)
            if (after[i].isAlive() && (! before[i].isAlive() || after[i].age < before[i].age))
                ++births;

        return births;
    }

    juce::Image paintField()
    {
        // A cleared target, so any alpha afterwards comes from the field's paint.
        juce::Image target (juce::Image::ARGB, field.getWidth(), field.getHeight(), true);
        juce::Graphics g (target);
        field.paint (g);
        return target;
    }

    SparkleComponent field { Palette {} };
};

// Only width × pixelStride bytes per row are compared, so row padding is ignored. Two invalid
// images count as equal.
bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.isValid() != b.isValid() || a.getBounds() != b.getBounds())
        return false;

    if (! a.isValid())
        return true;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;

    return true;
}

// Returns 0 for a fully transparent image, which the tests use to mean nothing was drawn.
int maxAlpha (const juce::Image& image)
{
    int result = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result = std::max (result, (int) image.getPixelAt (x, y).getAlpha());

    return result;
}

struct BirthRateCase
{
    float intensity;
    float expectedPerSecond;
};

class SparkleBirthRateTest : public SparkleTest, public ::testing::WithParamInterface<BirthRateCase> {};

TEST_P (SparkleBirthRateTest, SteadyIntensityGivesTheExpectedBirthsPerSecond)
{
    // Short lives keep the pool from filling, so every due birth finds a record.
    field.particleSettings.lifetimeSeconds = 1.0f;
    // Two seconds of warm-up let the smoothed intensity settle before births are counted.
    run (2.0f, GetParam().intensity);

    // Ten seconds is 300 steps. The count must land within 1.5 births of rate × 10.
    constexpr float measuredSeconds = 10.0f;
    int births = 0;

    for (int i = 0; i < juce::roundToInt (measuredSeconds / frameTime); ++i)
        births += advanceCountingBirths (GetParam().intensity);

    EXPECT_NEAR ((float) births, GetParam().expectedPerSecond * measuredSeconds, 1.5f);
}

// At intensity 0.25 the rate is 22.5 × (0.6 × 0.25 + 0.4) × 0.5 = 22.5 × 0.275 ≈ 6.19 per second,
// about 62 births over the ten seconds.
INSTANTIATE_TEST_SUITE_P (Sparkle, SparkleBirthRateTest,
                          ::testing::Values (BirthRateCase { 1.0f, 22.5f },
                                             BirthRateCase { 0.25f, 22.5f * (0.6f * 0.25f + 0.4f) * 0.5f }));

TEST_F (SparkleTest, NothingIsBornAtZeroIntensityEvenWithFullAmbientActivity)
{
    // Full ambient activity alone must neither spawn particles nor ask for a frame.
    field.particleSettings.ambientActivity = 1.0f;
    run (5.0f, 0.0f);

    EXPECT_EQ (field.getNumLiveParticles(), 0);
    EXPECT_EQ (field.getFrameRequestCount(), 0);
}

TEST_F (SparkleTest, FirstParticleStartsRightOfTheCentreAndEachNextTurnsByTheGoldenAngle)
{
    const auto& s = field.particleSettings;
    // A generator with the seed the field is expected to use, so its draws predict the spawned
    // values.
    juce::Random reference (0x4E494D42);

    for (size_t i = 0; i < 3; ++i)
        field.spawnParticle (1.0f);

    const auto& first = field.getParticles()[0];
    // The first distance lies in [spawnRadius, spawnRadius + spawnBand).
    EXPECT_GE (first.spawnDistance, s.spawnRadius);
    EXPECT_LT (first.spawnDistance, s.spawnRadius + s.spawnBand);
    // The first direction is angle 0, so the particle starts on the positive x axis at its spawn
    // distance.
    EXPECT_EQ (first.x, first.spawnDistance);
    EXPECT_EQ (first.y, 0.0f);

    // The nine draws of the fixed seed, in their order.
    const auto r1 = reference.nextFloat();
    const auto r2 = reference.nextFloat();
    const auto r3 = reference.nextFloat();
    const auto r4 = reference.nextFloat();
    const auto r5 = reference.nextFloat();
    const auto r6 = reference.nextFloat();
    const auto r7 = reference.nextFloat();
    const auto r8 = reference.nextFloat();
    const auto r9 = reference.nextFloat();
    // Each expected value ties one draw to a default setting. For example, r1 = 0.5 gives a
    // distance of 0.5 × 60 + 200 = 230.
    EXPECT_FLOAT_EQ (first.spawnDistance, r1 * 60.0f + 200.0f);
    EXPECT_FLOAT_EQ (first.vx, r2 * 22.0f + 19.0f);
    EXPECT_FLOAT_EQ (first.lifetime, (r3 * 0.54f + 0.73f) * 2.75f);
    EXPECT_FLOAT_EQ (first.wavePhase, r4 * 6.2831855f);
    EXPECT_FLOAT_EQ (first.spriteSize, r5 * 16.0f + 22.0f);
    // The second factor is 0.7 + 0.3 × the intensity of 1.0 passed to spawnParticle.
    EXPECT_FLOAT_EQ (first.brightness, (0.65f + 0.35f * r6) * (0.7f + 0.3f * 1.0f));
    EXPECT_FLOAT_EQ (first.twinklePhase, r7 * 6.2831855f);
    EXPECT_FLOAT_EQ (first.twinkleRate, r8 * 2.2f + 1.6f);
    // The accent sprite is chosen only when the ninth draw is below 0.1.
    EXPECT_EQ (first.usesAccent, 0.1f > r9 ? 1 : 0);

    for (size_t i = 1; i < 3; ++i)
    {
        // Particle i sits at i × golden angle wrapped to one turn: about 2.40 rad for i = 1 and
        // 4.80 rad for i = 2.
        const auto theta = std::fmod ((double) i * goldenAngle, 2.0 * juce::MathConstants<double>::pi);
        const auto& p = field.getParticles()[i];
        EXPECT_FLOAT_EQ (p.directionCos, (float) std::cos (theta)) << i;
        EXPECT_FLOAT_EQ (p.directionSin, (float) std::sin (theta)) << i;
        EXPECT_FLOAT_EQ (p.x, p.spawnDistance * p.directionCos) << i;
    }
}

TEST_F (SparkleTest, FullPoolDropsFurtherBirthsButSpendsTheirCount)
{
    // Density is raised far enough that one 0.05 s step owes more births than the pool holds.
    field.particleSettings.density = 10000.0f;   // about 158 births due in this step
    field.advance (0.05f, loudLevelDb, 1.0f, 0.5f);

    EXPECT_EQ (field.getNumLiveParticles(), SparkleComponent::poolSize);
    // An accumulator left below 1 shows that the dropped births were spent rather than carried
    // into later steps.
    EXPECT_LT (field.getSpawnAccumulator(), 1.0f);
}

TEST_F (SparkleTest, DroppedBirthsDrawNothingAndDoNotTurnTheSpiral)
{
    // A second field that receives the same calls except for the five extra births, which find a
    // full pool.
    SparkleComponent other { Palette {} };
    other.setVisible (true);

    for (auto* f : { &field, &other })
    {
        // Lifetimes of 0.01 s are shorter than the 0.05 s step below, so every particle dies
        // within that one step.
        f->particleSettings.lifetimeSeconds = 0.01f;

        for (int i = 0; i < SparkleComponent::poolSize; ++i)
            f->spawnParticle (1.0f);
    }

    for (int i = 0; i < 5; ++i)
        field.spawnParticle (1.0f);

    // One long step at zero intensity ends every life; the next birth must match.
    for (auto* f : { &field, &other })
    {
        f->advance (0.05f, loudLevelDb, 0.0f, 0.5f);
        ASSERT_EQ (f->getNumLiveParticles(), 0);
        f->spawnParticle (1.0f);
    }

    const auto& a = field.getParticles()[0];
    const auto& b = other.getParticles()[0];
    // Equal values in the next birth show the dropped births took no random draws and did not
    // advance the spiral.
    EXPECT_EQ (a.spawnDistance, b.spawnDistance);
    EXPECT_EQ (a.directionCos, b.directionCos);
    EXPECT_EQ (a.twinkleRate, b.twinkleRate);
}

TEST_F (SparkleTest, OneRepaintFollowsTheLastDeathThenNone)
{
    run (1.0f, 1.0f);
    ASSERT_GT (field.getNumLiveParticles(), 0);

    int steps = 0;

    // The loop is capped at 600 steps, 20 s, so the test cannot hang if particles never die.
    while (field.getNumLiveParticles() > 0 && steps++ < 600)
        field.advance (frameTime, loudLevelDb, 0.0f, 0.5f);

    ASSERT_EQ (field.getNumLiveParticles(), 0);
    const auto requestsAtLastDeath = field.getFrameRequestCount();

    field.advance (frameTime, loudLevelDb, 0.0f, 0.5f);
    // Exactly one more frame is requested after the last death, and that frame is what clears the
    // last sparkle.
    EXPECT_EQ (field.getFrameRequestCount(), requestsAtLastDeath + 1);

    // That repaint clears the field.
    EXPECT_EQ (maxAlpha (paintField()), 0);

    // Two further idle seconds must request nothing more.
    run (2.0f, 0.0f);
    EXPECT_EQ (field.getFrameRequestCount(), requestsAtLastDeath + 1);
}

TEST_F (SparkleTest, HiddenFieldNeitherMovesNorSpawnsAndResumesWhereItWas)
{
    run (0.5f, 1.0f);
    const auto before = field.getParticles();
    const auto requests = field.getFrameRequestCount();
    ASSERT_GT (field.getNumLiveParticles(), 0);

    field.setVisible (false);
    // While hidden, a second of full-intensity steps must change no age or position and request no
    // frame.
    run (1.0f, 1.0f);

    const auto& after = field.getParticles();

    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (after[i].age, before[i].age) << i;
        EXPECT_EQ (after[i].x, before[i].x) << i;
    }

    EXPECT_EQ (field.getFrameRequestCount(), requests);

    field.setVisible (true);
    field.advance (frameTime, loudLevelDb, 1.0f, 0.5f);
    // On resuming, record 0 advances by exactly one step from where it stopped.
    EXPECT_FLOAT_EQ (field.getParticles()[0].age, before[0].age + frameTime);
}

// The simulation on its own, with no component around it.
TEST (ParticleSimulation, SmoothingFollowsItsRatesWithTheStepClampedTo50Ms)
{
    // The default settings supply the smoothing rates the numbers below rely on.
    const ParticleSettings settings;
    ParticleSimulation simulation { settings };
    constexpr float tolerance = 1.0e-6f;

    // A whole second counts as 0.05 s: the level rises at 7 per second, the intensity follows at
    // 6 and the stereo amount at 4 (from its start at 0.5).
    simulation.advance (1.0f, -18.0f, 1.0f, 1.0f);
    EXPECT_NEAR (simulation.getSmoothedLevel(), 0.35f, tolerance);
    EXPECT_NEAR (simulation.getSmoothedIntensity(), 0.3f, tolerance);
    EXPECT_NEAR (simulation.getSmoothedStereo(), 0.6f, tolerance);

    // The level falls at 2 per second.
    simulation.advance (0.05f, -80.0f, 0.0f, 0.0f);
    // Each value moves rate × dt of the way to its target: the level 0.35 − 0.1 × 0.35 = 0.315,
    // the intensity 0.3 − 0.3 × 0.3 = 0.21, the stereo amount 0.6 − 0.2 × 0.6 = 0.48.
    EXPECT_NEAR (simulation.getSmoothedLevel(), 0.315f, tolerance);
    EXPECT_NEAR (simulation.getSmoothedIntensity(), 0.21f, tolerance);
    EXPECT_NEAR (simulation.getSmoothedStereo(), 0.48f, tolerance);

    // Towards a zero target the intensity snaps to 0 below 0.001, towards a tiny one it does not.
    for (int i = 0; i < 20; ++i)
        simulation.advance (0.05f, -80.0f, 0.0f, 0.0f);

    // Twenty steps at 0.7 each take 0.21 to about 0.00017, below 0.001, so the intensity snaps to
    // exactly 0.
    EXPECT_EQ (simulation.getSmoothedIntensity(), 0.0f);

    simulation.advance (0.05f, -80.0f, 0.0005f, 0.0f);
    // From 0, one step towards 0.0005 moves 0.3 × 0.0005 = 0.00015.
    EXPECT_NEAR (simulation.getSmoothedIntensity(), 0.00015f, tolerance);
}

// The frame tick hands in readings it does not check; one that is not a number must not stay
// in the smoothed state and stop births or hide the particles for good.
struct BadReadingCase
{
    const char* what;
    float dt, levelDb, intensity, stereo;
};

class SparkleBadReadingTest : public SparkleTest, public ::testing::WithParamInterface<BadReadingCase> {};

TEST_P (SparkleBadReadingTest, FieldRecoversFromANotANumberReading)
{
    const auto& c = GetParam();
    // Particles are already alive before the bad readings arrive. Three bad steps follow, then 30
    // good steps that must bring births back.
    run (0.5f, 1.0f);

    for (int i = 0; i < 3; ++i)
        field.advance (c.dt, c.levelDb, c.intensity, c.stereo);

    int births = 0;

    for (int i = 0; i < 30; ++i)
        births += advanceCountingBirths (1.0f);

    EXPECT_GT (births, 0) << c.what;
    EXPECT_TRUE (std::isfinite (field.getSmoothedIntensity())) << c.what;
    EXPECT_TRUE (std::isfinite (field.getSimulation().getSmoothedLevel())) << c.what;
    EXPECT_TRUE (std::isfinite (field.getSimulation().getSmoothedStereo())) << c.what;

    for (const auto& p : field.getParticles())
    {
        if (p.isAlive())
        {
            // Every live particle must end up with a finite position and brightness.
            ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.brightness)) << c.what;
        }
    }

    // After the good steps the painted field must show something again.
    EXPECT_GT (maxAlpha (paintField()), 0) << c.what;
}

constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P (Sparkle, SparkleBadReadingTest,
                          ::testing::Values (BadReadingCase { "dt", notANumber, loudLevelDb, 1.0f, 0.5f },
                                             BadReadingCase { "level", frameTime, notANumber, 1.0f, 0.5f },
                                             BadReadingCase { "intensity", frameTime, loudLevelDb, notANumber, 0.5f },
                                             BadReadingCase { "stereo", frameTime, loudLevelDb, 1.0f, notANumber }),
                          [] (const ::testing::TestParamInfo<BadReadingCase>& testInfo) { return std::string (testInfo.param.what); });

// Particles fade out over 100 design units towards y = 135 and y = 975.
struct VerticalWindowCase
{
    float designY;
    bool visible;
};

class SparkleVerticalWindowTest : public SparkleTest, public ::testing::WithParamInterface<VerticalWindowCase> {};

TEST_P (SparkleVerticalWindowTest, OnlyParticlesInsideTheWindowShow)
{
    const auto& c = GetParam();
    field.particleSettings.spawnRadius = 1000.0f;   // keeps the edge fade out of the way
    field.spawnParticle (1.0f);

    // Straight above or below the centre, halfway through its life, with no sideways wave.
    auto& p = field.getSimulation().getParticle (0);
    // Design y 510 is the knob centre. For 134 the particle sits 376 units above it, with a
    // direction of −1.
    const auto distance = std::abs (c.designY - 510.0f);
    p.directionCos = 0.0f;
    p.directionSin = c.designY < 510.0f ? -1.0f : 1.0f;
    p.spawnDistance = distance;
    p.x = 0.0f;
    p.y = distance * p.directionSin;
    p.wavePhase = 0.0f;
    // Halfway through its life the particle is away from any fade at the start or end of its life,
    // so only its height decides visibility.
    p.age = p.lifetime * 0.5f;

    // 747×534 is the 1493×1068 design size used in the knob-centre test, halved and rounded up.
    EXPECT_EQ (maxAlpha (field.renderGraphicsFrame (747, 534)) > 0, c.visible) << c.designY;
}

INSTANTIATE_TEST_SUITE_P (Sparkle, SparkleVerticalWindowTest,
                          ::testing::Values (VerticalWindowCase { 134.0f, false },
                                             VerticalWindowCase { 140.0f, true },
                                             VerticalWindowCase { 510.0f, true },
                                             VerticalWindowCase { 970.0f, true },
                                             VerticalWindowCase { 976.0f, false }));

// Pixels as raw premultiplied bytes, one value for all four channels.
juce::Image makeGreyRow (std::initializer_list<std::initializer_list<juce::uint8>> rows)
{
    // The width comes from the first row, and every row must be that long.
    const auto height = (int) rows.size();
    const auto width = (int) rows.begin()->size();
    juce::Image image (juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    int y = 0;

    for (const auto& row : rows)
    {
        int x = 0;

        for (auto v : row)
            std::memset (data.getPixelPointer (x++, y), v, 4);

        ++y;
    }

    return image;
}

std::vector<int> channelRow (const juce::Image& image, int y, int channel)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<int> values;

    for (int x = 0; x < image.getWidth(); ++x)
        values.push_back (data.getPixelPointer (x, y)[channel]);

    return values;
}

TEST (SparkleUpsample, KnownRowBecomesQuarterPixelSteps)
{
    juce::Image scratch, full;
    // Worked through the formula of the next test: output x = 1 mixes 255 + 3 × 0 + 2 = 257, and
    // 257 >> 2 = 64. Output x = 2 gives (0 + 765 + 2) >> 2 = 191. Edge clamping keeps 0 and 255 at
    // the ends. The single row is copied to both output rows.
    SparkleComponent::upsample (makeGreyRow ({ { 0, 255 } }), scratch, full);

    ASSERT_EQ (full.getWidth(), 4);
    ASSERT_EQ (full.getHeight(), 2);

    for (int y = 0; y < 2; ++y)
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ (channelRow (full, y, channel), (std::vector<int> { 0, 64, 191, 255 })) << y << " " << channel;
}

TEST (SparkleUpsample, ColumnsInterpolateLikeRows)
{
    juce::Image scratch, full;
    SparkleComponent::upsample (makeGreyRow ({ { 0 }, { 255 } }), scratch, full);

    ASSERT_EQ (full.getHeight(), 4);
    const std::vector<int> expected { 0, 64, 191, 255 };

    for (int y = 0; y < 4; ++y)
        EXPECT_EQ (channelRow (full, y, 2), (std::vector<int> { expected[(size_t) y], expected[(size_t) y] })) << y;
}

TEST (SparkleUpsample, EveryChannelMatchesThePerChannelFormula)
{
    constexpr int w = 7, h = 5;
    juce::Random rng (1234);
    juce::Image half (juce::Image::ARGB, w, h, true);

    {
        const juce::Image::BitmapData data (half, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    data.getPixelPointer (x, y)[c] = (juce::uint8) rng.nextInt (256);
    }

    juce::Image scratch, full;
    SparkleComponent::upsample (half, scratch, full);

    const juce::Image::BitmapData in (half, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (full, juce::Image::BitmapData::readOnly);
    // Reads the half image with coordinates clamped to its edges, as the upsampler must treat its
    // borders.
    const auto at = [&] (int x, int y, int c) { return (int) in.getPixelPointer (juce::jlimit (0, w - 1, x), juce::jlimit (0, h - 1, y))[c]; };

    for (int y = 0; y < 2 * h; ++y)
    {
        for (int x = 0; x < 2 * w; ++x)
        {
            for (int c = 0; c < 4; ++c)
            {
                const auto horizontal = [&] (int row)
                {
                    // An even output x lies in the left half of its source pixel, so its neighbour
                    // is the pixel to the left. An odd x takes the neighbour to the right.
                    const auto nearX = x % 2 == 0 ? x / 2 - 1 : x / 2 + 1;
                    return (at (nearX, row, c) + 3 * at (x / 2, row, c) + 2) >> 2;
                };
                const auto nearY = y % 2 == 0 ? y / 2 - 1 : y / 2 + 1;
                // Rows are filtered first, then the two filtered rows are mixed 1:3 the same way,
                // with +2 rounding at each stage.
                const auto expected = (horizontal (juce::jlimit (0, h - 1, nearY)) + 3 * horizontal (y / 2) + 2) >> 2;
                ASSERT_EQ ((int) out.getPixelPointer (x, y)[c], expected) << x << "," << y << " channel " << c;
            }
        }
    }
}

struct FrameSizeCase
{
    int width, height, halfWidth, halfHeight;
};

class SparkleFrameSizeTest : public SparkleTest, public ::testing::WithParamInterface<FrameSizeCase> {};

TEST_P (SparkleFrameSizeTest, HalfFrameRoundsUpAndFullFrameDoublesIt)
{
    const auto c = GetParam();
    // An odd width or height checks rounding up: 801 wide gives a 401 half frame and an 802 full
    // frame.
    field.setSize (c.width, c.height);
    run (0.5f, 1.0f);
    // Painting is what builds the half and full frames measured below.
    paintField();

    EXPECT_EQ (field.getHalfFrame().getWidth(), c.halfWidth);
    EXPECT_EQ (field.getHalfFrame().getHeight(), c.halfHeight);
    EXPECT_EQ (field.getFullFrame().getWidth(), 2 * c.halfWidth);
    EXPECT_EQ (field.getFullFrame().getHeight(), 2 * c.halfHeight);
}

INSTANTIATE_TEST_SUITE_P (Sparkle, SparkleFrameSizeTest,
                          ::testing::Values (FrameSizeCase { 801, 573, 401, 287 },
                                             FrameSizeCase { 800, 572, 400, 286 },
                                             FrameSizeCase { 1, 1, 1, 1 }));

// How a paint reaches its target: straight into the software renderer's image, or, with a
// clip path in the way, through the framework's own image drawing.
enum class PaintRoute { direct, framework };

juce::Image makeBackground (int width, int height)
{
    // The gradient runs from partly transparent to opaque, so a blend that gets alpha wrong shows
    // up against it.
    juce::Image background (juce::Image::ARGB, width, height, true);
    juce::Graphics g (background);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x993050d0), 0.0f, 0.0f,
                                             juce::Colour (0xffe08020), (float) width, (float) height, false));
    g.fillAll();
    return background;
}

juce::Image paintOverBackground (SparkleComponent& field, PaintRoute route)
{
    auto target = makeBackground (field.getWidth(), field.getHeight());
    juce::Graphics g (target);

    // A path clip over the whole target changes nothing visible but sends the paint down the
    // framework route.
    if (route == PaintRoute::framework)
    {
        juce::Path whole;
        whole.addRectangle (target.getBounds().toFloat());
        g.reduceClipRegion (whole);
    }

    field.paint (g);
    return target;
}

// Paints the current frame twice, by the routes a frame number picks (straight and kept,
// straight then through the framework, through the framework then straight), and checks each
// picture and the kept full frame against the half frame upsampled in full and drawn by the
// framework over the same background.
void checkFramePaintedEveryWay (SparkleComponent& field, int frame, const std::string& what)
{
    // Frame % 3 = 0 paints direct twice, 1 paints direct then framework, and 2 paints framework
    // then direct.
    const auto first = frame % 3 == 2 ? PaintRoute::framework : PaintRoute::direct;
    const auto second = frame % 3 == 1 ? PaintRoute::framework : PaintRoute::direct;
    const auto firstPicture = paintOverBackground (field, first);
    const auto secondPicture = paintOverBackground (field, second);

    juce::Image scratch, reference;
    SparkleComponent::upsample (field.getHalfFrame(), scratch, reference);
    auto expected = makeBackground (field.getWidth(), field.getHeight());
    // The temporary Graphics is destroyed at the end of this statement, so the drawing is complete
    // before the comparisons.
    juce::Graphics (expected).drawImageAt (reference, 0, 0);

    ASSERT_TRUE (imagesEqual (firstPicture, expected)) << what << ", first paint";
    ASSERT_TRUE (imagesEqual (secondPicture, expected)) << what << ", second paint";
    ASSERT_TRUE (imagesEqual (field.getFullFrame(), reference)) << what << ", full frame";
}

// Only the tiles that sprites touch are upsampled and composited, and the first paint of a
// frame keeps no full frame; the picture must not change.
TEST_F (SparkleTest, PaintMatchesAFullUpsampleOfTheHalfFrameFrameAfterFrame)
{
    const auto checkFrame = [this] (int frame)
    {
        checkFramePaintedEveryWay (field, frame, "frame " + std::to_string (frame));
    };

    int frame = 0;

    // Forty-five full-intensity frames, followed by zero-intensity frames until the field is empty
    // or 400 frames have passed.
    for (; frame < 45; ++frame)
    {
        field.advance (frameTime, loudLevelDb, 1.0f, 0.5f);
        checkFrame (frame);
    }

    // Dying particles leave tiles behind that must come back transparent.
    while (field.getNumLiveParticles() > 0 && frame < 400)
    {
        field.advance (frameTime, loudLevelDb, 0.0f, 0.5f);
        checkFrame (frame++);
    }
}

// Compares width × pixelStride bytes per row. Both images must have the same size.
int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int i = 0; i < a.getWidth() * da.pixelStride; ++i)
            largest = std::max (largest, std::abs ((int) da.getLinePointer (y)[i] - (int) db.getLinePointer (y)[i]));

    return largest;
}

// The software frame composites its sprites itself; it must look like the Graphics drawing
// that the OpenGL frame uses, up to the rounding of 8-bit weights.
TEST_F (SparkleTest, SoftwareFrameMatchesTheGraphicsDrawnFrame)
{
    // High density and 3 s fill the pool, so many overlapping sprites are compared.
    field.particleSettings.density = 200.0f;
    run (3.0f, 1.0f);
    ASSERT_EQ (field.getNumLiveParticles(), SparkleComponent::poolSize);

    paintField();
    const auto& software = field.getHalfFrame();
    const auto drawn = field.renderGraphicsFrame (software.getWidth(), software.getHeight());

    // A strong pixel must exist, so the comparison cannot pass on two nearly empty frames.
    ASSERT_GT (maxAlpha (drawn), 100);
    EXPECT_LE (largestChannelDifference (software, drawn), 4);
}

// The sprite compositor against a plain per-pixel model: bilinear taps with 8-bit weights,
// scaled by the opacity byte and blended as the framework blends a pixel. Random
// premultiplied pixels reach every rounding and saturation case; the positions cover whole
// blocks, ragged row ends and sprites cut off by every edge of the frame.
struct SpriteBlendCase
{
    int spriteSize;
    float left, top;
    int alpha;
};

class SparkleSpriteBlendTest : public ::testing::TestWithParam<SpriteBlendCase> {};

// Each colour channel is drawn from 0 to the alpha, keeping pixels validly premultiplied.
juce::Image makeRandomPremultiplied (int width, int height, juce::Random& rng, bool disc)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    const auto radius = (float) width * 0.5f;

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // A disc leaves transparent corners, whose rows the compositor skips in part.
            if (disc && juce::square ((float) x + 0.5f - radius) + juce::square ((float) y + 0.5f - radius) > radius * radius)
                continue;

            const auto a = (juce::uint8) rng.nextInt (256);
            reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))
                ->setARGB (a, (juce::uint8) rng.nextInt (a + 1), (juce::uint8) rng.nextInt (a + 1), (juce::uint8) rng.nextInt (a + 1));
        }
    }

    return image;
}

TEST_P (SparkleSpriteBlendTest, MatchesBilinearSamplingBlendedPixelByPixel)
{
    const auto c = GetParam();
    juce::Random rng (99);
    // Only sprites wider than 4 pixels are discs. Smaller ones are random throughout.
    const auto sprite = makeRandomPremultiplied (c.spriteSize, c.spriteSize, rng, c.spriteSize > 4);
    auto frame = makeRandomPremultiplied (37, 29, rng, false);
    auto expected = frame.createCopy();

    const auto originX = (int) std::floor (c.left);
    const auto originY = (int) std::floor (c.top);
    // The fraction is kept in 256ths. For left 5.3 the origin is 5 and fx = round(0.3 × 256) = 77.
    // For top 6.8, fy = round(0.8 × 256) = 205.
    const auto fx = juce::roundToInt ((c.left - (float) originX) * 256.0f);
    const auto fy = juce::roundToInt ((c.top - (float) originY) * 256.0f);
    ASSERT_LT (fx, 256);
    ASSERT_LT (fy, 256);

    // The weights belong to the taps up-left, up and left, and own takes the remainder so the four
    // always sum to 256. For fx = 77 and fy = 205 they are 62, 143 and 15, with 36 for own.
    const int weights[] = { (fx * fy + 128) >> 8, ((256 - fx) * fy + 128) >> 8, (fx * (256 - fy) + 128) >> 8 };
    const auto own = 256 - weights[0] - weights[1] - weights[2];
    const juce::Image::BitmapData spritePixels (sprite, juce::Image::BitmapData::readOnly);
    // Taps outside the sprite read as transparent, so the footprint is one pixel larger than the
    // sprite on each axis.
    const auto tap = [&] (int x, int y, int channel)
    {
        return juce::isPositiveAndBelow (x, c.spriteSize) && juce::isPositiveAndBelow (y, c.spriteSize)
                   ? (int) spritePixels.getPixelPointer (x, y)[channel] : 0;
    };

    {
        const juce::Image::BitmapData data (expected, juce::Image::BitmapData::readWrite);

        for (int row = 0; row <= c.spriteSize; ++row)
        {
            for (int column = 0; column <= c.spriteSize; ++column)
            {
                const auto x = originX + column, y = originY + row;

                // Pixels of the footprint outside the frame are skipped, which models sprites cut
                // off at every edge.
                if (! juce::isPositiveAndBelow (x, frame.getWidth()) || ! juce::isPositiveAndBelow (y, frame.getHeight()))
                    continue;

                juce::uint8 bytes[4];

                for (int channel = 0; channel < 4; ++channel)
                {
                    const auto filtered = (tap (column - 1, row - 1, channel) * weights[0] + tap (column, row - 1, channel) * weights[1]
                                           + tap (column - 1, row, channel) * weights[2] + tap (column, row, channel) * own + 128) >> 8;
                    // Scaling by (alpha + 1) >> 8 keeps a filtered value unchanged at alpha 255
                    // and turns it to 0 at alpha 0 only when it rounds down.
                    bytes[channel] = (juce::uint8) ((filtered * (c.alpha + 1)) >> 8);
                }

                juce::PixelARGB source;
                std::memcpy (&source, bytes, 4);
                // PixelARGB::blend performs the framework's premultiplied over for a single pixel.
                reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->blend (source);
            }
        }
    }

    const auto written = blendSprite (frame, sprite, c.left, c.top, c.alpha);

    EXPECT_TRUE (imagesEqual (frame, expected));
    // For the 21-pixel sprite at (−6.6, −4.2) the footprint is 22×22 from (−7, −5), reported as
    // (0, 0, 15, 17) after clipping.
    EXPECT_EQ (written, juce::Rectangle<int> (originX, originY, c.spriteSize + 1, c.spriteSize + 1).getIntersection (frame.getBounds()));
}

INSTANTIATE_TEST_SUITE_P (Sparkle, SparkleSpriteBlendTest,
                          ::testing::Values (SpriteBlendCase { 1, 3.5f, 4.25f, 255 },
                                             SpriteBlendCase { 7, 2.0f, 3.0f, 255 },
                                             SpriteBlendCase { 13, 5.3f, 6.8f, 200 },
                                             SpriteBlendCase { 16, 9.9f, 1.45f, 77 },
                                             SpriteBlendCase { 21, -6.6f, -4.2f, 255 },
                                             SpriteBlendCase { 21, 30.7f, 20.1f, 255 },
                                             SpriteBlendCase { 12, 25.5f, 8.5f, 128 },
                                             SpriteBlendCase { 9, 33.25f, -3.75f, 12 }));

// A new size brings a new half frame and tile grid; nothing from the old one may leak into
// the picture.
TEST_F (SparkleTest, PaintStaysRightAcrossResizes)
{
    field.particleSettings.density = 200.0f;

    // The sizes shrink, return to the start and then grow by one pixel, so each change replaces
    // the half frame and the tile grid.
    for (const auto size : { juce::Point<int> { 800, 572 }, { 613, 439 }, { 800, 572 }, { 801, 573 } })
    {
        field.setSize (size.x, size.y);

        for (int frame = 0; frame < 8; ++frame)
        {
            field.advance (frameTime, loudLevelDb, 1.0f, 0.5f);
            checkFramePaintedEveryWay (field, frame, std::to_string (size.x) + " frame " + std::to_string (frame));
        }
    }
}

TEST_F (SparkleTest, PaintShowsTheFieldAroundTheKnobCentre)
{
    field.spawnParticle (1.0f);
    // Zero intensity means no further births, so the first particle is the only one painted.
    run (0.5f, 0.0f);
    const auto image = paintField();
    const auto& p = field.getParticles()[0];
    ASSERT_TRUE (p.isAlive());

    // The first particle flies right along y = 0 of the knob's centre.
    const auto stereoWidening = 0.5f * field.particleSettings.stereoSpread + 1.0f;
    // The knob centre (746.5, 510) in the 1493×1068 design space is scaled to the 800×572 field.
    // The particle's x is widened by the stereo spread at the 0.5 stereo reading.
    const auto expectedX = juce::roundToInt ((746.5f + p.x * stereoWidening) * 800.0f / 1493.0f);
    const auto expectedY = juce::roundToInt (510.0f * 572.0f / 1068.0f);
    EXPECT_GT (image.getPixelAt (expectedX, expectedY).getAlpha(), 0);
    // x = 100 lies far left of the lone particle, so it must stay transparent.
    EXPECT_EQ (image.getPixelAt (100, expectedY).getAlpha(), 0);
}

TEST_F (SparkleTest, ZeroTwinkleKeepsTheAlphaSteady)
{
    // The reference is taken before the spawn. It is valid because it names pool record 0, which
    // the spawn fills.
    auto& p = field.getSimulation().getParticle (0);
    field.spawnParticle (1.0f);
    p.age = p.lifetime * 0.5f;

    const auto renderWithPhase = [&] (float phase)
    {
        p.twinklePhase = phase;
        return field.renderGraphicsFrame (400, 286);
    };

    field.particleSettings.twinkle = 0.0f;
    const auto reference = renderWithPhase (0.0f);
    ASSERT_GT (maxAlpha (reference), 0);
    // Phases a half turn apart must render identically when twinkle is 0.
    EXPECT_TRUE (imagesEqual (reference, renderWithPhase (1.5707964f)));
    EXPECT_TRUE (imagesEqual (reference, renderWithPhase (4.712389f)));

    field.particleSettings.twinkle = 0.5f;
    // With twinkle at 0.5, the same two phases must render differently.
    EXPECT_FALSE (imagesEqual (renderWithPhase (1.5707964f), renderWithPhase (4.712389f)));
}

class SparkleGreenProportionTest : public SparkleTest, public ::testing::WithParamInterface<float> {};

TEST_P (SparkleGreenProportionTest, ExtremesPickOneSpriteForEveryParticle)
{
    field.particleSettings.greenProportion = GetParam();

    for (int i = 0; i < SparkleComponent::poolSize; ++i)
        field.spawnParticle (1.0f);

    // A proportion of 0 must give every particle the plain sprite, and 1 must give every particle
    // the accent.
    for (const auto& p : field.getParticles())
        EXPECT_EQ (p.usesAccent, GetParam() >= 1.0f ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (Sparkle, SparkleGreenProportionTest, ::testing::Values (0.0f, 1.0f));
} // namespace
