/*
 * Drives the level meter through its public channel fields and state queries. MeterFixture lays
 * the output meter spec out at its design size. Its feed writes the level, peak-hold and secondary
 * readings, and states() collects segmentState for every dot, with index 0 at the top. The tests
 * pin the spec's range and marks, the dot state each reading gives, and when updateSegments
 * reports a visible change. They also pin the one-decimal readout, the layout in units of segment
 * size, the cached per-state dot sprites, and that setPalette rebuilds those sprites.
 */
#include "editor/components/MeterComponent.h"

#include "support/Controls.h"

#include <cmath>

namespace
{
using namespace nimbtest;

constexpr int designWidth = 298;
constexpr int designHeight = 594;

struct MeterFixture : public ::testing::Test
{
    MeterFixture()
    {
        meter.setBounds (0, 0, designWidth, designHeight);
    }

    // The −100 dB defaults sit below the −24 dB floor, so an omitted peak or secondary reading
    // marks no dot.
    void feed (float level, float peak = -100.0f, float secondary = -100.0f)
    {
        meter.channel.levelDb = level;
        meter.channel.peakHoldDb = peak;
        meter.channel.secondaryDb = secondary;
    }

    std::vector<int> states() const
    {
        std::vector<int> result;
        for (int s = 0; s < meter.getTotalSegments(); ++s)
            result.push_back (meter.segmentState (s));
        return result;
    }

    // Centre of a dot's left column (the false argument), rounded to whole pixels for pixel
    // probes.
    juce::Point<int> segmentCentre (int segment) const
    {
        return meter.getSegmentBounds (segment, false).getCentre().toInt();
    }

    Palette palette;
    MeterComponent meter { palette, makeOutputMeterSpec() };
};

// 25 states: `lit` from the bottom, 0 above, then the markers written over them.
std::vector<int> expectedStates (int firstLit, std::initializer_list<std::pair<int, int>> markers = {})
{
    // Indices run from top to bottom, so firstLit = k lights dots k to 24, which are the dots at
    // or below −k dB. Marker pairs are written last, so they replace lit or off states. jmax turns
    // a negative firstLit into 0.
    std::vector<int> result (25, MeterComponent::segmentOff);
    for (int s = juce::jmax (0, firstLit); s < 25; ++s)
        result[(size_t) s] = MeterComponent::segmentLit;
    for (const auto& [index, state] : markers)
        result[(size_t) index] = state;
    return result;
}
} // namespace

TEST (MeterSpec, OutputSpecRunsFromMinus24To0InOneDecibelDots)
{
    const auto spec = makeOutputMeterSpec();
    // 25 dots over 24 dB give a step of (0 − (−24)) / (25 − 1) = 1 dB per dot.
    EXPECT_EQ (spec.segmentCount, 25);
    EXPECT_EQ (spec.minimumDb, -24.0f);
    EXPECT_EQ (spec.maximumDb, 0.0f);
    EXPECT_EQ (spec.overSegments, 0);
    EXPECT_EQ (spec.overRangeDb, 6.0f);

    // Marks are listed from the top down every 6 dB, with major marks alternating from 0 dB: 0,
    // −12 and −24 are major.
    ASSERT_EQ (spec.marks.size(), 5u);
    const char* texts[] = { "0", "-6", "-12", "-18", "-24" };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (spec.marks[i].value, -6.0f * (float) i);
        EXPECT_EQ (spec.marks[i].text, texts[i]);
        EXPECT_EQ (spec.marks[i].major, i % 2 == 0);
    }
}

