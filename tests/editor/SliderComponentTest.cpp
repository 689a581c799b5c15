/*
 * Tests SliderComponent built from the output spec (-12 to +12 dB in 0.1 steps). It covers the
 * spec's five marks, track geometry at the 391 × 571 design size, whole-decibel readout text, the
 * double-click number editor, press, drag and reset gestures, painted colours and palette changes.
 * SliderFixture sizes the slider to the design size and opens the editor by double-clicking the
 * centre of the readout zone; the mouse, keyboard and pixel helpers come from nimbtest.
 */
#include "editor/components/SliderComponent.h"

#include "support/Controls.h"

namespace
{
using namespace nimbtest;

constexpr int designWidth = 391;
constexpr int designHeight = 571;

// The float interval 0.1 widened to double puts the slider's own grid points a few
// 1e-7 off the decimal values (the parameter attachment later snaps in float instead).
constexpr double gridTolerance = 1.0e-6;

struct SliderFixture : public ::testing::Test
{
    SliderFixture()
    {
        slider.setBounds (0, 0, designWidth, designHeight);
    }

    juce::Point<float> readoutPoint() const { return getReadoutZone().getCentre(); }
    juce::Rectangle<float> getReadoutZone() const { return slider.getReadoutZone(); }

    juce::TextEditor& openEditor()
    {
        doubleClick (slider, readoutPoint());
        auto* editor = slider.getValueEditor();
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    Palette palette;
    // Declared after palette so the palette exists before the slider is built from it.
    SliderComponent slider { palette, makeOutputSliderSpec() };
};
} // namespace

TEST (SliderSpec, OutputSpecHasTheFiveMarks)
{
    const auto spec = makeOutputSliderSpec();
    EXPECT_EQ (spec.minimum, -12.0f);
    EXPECT_EQ (spec.maximum, 12.0f);
    EXPECT_EQ (spec.defaultValue, 0.0f);
    EXPECT_FLOAT_EQ (spec.interval, 0.1f);
    EXPECT_EQ (spec.name, "Output");

    const std::vector<std::tuple<float, juce::String, bool>> expected {
        { 12.0f, "+12", true }, { 6.0f, "+6", false }, { 0.0f, "0", true }, { -6.0f, "-6", false }, { -12.0f, "-12", true }
    };
    ASSERT_EQ (spec.marks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (spec.marks[i].value, std::get<0> (expected[i]));
        EXPECT_EQ (spec.marks[i].text, std::get<1> (expected[i]));
        EXPECT_EQ (spec.marks[i].major, std::get<2> (expected[i]));
    }
}

TEST_F (SliderFixture, GeometryAtDesignSize)
{
    // 571 − 16 − 81 = 474; the thumb then sits at 16 for +12, at 16 + 237 = 253 for 0, and at 16 +
    // 474 = 490 for −12.
    EXPECT_FLOAT_EQ (slider.getTrackLength(), 474.0f);  // margins 16 above, 81 below
    // Design units scale by the track length over 480, here 474 / 480.
    const auto u = 474.0f / 480.0f;
    EXPECT_NEAR (slider.getTrackCentreX(), (391.0f - 170.0f * u) * 0.5f + 119.0f * u, 1.0e-3f);

    struct Case { double value; float thumbY; };
    for (const auto& c : { Case { 12.0, 16.0f }, Case { 0.0, 253.0f }, Case { -12.0, 490.0f } })
    {
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_NEAR (slider.getThumbY(), c.thumbY, 1.0e-3f) << c.value;
    }
}

TEST (SliderGeometry, WithoutATrackOpensNoEditorAndDoubleClickResets)
{
    SliderComponent slider { Palette(), makeOutputSliderSpec() };
    slider.setBounds (0, 0, 100, 0);
    EXPECT_LE (slider.getTrackLength(), 0.0f);
    slider.setValue (5.0, juce::dontSendNotification);

    slider.showValueEditor();
    EXPECT_EQ (slider.getValueEditor(), nullptr);

    slider.mouseDoubleClick (mouseEvent (slider, { 90.0f, 0.0f }, { 90.0f, 0.0f }, {}, 2));
    EXPECT_EQ (slider.getValueEditor(), nullptr);
    EXPECT_NEAR (slider.getValue(), 0.0, gridTolerance);
}

TEST (SliderReadout, WholeDecibelsWithHalvesToEven)
{
    struct Case { double value; const char* text; };
    // Halves round to even: 0.5 → 0, 1.5 → 2 and 2.5 → 2, while −0.4 and −0.5 show as "0 dB" with
    // no sign. Positive values get a '+'.
    const Case cases[] = {
        { 12.0, "+12 dB" }, { 3.0, "+3 dB" }, { 0.5, "0 dB" }, { 1.5, "+2 dB" }, { 2.5, "+2 dB" },
        { 0.4, "0 dB" }, { -0.4, "0 dB" }, { -0.5, "0 dB" }, { -0.6, "-1 dB" }, { -1.5, "-2 dB" }, { -12.0, "-12 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SliderComponent::readoutText (c.value), c.text) << c.value;
}

TEST_F (SliderFixture, NumberEditorCommitsTheClampedNumber)
{
    // Failure rule: text without a leading number reads as 0 dB.
    struct Case { const char* typed; double expected; };
    // Typed numbers clamp to the range (−20 → −12, 13 → 12) and snap to the 0.1 grid (−3.46 →
    // −3.5).
    const Case cases[] = {
        { "-20", -12.0 }, { "13", 12.0 }, { "-3.46", -3.5 }, { "", 0.0 }, { "-", 0.0 }, { ".", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        slider.setValue (7.0, juce::dontSendNotification);
        auto& editor = openEditor();
        // The editor opens with its whole text selected, so backspace clears it before typing.
        editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
        type (editor, c.typed);
        pressKey (editor, juce::KeyPress::returnKey);
        EXPECT_NEAR (slider.getValue(), c.expected, gridTolerance);
        // A commit closes the editor.
        EXPECT_EQ (slider.getValueEditor(), nullptr);
    }
}

TEST_F (SliderFixture, NumberEditorShowsWholeDecibelsAndRestrictsInput)
{
    slider.setValue (3.4, juce::dontSendNotification);
    auto& editor = openEditor();
    EXPECT_EQ (editor.getText(), "3");
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 1));

    const auto L = 474.0f;
    // f scales with the track: 0.06325 × 474 ≈ 29.98, giving an editor 1.56 × f ≈ 47 high, centred
    // on the thumb's y.
    const auto f = 0.06325f * L;
    const auto yV = slider.getThumbY();
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (juce::roundToInt (slider.getTrackCentreX() + 0.05f * L),
                                                          juce::roundToInt (yV - 0.78f * f), 79, juce::roundToInt (1.56f * f)));

    // 'e', 'x' and '+' are refused, leaving "-1.599".
    type (editor, "-1.5e+x99");
    EXPECT_EQ (editor.getText(), "-1.599");  // letters and '+' refused, six characters at most
}

TEST_F (SliderFixture, UntouchedEditorKeepsAValueBetweenWholeDecibels)
{
    slider.setValue (3.4, juce::dontSendNotification);
    int changes = 0;
    // Counting changes proves that an untouched editor never sets a value.
    slider.onValueChange = [&] { ++changes; };

    pressKey (openEditor(), juce::KeyPress::returnKey);
    // Enter without an edit keeps 3.4 instead of snapping to the shown "3".
    EXPECT_NEAR (slider.getValue(), 3.4, gridTolerance);

    pressKey (openEditor(), juce::KeyPress::escapeKey);
    EXPECT_NEAR (slider.getValue(), 3.4, gridTolerance);

    openEditor();
    click (slider, { 10.0f, 10.0f });  // a press elsewhere commits, unchanged here
    EXPECT_NEAR (slider.getValue(), 3.4, gridTolerance);
    EXPECT_EQ (slider.getValueEditor(), nullptr);
    EXPECT_EQ (changes, 0);

    // Typing the shown number is an edit: it commits.
    auto& editor = openEditor();
    type (editor, "3");
    pressKey (editor, juce::KeyPress::returnKey);
    EXPECT_NEAR (slider.getValue(), 3.0, gridTolerance);
}

TEST_F (SliderFixture, PressesRightOfTheDragZoneChangeNothing)
{
    const auto edge = slider.getDragZoneRight();
    const auto nearTop = 60.0f;
    slider.setValue (0.0, juce::dontSendNotification);

    // A press half a pixel right of the drag zone's edge leaves the value at 0.
    drag (slider, { edge + 0.5f, nearTop }, { edge + 0.5f, nearTop - 20.0f });
    EXPECT_NEAR (slider.getValue(), 0.0, gridTolerance);

    // The scale on the left drags, and the press jumps to the pointer.
    drag (slider, { 5.0f, nearTop }, { 5.0f, nearTop });
    const auto jumped = slider.getValue();
    // Expected 12 − 24 × (60 − 16) / 474 ≈ 9.77; the 0.051 tolerance allows for snapping to the
    // 0.1 grid.
    EXPECT_NEAR (jumped, 12.0 - 24.0 * (nearTop - 16.0) / 474.0, 0.051);

    // The ignored press must not carry on the drag of the press before it.
    drag (slider, { edge + 0.5f, nearTop }, { edge + 0.5f, 400.0f });
    EXPECT_EQ (slider.getValue(), jumped);

    drag (slider, { edge - 0.5f, 400.0f }, { edge - 0.5f, 400.0f });
    // Half a pixel inside the edge, at y = 400 below the 0 dB point at 253, the press sets a
    // negative value.
    EXPECT_LT (slider.getValue(), 0.0);
}

TEST_F (SliderFixture, ShiftClickAndDoubleClickOutsideTheReadoutReset)
{
    slider.setValue (-7.0, juce::dontSendNotification);
    // A shift-click far from the readout, at the right edge, resets to the default 0.
    click (slider, { (float) designWidth - 2.0f, 500.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (slider.getValue(), 0.0, gridTolerance);

    slider.setValue (5.0, juce::dontSendNotification);
    doubleClick (slider, { slider.getTrackCentreX(), 400.0f });
    EXPECT_NEAR (slider.getValue(), 0.0, gridTolerance);
    EXPECT_EQ (slider.getValueEditor(), nullptr);

    // Just right of the zone's bottom edge is outside it (half-open).
    slider.setValue (5.0, juce::dontSendNotification);
    const auto zone = getReadoutZone();
    // Because the zone's bottom y is outside it, this double-click resets the value instead of
    // opening the editor.
    doubleClick (slider, { zone.getCentreX(), zone.getBottom() });
    EXPECT_EQ (slider.getValueEditor(), nullptr);
    EXPECT_NEAR (slider.getValue(), 0.0, gridTolerance);
}

TEST_F (SliderFixture, SnapshotPaintsTrackFillThumbAndReadout)
{
    slider.setValue (0.0, juce::dontSendNotification);
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    const auto x = (int) slider.getTrackCentreX();
    const auto thumbY = juce::roundToInt (slider.getThumbY());

    EXPECT_TRUE (pixelIs (image, x, 100, palette.base300));              // track above the thumb
    EXPECT_TRUE (pixelIs (image, x, 400, palette.accent));               // fill below it
    EXPECT_TRUE (pixelIs (image, x, 495, palette.accent));               // the 8u stub past -12 dB
    // Ten pixels right of the track centre, at the thumb's y, shows the thumb body.
    EXPECT_TRUE (pixelIs (image, x + 10, thumbY, palette.accent, 12));   // thumb body
    EXPECT_LT (colourDistance (image.getPixelAt (x, thumbY), palette.base0),
               colourDistance (image.getPixelAt (x, thumbY), palette.accent));  // grip

    const auto readout = getReadoutZone().toNearestInt();
    EXPECT_GT (countPixelsNear (image, readout, palette.brand, 0), 20);

    // Labels left of the ticks: major marks darker than minor ones.
    const auto tickLeft = juce::roundToInt ((391.0f - 170.0f * 474.0f / 480.0f) * 0.5f + 73.0f * 474.0f / 480.0f);
    EXPECT_TRUE (pixelIs (image, tickLeft + 10, 253, palette.base600, 12));
    // A band around y = 253 holds the major "0" label, in base600.
    EXPECT_GT (countPixelsNear (image, { 0, 240, tickLeft, 26 }, palette.base600, 0), 20);
    // A band around y = 134.5 (16 + 474 × 6 / 24) holds the minor "+6" label, in the lighter
    // base500.
    EXPECT_GT (countPixelsNear (image, { 0, 122, tickLeft, 26 }, palette.base500, 0), 10);
}

TEST_F (SliderFixture, PaletteChangeRecoloursTheOpenEditor)
{
    auto& editor = openEditor();
    Palette changed;
    changed.brand = juce::Colour (0xff2080ff);
    // setPalette recolours an editor that is already open, both its text and its highlighted text.
    slider.setPalette (changed);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), changed.brand);
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), changed.brand);
}
