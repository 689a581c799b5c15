#pragma once

#include "editor/settings/SettingsWindow.h"
#include "editor/settings/StereoSymbolSettings.h"

#include <array>
#include <functional>

// Tunes the editor's stereo symbols in place: gap to the slider, spacing of the ring pair and
// line thickness, with a reset to the defaults and a copy of the three values as JSON.
class StereoSymbolSettingsPanel : public qvui::SettingsPanel
{
public:
    static constexpr int nominalWidth = 440;
    static constexpr int nominalHeight = 210;
    static constexpr int numRows = 3;

    // `settings` must outlive the panel; `onSettingsChanged` runs after every change.
    StereoSymbolSettingsPanel (StereoSymbolSettings* settings, std::function<void()> onSettingsChanged);
    ~StereoSymbolSettingsPanel() override;

    void resized() override;

    // Sets each slider to its field's value without notification.
    void refreshSliders();
    // Recolours the panel from currentPalette.
    void applyPaletteColours();
    // The three values as JSON on the system clipboard.
    void copyStereoSymbolSettings();

    // The three values as the JSON text that copyStereoSymbolSettings puts on the clipboard.
    juce::String stereoSymbolsToJson() const;

    juce::Label& getLabel (int row) noexcept   { return labels[(size_t) row]; }
    juce::Slider& getSlider (int row) noexcept { return sliders[(size_t) row]; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getCopyButton() noexcept  { return copyButton; }

private:
    StereoSymbolSettings* const settings;
    std::function<void()> onSettingsChanged;
    std::array<juce::Label, numRows> labels;
    std::array<juce::Slider, numRows> sliders;
    juce::TextButton resetButton { "Reset defaults" };
    juce::TextButton copyButton { "Copy settings" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoSymbolSettingsPanel)
};

// The stereo symbols' desktop window; closing it only hides it.
class StereoSymbolSettingsWindow : public qvui::SettingsWindow
{
public:
    StereoSymbolSettingsWindow (StereoSymbolSettings* settings, std::function<void()> onSettingsChanged);

    StereoSymbolSettingsPanel& getPanel();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoSymbolSettingsWindow)
};