TEST_F (MeterFixture, SegmentStateTable)
{
    constexpr auto peak = MeterComponent::segmentPeak;
    constexpr auto secondary = MeterComponent::segmentSecondary;

    // With top 0, range 24 and N − 1 = 24, a reading's index is just its magnitude: −6.4 dB gives
    // 6.4, rounded to dot 6. A peak at −24 still shows nothing, a peak above the top clamps to dot
    // 0, a peak inside the lit run replaces a lit dot, and a peak beats a secondary marker on the
    // same dot.
    struct Case { const char* name; float level, peakDb, secondaryDb; std::vector<int> expected; };
    const Case cases[] = {
        { "0 dB lights all", 0.0f, -100.0f, -100.0f, expectedStates (0) },
        { "-0.5 dB leaves the top dot off", -0.5f, -100.0f, -100.0f, expectedStates (1) },
        { "-24 dB lights only the bottom", -24.0f, -100.0f, -100.0f, expectedStates (24) },
        { "below -24 dB lights none", -24.01f, -100.0f, -100.0f, expectedStates (25) },
        { "peak -6.4 marks dot 6", -100.0f, -6.4f, -100.0f, expectedStates (25, { { 6, peak } }) },
        { "peak -6.5 goes to the even dot 6", -100.0f, -6.5f, -100.0f, expectedStates (25, { { 6, peak } }) },
        { "peak -7.5 goes to the even dot 8", -100.0f, -7.5f, -100.0f, expectedStates (25, { { 8, peak } }) },
        // The index is (top - peak) / range * (N - 1) in float: these land on exact halves.
        { "peak just below -6.5 still marks dot 6", -100.0f, std::nextafter (-6.5f, -100.0f), -100.0f,
          expectedStates (25, { { 6, peak } }) },
        { "peak just above -15.5 marks dot 16", -100.0f, std::nextafter (-15.5f, 0.0f), -100.0f,
          expectedStates (25, { { 16, peak } }) },
        { "peak at the minimum shows none", -100.0f, -24.0f, -100.0f, expectedStates (25) },
        { "peak above the top marks dot 0", -100.0f, 3.0f, -100.0f, expectedStates (25, { { 0, peak } }) },
        { "peak inside the lit run replaces a lit dot", -3.0f, -10.0f, -100.0f, expectedStates (3, { { 10, peak } }) },
        { "secondary marker", -20.0f, -100.0f, -12.0f, expectedStates (20, { { 12, secondary } }) },
        { "peak wins over secondary", -100.0f, -12.0f, -12.0f, expectedStates (25, { { 12, peak } }) },
    };

    for (const auto& c : cases)
    {
        feed (c.level, c.peakDb, c.secondaryDb);
        // The row name goes into the failure message, since a vector mismatch alone would not say
        // which row failed.
        EXPECT_EQ (states(), c.expected) << c.name;
    }
}

TEST (MeterSegments, OverSegmentsLightInThePeakStyleOnly)
{
    auto spec = makeOutputMeterSpec();
    spec.overSegments = 2;  // N = 27, top at +6 dB: thresholds 6, 4.85, 3.69, ...
    MeterComponent meter { Palette(), spec };
    // With two over dots the top is 6 dB, matching overRangeDb above the 0 dB maximum.
    ASSERT_EQ (meter.getTotalSegments(), 27);
    EXPECT_EQ (meter.getTopDb(), 6.0f);

    // Every dot whose threshold lies above the maximum is an over dot (T = 6 - 30 s / 26).
    meter.channel.levelDb = 5.0f;
    meter.channel.peakHoldDb = 6.0f;  // index 0, but over dots ignore the markers
    // Dot 0's 6 dB threshold is above the 5 dB level, so it stays off, and the 6 dB peak hold is
    // not drawn on it.
    EXPECT_EQ (meter.segmentState (0), MeterComponent::segmentOff);
    EXPECT_EQ (meter.segmentState (1), MeterComponent::segmentPeak);
    EXPECT_EQ (meter.segmentState (5), MeterComponent::segmentPeak);  // 0.23 dB
    EXPECT_EQ (meter.segmentState (6), MeterComponent::segmentLit);   // -0.92 dB
}

TEST (MeterSegments, SingleSegmentUsesTheMaximumAsItsThreshold)
{
    auto spec = makeOutputMeterSpec();
    // With one dot the (N − 1) spacing has no step, so the threshold is the 0 dB maximum itself:
    // −0.1 dB stays off and 0 dB lights the dot.
    spec.segmentCount = 1;
    MeterComponent meter { Palette(), spec };
    meter.channel.levelDb = -0.1f;
    EXPECT_EQ (meter.segmentState (0), MeterComponent::segmentOff);
    meter.channel.levelDb = 0.0f;
    EXPECT_EQ (meter.segmentState (0), MeterComponent::segmentLit);
}

