/*
 * Tests the three settings windows the editor opens from menu actions, and how a palette change
 * reaches both the editor and those windows. The fixture saves the process-wide palette and its
 * settings before building a shown editor, and restores both after destroying it. That lets each
 * test change the palette freely. Without a DISPLAY variable every test is skipped. Windows are
 * reached through the test access class, directly or through windowFor. Palette changes are made
 * by writing the shared settings, applying them, and then calling the editor's applyPalette.
 */
#include "support/EditorWindow.h"

#include "editor/settings/PaletteDerivation.h"
#include "support/Controls.h"

#include <cstdlib>

using nimbtest::ScopedConfigHome;
using nimbtest::ShownEditor;
using Access = EditorTestAccess;
using Action = DropdownMenuComponent::Action;

namespace
{
// The palette in force and its settings are process-wide: every test leaves them as it found them.
class EditorSettingsWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before anything is built, since the editor needs a desktop window.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "Settings windows are desktop windows; run under xvfb-run.";

        // Saved before the editor exists, so TearDown puts back the state from before the test.
        savedPalette = currentPalette();
        savedSettings = sharedPaletteSettings();
        editor.emplace (processor);
    }

    void TearDown() override
    {
        // The editor is destroyed first, before the palette it was built with is restored.
        editor.reset();
        currentPalette() = savedPalette;
        sharedPaletteSettings() = savedSettings;
    }

    // Writes a palette with a new brand colour into the palette in force, as the palette
    // window does before it calls back.
    static void setBrandInForce (juce::Colour brand)
    {
        // Copies the shared settings, changes only the brand, then stores and applies them.
        // currentPalette holds the new brand, but the editor shows the old colours until
        // applyPalette is called.
        auto settings = sharedPaletteSettings();
        settings.brand = brand;
        sharedPaletteSettings() = settings;
        applyPaletteSettings (settings);
    }

    // Members are built in this order and destroyed in reverse; the editor, built later in SetUp,
    // is destroyed first in TearDown.
    nimbtest::ScopedXErrorHandler xErrors;
    ScopedConfigHome configHome;
    AudioProcessor processor;
    // Optional so the editor can be built after the display check in SetUp and destroyed before
    // the palette restore in TearDown.
    std::optional<ShownEditor> editor;
    Palette savedPalette;
    PaletteSettings savedSettings;
};

// Returns null for any action other than the three window actions, and also before a window action
// has first been handled.
juce::DocumentWindow* windowFor (CompactAudioProcessorEditor& e, Action action)
{
    switch (action)
    {
        case DropdownMenuComponent::openParticleSettings:     return Access::particleWindow (e);
        case DropdownMenuComponent::openPaletteSettings:      return Access::paletteWindow (e);
        case DropdownMenuComponent::openStereoSymbolSettings: return Access::stereoSymbolWindow (e);
        default:                                              return nullptr;
    }
}

struct WindowCase
{
    Action action;
    const char* title;
};

constexpr WindowCase windowCases[] = {
    { DropdownMenuComponent::openParticleSettings, "Nimb particle settings" },
    { DropdownMenuComponent::openPaletteSettings, "Nimb palette settings" },
    { DropdownMenuComponent::openStereoSymbolSettings, "Nimb stereo symbols" },
};
} // namespace

TEST_F (EditorSettingsWindows, EachActionMakesOneDesktopWindowAndShowsItAgain)
{
    auto& e = **editor;

    for (const auto& c : windowCases)
    {
        SCOPED_TRACE (c.title);
        // Windows are made only on their first request.
        EXPECT_EQ (windowFor (e, c.action), nullptr) << "made before its first request";

        e.handleMenuAction (c.action);
        auto* first = windowFor (e, c.action);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->getName(), c.title);
        EXPECT_TRUE (first->isVisible());
        EXPECT_TRUE (first->isOnDesktop());
        EXPECT_EQ (first->getParentComponent(), nullptr) << "a child of the editor would follow it";

        // Closing only hides the window; the pointer stays valid, which the next request relies
        // on.
        first->closeButtonPressed();
        EXPECT_FALSE (first->isVisible()) << "the close button hides";

        e.handleMenuAction (c.action);
        // The same window object must be shown again, not a new one.
        EXPECT_EQ (windowFor (e, c.action), first) << "a second request makes a new window";
        EXPECT_TRUE (first->isVisible());
    }
}

