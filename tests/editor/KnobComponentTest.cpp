/*
 * Checks the rotary amount knob from outside: its layout geometry, slider settings and accessible
 * text, how a value maps to sweep, dot angle and colour, what its painting puts where, and how
 * mouse gestures and the inline number editor change the value. KnobFixture lays one knob out at
 * the square design size. Its openEditor opens the editor with a double-click at the centre.
 * Editing tests call openEditor again after each Return or Escape, because the knob reports no
 * editor by then. Snapshot checks read pixels from createComponentSnapshot, using the
 * colour-tolerance helpers from nimbtest.
 */
#include "editor/components/KnobComponent.h"

#include "support/Controls.h"

#include <cmath>

namespace
{
using namespace nimbtest;

constexpr int designSize = 660;

struct KnobFixture : public ::testing::Test
{
    // Sizing the knob in the constructor means its centre and radius are already laid out when
    // each test body starts; before setBounds the radius is zero.
    KnobFixture()
    {
        knob.setBounds (0, 0, designSize, designSize);
    }

    juce::Point<float> centre() const { return knob.getCentre(); }

    // Returns the knob's current editor after a double-click at the centre. Callers use the
    // reference only while that editor is open, since the tests expect getValueEditor() to be null
    // after Return or Escape.
    juce::TextEditor& openEditor()
    {
        doubleClick (knob, centre());
        auto* editor = knob.getValueEditor();
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    // Declared before knob so it is constructed first, because knob's initialiser reads it.
    Palette palette;
    KnobComponent knob { palette };
};

// Each channel of `from` moved toward `to` by weight/256, the framework's 8-bit tween.
juce::Colour blend8Bit (juce::Colour from, juce::Colour to, int weight)
{
    // floor rounds toward minus infinity, so a falling channel drops a whole step. For a = 200, b
    // = 100 and weight 46 the step is −100·46/256 = −17.97, floored to −18, giving 182. Weight 0
    // returns `from` unchanged, which is why value 0 must give brand exactly.
    auto channel = [weight] (int a, int b) { return (juce::uint8) (a + (int) std::floor ((b - a) * weight / 256.0)); };
    return juce::Colour (channel (from.getRed(), to.getRed()), channel (from.getGreen(), to.getGreen()),
                         channel (from.getBlue(), to.getBlue()));
}
} // namespace

TEST (KnobGeometry, FollowsTheSmallerSideAndStaysCentred)
{
    struct Case { int width, height; float cx, cy, radius; };
    const Case cases[] = {
        { 660, 660, 330.0f, 330.0f, 267.3f },
        { 800, 500, 400.0f, 250.0f, 202.5f },  // wider than tall: R from the height
        { 300, 700, 150.0f, 350.0f, 121.5f },  // taller than wide: R from the width
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // A fresh knob for each case lets the zero radius before layout be checked, rather than a
        // radius left by an earlier size.
        KnobComponent knob { Palette() };
        EXPECT_EQ (knob.getRadius(), 0.0f);  // nothing before the first layout

        knob.setBounds (0, 0, c.width, c.height);
        EXPECT_FLOAT_EQ (knob.getCentre().x, c.cx);
        EXPECT_FLOAT_EQ (knob.getCentre().y, c.cy);
        EXPECT_NEAR (knob.getRadius(), c.radius, 1.0e-3f);
    }
}

TEST_F (KnobFixture, SettingsAndAccessibleText)
{
    // The knob is a 0 to 100 slider stepping in whole units, and its accessibility text is pinned
    // word for word.
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 100.0);
    EXPECT_EQ (knob.getInterval(), 1.0);
    EXPECT_EQ (knob.getTitle(), "Nimb amount");
    EXPECT_EQ (knob.getDescription(), "Amount of processed Nimb signal, from zero to one hundred percent");
}

TEST_F (KnobFixture, ValueTableGivesSweepDotAngleAndColour)
{
    // The rows make the mapping linear: the sweep is 0.057602 rad per unit of value. The dot angle
    // is that sweep plus a start of 1.8319 rad, so 1.8319 + 5.7602 = 7.5921 at 100. The colour
    // blends brand toward brandDarker.
    struct Case { double value; float sweep; float angle; int blendWeight; };
    const Case cases[] = {
        { 0.0, 0.0f, 1.8319f, 0 },
        { 1.0, 0.057602f, 1.889502f, 0 },     // 0.18 * 0.01 * 255 rounds to 0
        { 100.0, 5.7602f, 7.5921f, 46 },      // roundToInt (0.18 * 255)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_NEAR (KnobComponent::valueSweepForValue (c.value), c.sweep, 1.0e-5f);
        EXPECT_NEAR (KnobComponent::dotAngleForValue (c.value), c.angle, 1.0e-4f);

        const auto expected = blend8Bit (palette.brand, palette.brandDarker, c.blendWeight);
        // A colour distance of up to 3 is tolerated here; an exact match is required only at value
        // 0, just below.
        EXPECT_LE (colourDistance (knob.valueColourForValue (c.value), expected), 3)
            << knob.valueColourForValue (c.value).toDisplayString (true) << " vs " << expected.toDisplayString (true);
    }

    EXPECT_EQ (knob.valueColourForValue (0.0), palette.brand);
}