TEST_F (MeterFixture, UpdateSegmentsReportsOnlyVisibleChanges)
{
    // A level of −10 lights dots 10 to 24, and the −4 dB peak marks dot 4.
    feed (-10.0f, -4.0f);
    meter.maxLevelDb = -10.0f;
    EXPECT_TRUE (meter.updateSegments());    // first call after the layout
    EXPECT_FALSE (meter.updateSegments());   // same reading

    meter.channel.levelDb = -9.96f;          // same dots
    EXPECT_FALSE (meter.updateSegments());
    meter.channel.levelDb = -9.0f;           // one more dot
    EXPECT_TRUE (meter.updateSegments());

    meter.maxLevelDb = -9.9f;                // a tenth in the readout
    EXPECT_TRUE (meter.updateSegments());
    meter.maxLevelDb = -9.93f;               // still -9.9
    EXPECT_FALSE (meter.updateSegments());

    meter.maxLevelDb = -60.0f;               // both readings show "-inf"
    EXPECT_TRUE (meter.updateSegments());
    meter.maxLevelDb = -55.0f;
    EXPECT_FALSE (meter.updateSegments());

    // resetPeaks restarts only the maximum. updateSegments still reports one change after it, even
    // though the readout already showed "-inf", and then settles.
    meter.resetPeaks();
    EXPECT_EQ (meter.maxLevelDb, -100.0f);
    EXPECT_EQ (meter.channel.levelDb, -9.0f);  // the channel is the editor's to overwrite
    EXPECT_TRUE (meter.updateSegments());
    EXPECT_FALSE (meter.updateSegments());

    // A new size, or a setPalette call even with the same palette, makes the next call report a
    // change.
    meter.setBounds (0, 0, designWidth, designHeight - 10);
    EXPECT_TRUE (meter.updateSegments());
    meter.setPalette (palette);
    EXPECT_TRUE (meter.updateSegments());
}

TEST_F (MeterFixture, AnyClickRestartsTheMaximum)
{
    // Both a plain click and a right-button click with Ctrl are tried, so no button or modifier is
    // exempt from the reset.
    for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        meter.maxLevelDb = 2.0f;
        // This call settles on the 2.0 dB readout first, so the reset to −100 dB turns the text
        // into "-inf" and must be reported.
        meter.updateSegments();
        meter.mouseDown (mouseEvent (meter, { 150.0f, 300.0f }, { 150.0f, 300.0f }, mods));
        EXPECT_EQ (meter.maxLevelDb, -100.0f);
        EXPECT_TRUE (meter.updateSegments());
    }
}

