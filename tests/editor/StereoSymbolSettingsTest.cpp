/*
 * Tests the stereo-symbol settings panel and its window, building each panel over a fresh settings
 * object whose callback counts the changes. They check the layout, what each of the three sliders
 * shows and writes, clamping of typed values, the reset and copy buttons, and the palette colours.
 * The window test checks that closing it hides it and keeps the same panel and values. The
 * clipboard and window tests are skipped when no X display is set.
 */
#include "editor/settings/StereoSymbolSettingsWindow.h"

#include "support/Controls.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

class StereoSymbolPanelTest : public ::testing::Test
{
protected:
    StereoSymbolSettings settings;
    int changes = 0;
    // The panel is built after settings and changes because members are initialised in declaration
    // order and the panel is given both.
    StereoSymbolSettingsPanel panel { &settings, [this] { ++changes; } };
};

TEST_F (StereoSymbolPanelTest, LaysOutThreeRowsAndTwoButtons)
{
    // Worked layout for 440 by 210 with a 16-pixel margin: rows are 47 high at y 16, 63 and 110,
    // and each is split into a 132-wide label (16 to 148) and a 276-wide slider (148 to 424). The
    // buttons start at 162, five pixels below the last row (16 + 3 × 47 = 157), and are 32 high,
    // ending 16 pixels above the bottom.
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 440, 210));

    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ (panel.getLabel (row).getBounds(), juce::Rectangle<int> (16, 16 + 47 * row, 132, 47)) << row;
        EXPECT_EQ (panel.getSlider (row).getBounds(), juce::Rectangle<int> (148, 16 + 47 * row, 276, 47)) << row;
    }

    // Reset spans 16 to 212 and copy spans 222 to 424, leaving a 10-pixel gap between them.
    EXPECT_EQ (panel.getResetButton().getBounds(), juce::Rectangle<int> (16, 162, 196, 32));
    EXPECT_EQ (panel.getCopyButton().getBounds(), juce::Rectangle<int> (222, 162, 202, 32));

    // Narrower than the label column and shorter than the rows: every take is clamped.
    panel.setSize (100, 60);
    // At 100 by 60 the inner area is 68 by 28, so the label takes all 68 pixels of width and the
    // slider gets none. Row 0 takes all 28 pixels of height, which leaves nothing for row 1.
    EXPECT_EQ (panel.getLabel (0).getBounds(), juce::Rectangle<int> (16, 16, 68, 28));
    EXPECT_EQ (panel.getSlider (0).getWidth(), 0);
    EXPECT_EQ (panel.getLabel (1).getHeight(), 0);
    EXPECT_EQ (panel.getCopyButton().getWidth(), 0);
}

TEST_F (StereoSymbolPanelTest, SlidersShowAndWriteTheirFields)
{
    // Field holds a pointer to a member, so one loop can check each row against its own settings
    // field.
    struct Row { const char* label; float StereoSymbolSettings::* field; double minimum, maximum, step, shown; };
    const Row rows[] = {
        { "Gap to slider", &StereoSymbolSettings::sliderGap,   0.0, 100.0, 1.0, 12.0 },
        { "Pair spacing",  &StereoSymbolSettings::pairSpacing, 0.0, 22.0,  0.5, 13.0 },
        { "Boldness",      &StereoSymbolSettings::strokeWidth, 0.5, 6.0,   0.1, 3.0 },
    };

    for (int i = 0; i < 3; ++i)
    {
        const auto& row = rows[i];
        auto& slider = panel.getSlider (i);
        EXPECT_EQ (panel.getLabel (i).getText(), row.label);
        EXPECT_EQ (slider.getRange(), juce::Range<double> (row.minimum, row.maximum)) << row.label;
        EXPECT_EQ (slider.getInterval(), row.step) << row.label;
        // The shown column holds the values the settings start with, 12, 13 and 3, which the reset
        // test also expects.
        EXPECT_EQ (slider.getValue(), row.shown) << row.label;

        // Dragged to the far left: the minimum reaches the field and the editor repaints.
        const auto before = changes;
        // The drag starts at the centre of the slider with its rightmost 52 pixels trimmed off,
        // and it ends at x 0.
        const auto track = slider.getLocalBounds().withTrimmedRight (52).toFloat();
        nimbtest::drag (slider, track.getCentre(), { 0.0f, track.getCentreY() });
        EXPECT_EQ (settings.*(row.field), (float) row.minimum) << row.label;
        EXPECT_GT (changes, before) << row.label;
    }
}