TEST (KnobDrawing, ValueArcNeedsASweepOfAtLeastAThousandthRadian)
{
    // The cases straddle the 0.001 rad threshold and add a NaN and a negative sweep, and neither
    // of those may draw anything.
    struct Case { float sweep; bool drawn; };
    const Case cases[] = {
        { 0.0009f, false }, { std::nanf (""), false }, { -1.0f, false }, { 0.001f, true }, { 0.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sweep);
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        {
            juce::Graphics g (image);
            qvui::strokeValueArc (g, 50.0f, 50.0f, 40.0f, c.sweep, 8.0f, juce::Colours::red);
        }
        // The image starts fully transparent, so fewer than 100 × 100 pixels still exactly
        // transparent black means the stroke painted something.
        EXPECT_EQ (countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0) < 100 * 100, c.drawn);
    }
}

TEST_F (KnobFixture, SnapshotPutsArcsDotAndDigitsWhereTheyBelong)
{
    // Probe points are fractions of the radius from the centre, so they follow the layout. At the
    // 660 design size R = 267.3, and the digits box comes out as (150, 240, 359, 180).
    const auto R = knob.getRadius();
    const auto cx = centre().x, cy = centre().y;
    const auto arcTop = juce::roundToInt (cy - 0.82919f * R);   // middle of a full value arc: 12 o'clock
    const auto outerDisc = juce::roundToInt (cy - 0.75f * R);   // between the inner disc and the arc
    const auto innerDisc = juce::roundToInt (cy + 0.5f * R);    // below the digits
    const juce::Rectangle<int> digitsBox (juce::roundToInt (cx - 0.67195f * R), juce::roundToInt (cy - 0.336f * R),
                                          juce::roundToInt (2.0f * 0.67195f * R), juce::roundToInt (0.67195f * R));

    // At value 0 no value arc is drawn, so the top probe sees the bare track. The digits are in
    // brand, which is what valueColourForValue(0) returns.
    knob.setValue (0.0, juce::dontSendNotification);
    auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    EXPECT_TRUE (pixelIs (image, (int) cx, arcTop, palette.base400));   // the bare track
    EXPECT_TRUE (pixelIs (image, (int) cx, outerDisc, palette.base100));
    EXPECT_TRUE (pixelIs (image, (int) cx, innerDisc, palette.base0));
    EXPECT_GT (countPixelsNear (image, digitsBox, palette.brand, 0), 100);

    knob.setValue (100.0, juce::dontSendNotification);
    image = knob.createComponentSnapshot (knob.getLocalBounds());
    // At 100 the arc at the top is brand, while the dot and the digits take the blended value
    // colour. With tolerance 0, no brand pixel may remain in the digits box.
    const auto valueColour = knob.valueColourForValue (100.0);
    EXPECT_TRUE (pixelIs (image, (int) cx, arcTop, palette.brand));
    EXPECT_TRUE (pixelIs (image, (int) cx, outerDisc, palette.base100));

    // The dot sits 0.53002 R from the centre at the dot angle, with y growing downward. At 100 the
    // angle is 7.5921 rad, about 1.309 past a full turn, which puts the dot near (367, 467), below
    // and to the right of centre.
    const auto theta = KnobComponent::dotAngleForValue (100.0);
    const auto dotX = juce::roundToInt (cx + 0.53002f * R * std::cos (theta));
    const auto dotY = juce::roundToInt (cy + 0.53002f * R * std::sin (theta));
    EXPECT_TRUE (pixelIs (image, dotX, dotY, valueColour, 3));
    EXPECT_GT (countPixelsNear (image, digitsBox, valueColour, 0), 100);
    EXPECT_EQ (countPixelsNear (image, digitsBox, palette.brand, 0), 0);

    // While the number editor is open, only its own text (in brand) shows.
    openEditor();
    image = knob.createComponentSnapshot (knob.getLocalBounds());
    EXPECT_EQ (countPixelsNear (image, digitsBox, valueColour, 0), 0);
    EXPECT_GT (countPixelsNear (image, digitsBox, palette.brand, 0), 100);
}