TEST (MeterReadout, OneDecimalOrMinusInf)
{
    struct Case { float db; const char* text; };
    // The cut-off is −50 dB inclusive: −49.9 still prints, while −50 and anything lower print
    // "-inf". Other values print one decimal with their sign, so −12.34 becomes "-12.3".
    const Case cases[] = {
        { -49.9f, "-49.9" }, { -50.0f, "-inf" }, { -50.04f, "-inf" }, { -100.0f, "-inf" },
        { 0.3f, "0.3" }, { 0.0f, "0.0" }, { -12.34f, "-12.3" }, { 4.0f, "4.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MeterComponent::readoutText (c.db), c.text) << c.db;
}

TEST_F (MeterFixture, GeometryAndSpritesAtDesignSize)
{
    const auto S = 594.0f / 39.55f;  // set by the height, not by the width limit
    // S = 594 / 39.55 ≈ 15.02, so the whole design height is 39.55 dot units. The positions below
    // are multiples of S measured from the right edge and the top.
    EXPECT_NEAR (meter.getSegmentSize(), S, 1.0e-4f);

    const auto top = meter.getSegmentBounds (0, false);
    // At the design size, dot 0's left column starts at 298 − 6.9375 S ≈ 193.8 px and sits 3.8 S ≈
    // 57.1 px down. Dots are 1.25 S ≈ 18.8 px apart, and the bottom dot's right column ends 4.6875
    // S ≈ 70.4 px from the right edge.
    EXPECT_NEAR (top.getX(), 298.0f - 13.4375f * S + 6.5f * S, 1.0e-3f);
    EXPECT_NEAR (top.getY(), 3.8f * S, 1.0e-3f);
    EXPECT_NEAR (meter.getSegmentBounds (24, true).getRight(), 298.0f - 4.6875f * S, 1.0e-3f);
    EXPECT_NEAR (meter.getSegmentBounds (1, false).getY() - top.getY(), 1.25f * S, 1.0e-3f);

    // There is one sprite per state, 16 px square at this size, filled at its centre with
    // getSegmentColour. A meter that was never laid out has none.
    for (int state = 0; state < 4; ++state)
    {
        const auto& sprite = meter.getSegmentSprite (state);
        ASSERT_TRUE (sprite.isValid());
        EXPECT_EQ (sprite.getWidth(), 16);
        EXPECT_EQ (sprite.getHeight(), 16);
        EXPECT_EQ (sprite.getPixelAt (15, 15).getAlpha(), 0);  // the circle is 15.02 wide from the corner
        EXPECT_TRUE (pixelIs (sprite, 7, 7, meter.getSegmentColour (state), 12));
    }

    MeterComponent unlaid { palette, makeOutputMeterSpec() };
    EXPECT_FALSE (unlaid.getSegmentSprite (0).isValid());
}

TEST_F (MeterFixture, SnapshotShowsLitUnlitPeakAndReadoutColours)
{
    feed (-12.0f, -5.0f);
    meter.maxLevelDb = 0.3f;
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds());

    // A level of −12 dB lights dots 12 to 24 in accent, the −5 dB peak puts brand on dot 5, and
    // the dots above the level stay base300.
    for (int s : { 0, 4, 6, 11 })
        EXPECT_TRUE (pixelIs (image, segmentCentre (s).x, segmentCentre (s).y, palette.base300)) << s;
    for (int s : { 12, 18, 24 })
        EXPECT_TRUE (pixelIs (image, segmentCentre (s).x, segmentCentre (s).y, palette.accent, 12)) << s;
    EXPECT_TRUE (pixelIs (image, segmentCentre (5).x, segmentCentre (5).y, palette.brand, 12));

    // Dot 12's right column is lit as well, so both columns follow the reading.
    const auto right = meter.getSegmentBounds (12, true).getCentre().toInt();
    EXPECT_TRUE (pixelIs (image, right.x, right.y, palette.accent, 12));

    // Nothing is painted behind the dots.
    const auto gap = meter.getSegmentBounds (0, false).getRight() + 0.125f * meter.getSegmentSize();
    // The probe sits 1/8 S past the right edge of dot 0's left column.
    EXPECT_EQ (image.getPixelAt ((int) gap, segmentCentre (0).y).getAlpha(), 0);

    const auto S = meter.getSegmentSize();
    // The box starts 0.2 S above the component's top edge, so it is clipped to the local bounds
    // before rounding.
    const auto readoutBox = juce::Rectangle<float> (298.0f - 13.4375f * S + 4.125f * S, 3.8f * S - 4.0f * S, 6.0f * S, 2.6f * S)
                                .getIntersection (meter.getLocalBounds().toFloat()).toNearestInt();
    EXPECT_GT (countPixelsNear (image, readoutBox, palette.accent, 0), 10);

    // The readout is accent only above 0 dB: at 0.3 dB it shows accent, while at exactly 0.0 dB it
    // shows base600 and no accent at all.
    meter.maxLevelDb = 0.0f;
    const auto atZero = meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_EQ (countPixelsNear (atZero, readoutBox, palette.accent, 0), 0);
    EXPECT_GT (countPixelsNear (atZero, readoutBox, palette.base600, 0), 10);
}

TEST_F (MeterFixture, PaletteChangeRebuildsTheDots)
{
    // Every colour the dots use is changed, so every sprite must come out in its new colour.
    Palette changed;
    changed.base300 = juce::Colour (0xff101010);
    changed.accent = juce::Colour (0xff2080ff);
    changed.accentDark = juce::Colour (0xff30a030);
    changed.brand = juce::Colour (0xffa02090);
    meter.setPalette (changed);

    // States 0 to 3 map, in that order, to base300, accent, accentDark and brand.
    const juce::Colour expected[] = { changed.base300, changed.accent, changed.accentDark, changed.brand };
    for (int state = 0; state < 4; ++state)
    {
        EXPECT_EQ (meter.getSegmentColour (state), expected[state]) << state;
        EXPECT_TRUE (pixelIs (meter.getSegmentSprite (state), 7, 7, expected[state], 12)) << state;
    }
}