TEST_F (StereoSymbolPanelTest, ATypedValueIsLimitedToTheRange)
{
    auto& slider = panel.getSlider (1);
    juce::Label* textBox = nullptr;

    // The slider's editable text box is found as its Label child. If it has more than one, the
    // last one wins.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            textBox = label;

    ASSERT_NE (textBox, nullptr);
    textBox->showEditor();
    auto* editor = textBox->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    editor->selectAll();
    nimbtest::type (*editor, "40");
    nimbtest::pressKey (*editor, juce::KeyPress::returnKey);

    // Typing 40 into the pair-spacing row, whose range ends at 22, stores 22 and fires the
    // callback exactly once.
    EXPECT_EQ (settings.pairSpacing, 22.0f);
    EXPECT_EQ (changes, 1);
}

TEST_F (StereoSymbolPanelTest, ResetCallsBackOnceAndNoSliderHandler)
{
    panel.getSlider (0).setValue (40.0, juce::sendNotificationSync);
    panel.getSlider (2).setValue (0.5, juce::sendNotificationSync);
    ASSERT_EQ (settings.sliderGap, 40.0f);
    // The count is cleared after the setup changes, so the check below counts only what the reset
    // does.
    changes = 0;

    panel.getResetButton().triggerClick();
    nimbtest::dispatchPendingMessages();

    // A single callback shows that the reset does not also fire the panel's callback once for each
    // slider it moves back.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (settings.sliderGap, 12.0f);
    EXPECT_EQ (settings.pairSpacing, 13.0f);
    EXPECT_EQ (settings.strokeWidth, 3.0f);
    EXPECT_EQ (panel.getSlider (0).getValue(), 12.0);
    EXPECT_EQ (panel.getSlider (2).getValue(), 3.0);

    // Without a callback the reset still works.
    StereoSymbolSettings alone { 1.0f, 2.0f, 1.0f };
    StereoSymbolSettingsPanel silent (&alone, {});
    silent.getResetButton().triggerClick();
    nimbtest::dispatchPendingMessages();
    EXPECT_EQ (alone.sliderGap, 12.0f);
}

TEST_F (StereoSymbolPanelTest, CopiesTheThreeValuesAsJson)
{
    // The exact text uses CRLF line endings, two-space indents and one decimal place.
    EXPECT_EQ (panel.stereoSymbolsToJson(),
               "{\r\n  \"Slider gap\": 12.0,\r\n  \"Pair spacing\": 13.0,\r\n  \"Stroke width\": 3.0\r\n}");

    panel.getSlider (2).setValue (1.7, juce::sendNotificationSync);
    auto parsed = juce::JSON::parse (panel.stereoSymbolsToJson());
    // The parsed double is narrowed to float because the field is a float and 1.7 has no exact
    // float value.
    EXPECT_EQ ((float) (double) parsed["Stroke width"], 1.7f);

    if (! hasDisplay())
        GTEST_SKIP() << "The clipboard needs an X display; run under xvfb-run.";

    // Filling the clipboard with other text first means the check below can pass only if the
    // button really copied.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    panel.getCopyButton().triggerClick();
    nimbtest::dispatchPendingMessages();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), panel.stereoSymbolsToJson());
    EXPECT_EQ (panel.getCopyButton().getButtonText(), "Copy settings");
}

TEST_F (StereoSymbolPanelTest, FollowsThePalette)
{
    // currentPalette is shared by the whole program, so it is saved here and restored at the end
    // of the test.
    const auto saved = currentPalette();
    currentPalette().base0 = juce::Colour (0xFF203040);
    currentPalette().brandDarker = juce::Colour (0xFF506070);
    currentPalette().brand = juce::Colour (0xFF8090A0);
    panel.applyPaletteColours();

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    // The corner pixels at 1,1 and 438,208 show the panel fills its bounds with base0.
    EXPECT_TRUE (nimbtest::pixelIs (image, 1, 1, juce::Colour (0xFF203040), 0));
    EXPECT_TRUE (nimbtest::pixelIs (image, 438, 208, juce::Colour (0xFF203040), 0));
    EXPECT_EQ (panel.getLabel (2).findColour (juce::Label::textColourId), juce::Colour (0xFF506070));
    EXPECT_EQ (panel.getSlider (0).findColour (juce::Slider::thumbColourId), juce::Colour (0xFF8090A0))
        << "the sliders take their colours from the panel's look-and-feel";

    currentPalette() = saved;
}

TEST (StereoSymbolSettingsWindow, ClosingOnlyHidesTheWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "Desktop windows need an X display; run under xvfb-run.";

    StereoSymbolSettings settings;
    StereoSymbolSettingsWindow window (&settings, {});

    EXPECT_EQ (window.getName(), "Nimb stereo symbols");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 440);

    window.setVisible (true);
    auto& panel = window.getPanel();
    panel.getSlider (1).setValue (0.0, juce::sendNotificationSync);

    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (settings.pairSpacing, 0.0f);

    window.setVisible (true);
    // The panel is the same object and still holds 0, so closing only hid the window and kept its
    // content.
    EXPECT_EQ (&window.getPanel(), &panel);
    EXPECT_EQ (panel.getSlider (1).getValue(), 0.0);
}
} // namespace