TEST_F (KnobFixture, ShiftClickGivesZeroWithoutADrag)
{
    // Starting from 60 makes the jump to zero a real change, so exactly one onValueChange is
    // expected.
    knob.setValue (60.0, juce::dontSendNotification);
    int dragStarts = 0, changes = 0;
    knob.onDragStart = [&] { ++dragStarts; };
    knob.onValueChange = [&] { ++changes; };

    // Shift with the press resets the value to zero at once and must not call onDragStart.
    click (knob, centre(), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (dragStarts, 0);

    // A plain press drags; the shift-press after it must not inherit that drag.
    drag (knob, centre(), centre() - juce::Point<float> (0.0f, 100.0f));
    // The plain upward drag of 100 pixels raises the value above zero and counts one drag start.
    EXPECT_EQ (dragStarts, 1);
    const auto dragged = knob.getValue();
    EXPECT_GT (dragged, 0.0);

    // The shift-drag starts from the dragged, non-zero value. dragStarts staying at 1 shows that
    // the shift gesture began no drag of its own.
    knob.setValue (dragged, juce::dontSendNotification);
    drag (knob, centre(), centre() - juce::Point<float> (0.0f, 100.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (dragStarts, 1);
}

TEST_F (KnobFixture, NumberEditorSitsOverTheDigitsWithTheValue)
{
    knob.setValue (42.0, juce::dontSendNotification);
    auto& editor = openEditor();
    EXPECT_EQ (editor.getText(), "42");
    // The whole text is selected on opening, so typing replaces it rather than appending to it.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 2));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (204, 226, 251, 208));
    // The highlight is brand at alpha 51 of 255 (20%), and the background is fully transparent.
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), palette.brand.withAlpha ((juce::uint8) 51));
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);
}

TEST_F (KnobFixture, NumberEditorCommitsOnlyWhatTheUserTyped)
{
    // The rows show that Return clamps to the 0 to 100 range (9999 becomes 100) and that Escape
    // discards typed text. Each case restarts from 37 and expects the editor to be closed
    // afterwards.
    struct Case { const char* typed; int key; double expected; };
    const Case cases[] = {
        { "9999", juce::KeyPress::returnKey, 100.0 },
        { "7",    juce::KeyPress::returnKey, 7.0 },
        { "",     juce::KeyPress::escapeKey, 37.0 },   // Escape keeps the value
        { "12",   juce::KeyPress::escapeKey, 37.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.key == juce::KeyPress::escapeKey ? " + Escape" : " + Return"));
        knob.setValue (37.0, juce::dontSendNotification);
        auto& editor = openEditor();
        type (editor, c.typed);
        pressKey (editor, c.key);
        EXPECT_EQ (knob.getValue(), c.expected);
        EXPECT_EQ (knob.getValueEditor(), nullptr);
    }
}

TEST_F (KnobFixture, EmptyTextCommitsZeroAndAFifthDigitIsRefused)
{
    knob.setValue (37.0, juce::dontSendNotification);
    auto& editor = openEditor();
    // One backspace empties "37" only because the whole text is selected on opening.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (editor.getText(), "");
    pressKey (editor, juce::KeyPress::returnKey);
    EXPECT_EQ (knob.getValue(), 0.0);

    auto& second = openEditor();
    // Only the first four digits survive; the fifth digit, the minus sign, the point and the
    // letter are all refused.
    type (second, "12345-.a");
    EXPECT_EQ (second.getText(), "1234");
}

TEST_F (KnobFixture, UntouchedEditorLeavesTheValueAndAPressCommits)
{
    knob.setValue (55.0, juce::dontSendNotification);
    int changes = 0;
    knob.onValueChange = [&] { ++changes; };

    // Return on untouched text leaves 55 and sends no onValueChange, so opening and closing the
    // editor does not count as a change.
    pressKey (openEditor(), juce::KeyPress::returnKey);
    EXPECT_EQ (knob.getValue(), 55.0);
    EXPECT_EQ (changes, 0);

    // A press on the knob outside the editor commits it and starts no drag.
    auto& editor = openEditor();
    int dragStarts = 0;
    knob.onDragStart = [&] { ++dragStarts; };
    type (editor, "80");
    // Queued messages are delivered before the press, so the commit is checked with nothing from
    // the typing still pending.
    dispatchPendingMessages();
    // The press at (20, 20) lies outside the editor's bounds of (204, 226, 251, 208). It commits
    // 80 and closes the editor instead of dragging.
    drag (knob, { 20.0f, 20.0f }, { 20.0f, 300.0f });
    EXPECT_EQ (knob.getValue(), 80.0);
    EXPECT_EQ (knob.getValueEditor(), nullptr);
    EXPECT_EQ (dragStarts, 0);
}

TEST_F (KnobFixture, PaletteChangeRecoloursTheOpenEditor)
{
    auto& editor = openEditor();
    Palette changed;
    changed.brand = juce::Colour (0xff2080ff);
    // setPalette must reach an editor that is already open: its text and highlight take the new
    // brand, and the value colour at 0 follows too.
    knob.setPalette (changed);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), changed.brand);
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), changed.brand.withAlpha ((juce::uint8) 51));
    EXPECT_EQ (knob.valueColourForValue (0.0), changed.brand);
}
