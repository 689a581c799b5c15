/*
 * Checks that each editor control reports its changes to the host inside one begin/end gesture
 * pair on the right parameter, and that typed Stereo text is parsed and shown as the tests expect.
 * A table of gesture cases runs over the parameterised fixture: each case acts on the editor while
 * a GestureCounter on the target parameter counts begins, ends and values, including any value
 * sent outside a gesture. Further tests cover a knob drag, host automation from another thread,
 * opening with Stereo at zero, and destroying the editor in the middle of a drag.
 */
#include "support/Controls.h"
#include "support/EditorTools.h"
#include "support/MessagePump.h"

#include "processor/ParameterIDs.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using nimbtest::GestureCounter;
using nimbtest::makeEditor;
using nimbtest::ScopedConfigHome;
using Access = EditorTestAccess;

namespace
{
// Members are built in declaration order and destroyed in reverse, so the editor made from
// `processor` is destroyed before the processor and the config home.
class EditorGestures : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    float raw (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    // The raw value is converted to the parameter's 0..1 range before notifying the host, so `raw`
    // reads back the raw value after its round trip through that range.
    void setRaw (const char* id, float value) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value)); }

    // Opens the Stereo label's text editor, types and presses return, then dispatches pending
    // messages so that asynchronous updates land before the caller checks the result.
    void typeStereo (const juce::String& text)
    {
        auto& label = Access::stereoValueLabel (*editor);
        label.showEditor();
        auto* textEditor = label.getCurrentTextEditor();
        // ASSERT_NE in a void method returns early, so nothing is typed when no text editor
        // opened.
        ASSERT_NE (textEditor, nullptr);
        nimbtest::type (*textEditor, text);
        nimbtest::pressKey (*textEditor, juce::KeyPress::returnKey);
        nimbtest::dispatchPendingMessages();
    }

    // In the knob's own coordinates, as the drag helpers expect.
    juce::Point<float> knobCentre() { return Access::amountKnob (*editor).getLocalBounds().getCentre().toFloat(); }

    ScopedConfigHome config;
    AudioProcessor processor;
    std::unique_ptr<CompactAudioProcessorEditor> editor = makeEditor (processor);
};

struct GestureCase
{
    const char* name;
    const char* parameterId;
    std::function<void (CompactAudioProcessorEditor&)> act;
    // Every case expects as many gesture ends as begins; 0 means the act must not reach the host
    // at all.
    int begins; // and as many ends
};

// Gives gtest the case's name to print in failure messages in place of the raw bytes.
void PrintTo (const GestureCase& c, std::ostream* os)
{
    *os << c.name;
}


class EditorGestureTable : public EditorGestures, public ::testing::WithParamInterface<GestureCase>
{
};

void typeInto (juce::TextEditor* editor, const juce::String& text)
{
    ASSERT_NE (editor, nullptr);
    nimbtest::type (*editor, text);
    nimbtest::pressKey (*editor, juce::KeyPress::returnKey);
    nimbtest::dispatchPendingMessages();
}

// Free-standing copy of the fixture's typing path, for the table's lambdas, which only receive the
// editor.
void typeStereoInto (CompactAudioProcessorEditor& e, const juce::String& text)
{
    auto& label = Access::stereoValueLabel (e);
    label.showEditor();
    typeInto (label.getCurrentTextEditor(), text);
}

// A point on the output slider's scale side, away from the track and the readout, where a
// double-click sets the default without a press ever reaching the drag.
juce::Point<float> outputSliderOffTrack (CompactAudioProcessorEditor& e)
{
    auto& slider = Access::outputSlider (e);
    // Four pixels right of the drag zone, but never closer than 2 pixels to the slider's right
    // edge.
    const auto x = juce::jmin ((float) slider.getWidth() - 2.0f, slider.getDragZoneRight() + 4.0f);
    // Chooses the end of the slider away from the thumb: with the thumb below the middle, 10
    // pixels from the top, otherwise 10 pixels from the bottom.
    const auto y = slider.getThumbY() > (float) slider.getHeight() * 0.5f ? 10.0f : (float) slider.getHeight() - 10.0f;
    return { x, y };
}