TEST_F (EditorSettingsWindows, AReopenedWindowKeepsItsStateAndEditsTheEditor)
{
    auto& e = **editor;
    e.handleMenuAction (DropdownMenuComponent::openStereoSymbolSettings);
    auto* window = Access::stereoSymbolWindow (e);
    ASSERT_NE (window, nullptr);

    // sendNotificationSync runs the slider's callback at once, so the editor's record holds 20
    // before the next line reads it.
    window->getPanel().getSlider (0).setValue (20.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (Access::stereoSymbols (e).sliderGap, 20.0f) << "the panel edits the editor's own record";

    window->closeButtonPressed();
    e.handleMenuAction (DropdownMenuComponent::openStereoSymbolSettings);
    // After hiding and reshowing, the slider still reads 20 because the same panel is kept.
    EXPECT_DOUBLE_EQ (window->getPanel().getSlider (0).getValue(), 20.0);
    EXPECT_FLOAT_EQ (Access::stereoSymbols (e).sliderGap, 20.0f);
}

TEST_F (EditorSettingsWindows, ApplyPaletteRecoloursTheEditorAndRebuildsItsBackground)
{
    auto& e = **editor;
    // Two windows are opened so their panels can be checked for the new colours.
    e.handleMenuAction (DropdownMenuComponent::openParticleSettings);
    e.handleMenuAction (DropdownMenuComponent::openStereoSymbolSettings);

    // A paint fills the background cache with the old colours.
    (void) e.createComponentSnapshot (e.getLocalBounds());
    // A copy, because the cache itself is invalidated and rebuilt below; the copy keeps the old
    // pixels for comparison.
    const auto oldBackground = Access::backgroundCache (e).createCopy();
    ASSERT_TRUE (oldBackground.isValid());

    // The knob's number editor is open with typed text when the palette changes.
    auto& knob = Access::amountKnob (e);
    // A double-click opens the knob's value editor; the typed 42 must survive the palette change.
    nimbtest::doubleClick (knob, knob.getLocalBounds().getCentre().toFloat());
    auto* typing = knob.getValueEditor();
    ASSERT_NE (typing, nullptr);
    nimbtest::type (*typing, "42");

    auto& particlePanel = Access::particleWindow (e)->getPanel();
    auto& stereoPanel = Access::stereoSymbolWindow (e)->getPanel();
    // Recorded so the next assertion can show that the new brand also changed this derived colour.
    const auto oldBrandDarker = currentPalette().brandDarker;

    const auto blue = juce::Colour (0xFF0000FFu);
    setBrandInForce (blue);
    ASSERT_NE (currentPalette().brandDarker, oldBrandDarker);
    e.applyPalette();

    EXPECT_EQ (Access::palette (e).brand, currentPalette().brand);
    EXPECT_EQ (Access::palette (e).base0, currentPalette().base0);
    // An invalid cache forces the next paint to rebuild the background in the new colours.
    EXPECT_FALSE (Access::backgroundCache (e).isValid()) << "the old background would be drawn again";

    // The same value editor object is recoloured, not rebuilt.
    ASSERT_EQ (knob.getValueEditor(), typing) << "the open number editor closed";
    EXPECT_EQ (typing->getText(), "42");
    EXPECT_EQ (typing->findColour (juce::TextEditor::textColourId), currentPalette().brand);

    const auto& p = currentPalette();
    EXPECT_EQ (Access::stereoLabel (e).findColour (juce::Label::textColourId), p.base600);
    EXPECT_EQ (Access::stereoValueLabel (e).findColour (juce::Label::textColourId), p.accentDarker);
    EXPECT_EQ (Access::stereoValueLabel (e).findColour (juce::Label::backgroundWhenEditingColourId), p.base0);
    EXPECT_EQ (Access::updateButton (e).findColour (juce::TextButton::textColourOffId), p.brand);

    // The open settings panels follow too.
    EXPECT_EQ (particlePanel.getCopyButton().findColour (juce::TextButton::textColourOffId), p.brandDarker);
    EXPECT_EQ (particlePanel.getRows()[0]->label.findColour (juce::Label::textColourId), p.brandDarker);
    EXPECT_EQ (stereoPanel.getLabel (0).findColour (juce::Label::textColourId), p.brandDarker);
    EXPECT_EQ (stereoPanel.getSlider (0).findColour (juce::Slider::thumbColourId), p.brand)
        << "the panel's look-and-feel kept the old palette";

    (void) e.createComponentSnapshot (e.getLocalBounds());
    // The snapshot above painted again and so rebuilt the cache with the new palette.
    const auto& newBackground = Access::backgroundCache (e);
    ASSERT_TRUE (newBackground.isValid());
    const auto centre = newBackground.getBounds().getCentre();
    // Compares the centre pixel of the old and new backgrounds.
    EXPECT_NE (newBackground.getPixelAt (centre.x, centre.y), oldBackground.getPixelAt (centre.x, centre.y))
        << "the background kept the old colours";

    // Escape closes the open value editor before the fixture tears down.
    nimbtest::pressKey (*typing, juce::KeyPress::escapeKey);
}

TEST_F (EditorSettingsWindows, ApplyPaletteBeforeAnyWindowWasOpened)
{
    auto& e = **editor;
    // No window has been opened yet, so applyPalette has no panels to recolour and must not create
    // any windows.
    setBrandInForce (juce::Colour (0xFFFF0000u));
    e.applyPalette();

    EXPECT_EQ (Access::palette (e).brand, currentPalette().brand);
    EXPECT_EQ (Access::particleWindow (e), nullptr);
    EXPECT_EQ (Access::stereoSymbolWindow (e), nullptr);
}

TEST_F (EditorSettingsWindows, ThePaletteWindowRecoloursItsEditor)
{
    auto& e = **editor;
    e.handleMenuAction (DropdownMenuComponent::openPaletteSettings);
    auto* window = Access::paletteWindow (e);
    ASSERT_NE (window, nullptr);

    // Reset puts the default palette in force and calls back; start from a different one.
    setBrandInForce (juce::Colour (0xFF12840Eu));
    // Puts a non-default brand into the editor, so the reset has a visible effect.
    e.applyPalette();
    ASSERT_NE (Access::palette (e).brand, savedPalette.brand);

    // The click's effects may arrive through posted messages, so pending messages are dispatched
    // before the checks.
    window->getPanel().getResetButton().triggerClick();
    nimbtest::dispatchPendingMessages();
    EXPECT_EQ (Access::palette (e).brand, currentPalette().brand);
    // Palette() is the default-constructed palette, so the editor must now hold its brand.
    EXPECT_EQ (Access::palette (e).brand, Palette().brand);
}

TEST_F (EditorSettingsWindows, TheEditorGoesWithAllThreeWindowsOpen)
{
    auto& e = **editor;
    // These pointers turn null when their component is deleted, which shows whether each window
    // went with the editor.
    juce::Component::SafePointer<juce::Component> windows[3];

    for (size_t i = 0; i < std::size (windowCases); ++i)
    {
        e.handleMenuAction (windowCases[i].action);
        windows[i] = windowFor (e, windowCases[i].action);
    }

    // Destroys the editor while all three windows are still showing.
    editor.reset();

    for (auto& window : windows)
        EXPECT_EQ (window.getComponent(), nullptr) << "a settings window outlived its editor";
}