// Text that gives no number (".") or that gives the control's current value must start no gesture;
// "150" is clamped and still moves the parameter, so it starts one.
const GestureCase gestureCases[] {
    { "KnobDrag", ParameterIDs::nimbAmount,
      [] (auto& e)
      {
          auto& knob = Access::amountKnob (e);
          const auto centre = knob.getLocalBounds().getCentre().toFloat();
          nimbtest::drag (knob, centre, centre - juce::Point<float> (0.0f, 120.0f));
      },
      1 },
    { "KnobShiftClick", ParameterIDs::nimbAmount,
      [] (auto& e)
      {
          auto& knob = Access::amountKnob (e);
          nimbtest::click (knob, knob.getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::shiftModifier);
      },
      1 },
    { "StereoTypedPercent", ParameterIDs::microPitchMacro, [] (auto& e) { typeStereoInto (e, "35%"); }, 1 },
    { "StereoTypedAboveRange", ParameterIDs::microPitchMacro, [] (auto& e) { typeStereoInto (e, "150"); }, 1 },
    { "StereoTypedPointOnly", ParameterIDs::microPitchMacro, [] (auto& e) { typeStereoInto (e, "."); }, 0 },
    // The value the control already has (every case starts the Stereo slider at 20).
    { "StereoTypedSameValue", ParameterIDs::microPitchMacro, [] (auto& e) { typeStereoInto (e, "20"); }, 0 },
    { "StereoTypedDecimals", ParameterIDs::microPitchMacro, [] (auto& e) { typeStereoInto (e, "12.34"); }, 1 },
    { "OutputShiftClick", ParameterIDs::outputTrimDb,
      [] (auto& e)
      {
          auto& slider = Access::outputSlider (e);
          nimbtest::click (slider, { slider.getTrackCentreX(), slider.getThumbY() }, juce::ModifierKeys::shiftModifier);
      },
      1 },
    { "OutputDoubleClick", ParameterIDs::outputTrimDb,
      [] (auto& e) { nimbtest::doubleClick (Access::outputSlider (e), outputSliderOffTrack (e)); }, 1 },
    { "OutputTyped", ParameterIDs::outputTrimDb,
      [] (auto& e)
      {
          auto& slider = Access::outputSlider (e);
          slider.showValueEditor();
          auto* textEditor = slider.getValueEditor();
          ASSERT_NE (textEditor, nullptr);
          textEditor->selectAll();
          typeInto (textEditor, "-4");
      },
      1 },
};
} // namespace

TEST_P (EditorGestureTable, EveryChangeReachesTheHostInsideOneGesture)
{
    // Every control starts away from where the case moves it.
    setRaw (ParameterIDs::nimbAmount, 0.4f);
    setRaw (ParameterIDs::microPitchMacro, 20.0f);
    setRaw (ParameterIDs::outputTrimDb, 5.0f);
    nimbtest::dispatchPendingMessages();

    const auto& row = GetParam();
    GestureCounter counter (parameter (row.parameterId));
    row.act (*editor);

    EXPECT_EQ (counter.begins, row.begins);
    EXPECT_EQ (counter.ends, row.begins);
    EXPECT_EQ (counter.valuesOutsideGesture, 0);
    // Values reach the host when, and only when, the case expects a gesture.
    EXPECT_EQ (counter.values > 0, row.begins > 0);
    // A gesture left open on the knob would leave it marked as dragging.
    EXPECT_FALSE (Access::knobDragging (*editor));
}

// Each instance is named after its case, for example
// EditorGestureTable.EveryChangeReachesTheHostInsideOneGesture/KnobDrag.
INSTANTIATE_TEST_SUITE_P (Editor, EditorGestureTable, ::testing::ValuesIn (gestureCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (EditorGestures, TypedStereoValuesSetTheParameterAndShowWholePercent)
{
    struct Typed
    {
        const char* text;
        float value;
        const char* shown;
    };

    setRaw (ParameterIDs::microPitchMacro, 20.0f);
    // Each entry types onto the result of the one before: "." and "%" give no number and leave the
    // 100 that "150" was clamped to; "3.5.5" is read as 3.5. The label rounds to whole percent, so
    // 12.34 shows "12%" and 3.5 shows "4%".
    for (const auto& typed : { Typed { "35%", 35.0f, "35%" }, Typed { "150", 100.0f, "100%" },
                               Typed { ".", 100.0f, "100%" }, Typed { "%", 100.0f, "100%" },
                               Typed { "12.34", 12.34f, "12%" }, Typed { "3.5.5", 3.5f, "4%" } })
    {
        typeStereo (typed.text);
        EXPECT_NEAR (raw (ParameterIDs::microPitchMacro), typed.value, 1.0e-4f) << typed.text;
        EXPECT_EQ (Access::stereoValueLabel (*editor).getText(), typed.shown) << typed.text;
    }
}

TEST_F (EditorGestures, StereoEditorOpensOnOneDecimalAndLeftAloneChangesNothing)
{
    setRaw (ParameterIDs::microPitchMacro, 37.23f);
    nimbtest::dispatchPendingMessages();
    auto& label = Access::stereoValueLabel (*editor);
    EXPECT_EQ (label.getText(), "37%");

    GestureCounter counter (parameter (ParameterIDs::microPitchMacro));
    label.showEditor();
    auto* textEditor = label.getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    // The editor opens on one decimal, 37.23 as "37.2", with its four characters selected.
    EXPECT_EQ (textEditor->getText(), "37.2");
    EXPECT_EQ (textEditor->getHighlightedRegion(), juce::Range<int> (0, 4));

    // At most six characters, digits, point and percent only.
    nimbtest::type (*textEditor, "12a3.4%5");
    EXPECT_EQ (textEditor->getText(), "123.4%");
    // Puts back the text the editor opened with; hiding with false keeps the contents, yet "37.2"
    // must not overwrite 37.23 or start a gesture.
    textEditor->setText ("37.2", juce::dontSendNotification);

    label.hideEditor (false);
    nimbtest::dispatchPendingMessages();

    EXPECT_FLOAT_EQ (raw (ParameterIDs::microPitchMacro), 37.23f);
    EXPECT_EQ (counter.begins + counter.values + counter.ends, 0);
    EXPECT_EQ (label.getText(), "37%");
}

TEST_F (EditorGestures, KnobDragIsOneGestureWithSeveralValues)
{
    setRaw (ParameterIDs::nimbAmount, 0.2f);
    GestureCounter counter (parameter (ParameterIDs::nimbAmount));
    nimbtest::drag (Access::amountKnob (*editor), knobCentre(), knobCentre() - juce::Point<float> (0.0f, 120.0f));

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_GE (counter.values, 2);
    // The knob shows percent while the parameter holds 0..1, so a knob value of 20 matches a raw
    // value of 0.2.
    EXPECT_NEAR (raw (ParameterIDs::nimbAmount), (float) Access::amountKnob (*editor).getValue() * 0.01f, 1.0e-6f);
    EXPECT_GT (raw (ParameterIDs::nimbAmount), 0.2f);
}

TEST_F (EditorGestures, HostAutomationFromAnotherThreadMovesTheKnobAndWritesNothingBack)
{
    GestureCounter counter (parameter (ParameterIDs::nimbAmount));
    // The host's change comes from a thread other than the message thread; the knob must take it
    // up through the message loop.
    std::thread host ([this] { parameter (ParameterIDs::nimbAmount).setValueNotifyingHost (0.25f); });
    host.join();

    // 0.25 on the parameter is 25 on the knob; gives up after 2000 ms.
    ASSERT_TRUE (nimbtest::pumpUntil ([this] { return Access::amountKnob (*editor).getValue() == 25.0; }, 2000));
    // A further 50 ms so that any value the knob wrote back would have time to arrive.
    nimbtest::pumpFor (50);
    // The single value is the host's own; the knob's update starts no gesture and sends nothing.
    EXPECT_EQ (counter.values, 1);
    EXPECT_EQ (counter.begins, 0);
    EXPECT_FLOAT_EQ (raw (ParameterIDs::nimbAmount), 0.25f);
}

TEST (EditorOpening, StereoValueZeroShowsZeroPercent)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    auto& stereo = *processor.parameters.getParameter (ParameterIDs::microPitchMacro);
    stereo.setValueNotifyingHost (stereo.convertTo0to1 (0.0f));

    auto editor = makeEditor (processor);
    EXPECT_EQ (Access::stereoValueLabel (*editor).getText(), "0%");
    EXPECT_EQ (Access::stereoSlider (*editor).getValue(), 0.0);
}

// The host closes the window in the middle of a drag: nothing may crash and the host must see
// the gesture end.
TEST (EditorClosing, MidDragEndsEveryOpenGesture)
{
    // Each case names the parameter, the control that drives it and where in the control a drag
    // starts.
    struct DragCase
    {
        const char* id;
        std::function<juce::Component& (CompactAudioProcessorEditor&)> control;
        std::function<juce::Point<float> (CompactAudioProcessorEditor&)> start;
    };

    const DragCase cases[] {
        { ParameterIDs::nimbAmount, [] (auto& e) -> juce::Component& { return Access::amountKnob (e); },
          [] (auto& e) { return Access::amountKnob (e).getLocalBounds().getCentre().toFloat(); } },
        { ParameterIDs::outputTrimDb, [] (auto& e) -> juce::Component& { return Access::outputSlider (e); },
          [] (auto& e)
          {
              auto& s = Access::outputSlider (e);
              return juce::Point<float> (s.getTrackCentreX(), s.getThumbY());
          } },
        { ParameterIDs::microPitchMacro, [] (auto& e) -> juce::Component& { return Access::stereoSlider (e); },
          [] (auto& e) { return Access::stereoSlider (e).getLocalBounds().getCentre().toFloat(); } },
    };

    for (const auto& c : cases)
    {
        // A fresh config home, processor and editor for each case, so gestures left by one case
        // cannot reach the next.
        ScopedConfigHome config;
        AudioProcessor processor;
        GestureCounter counter (*processor.parameters.getParameter (c.id));
        auto editor = makeEditor (processor);

        auto& control = c.control (*editor);
        const auto from = c.start (*editor);
        const auto to = from + juce::Point<float> (15.0f, -40.0f);
        control.mouseDown (nimbtest::mouseEvent (control, from, from));
        // Moves 15 pixels right and 40 up from the press, far enough that at least one value
        // reaches the host before the editor is destroyed.
        control.mouseDrag (nimbtest::mouseEvent (control, to, from, {}, 1, true));
        ASSERT_EQ (counter.begins, 1) << c.id;
        ASSERT_GE (counter.values, 1) << c.id;

        editor.reset();
        EXPECT_EQ (counter.ends, counter.begins) << c.id;
    }
}
