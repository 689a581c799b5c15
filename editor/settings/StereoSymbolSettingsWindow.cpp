/*
 * Edits a StereoSymbolSettings record that the owner keeps, changing it in place through a pointer
 * with three sliders. Each row is bound to its float by pointer-to-member. Every slider move or
 * reset writes into the record and then calls the optional onChange callback so the owner can
 * repaint. refreshSliders copies the record back into the sliders without notification. Copy puts
 * the three values on the clipboard as a flat JSON object.
 */
#include "editor/settings/StereoSymbolSettingsWindow.h"

#include <iterator>

namespace
{
struct RowSpec
{
    const char* label;
    float StereoSymbolSettings::* field;
    double minimum;
    double maximum;
    double step;
    // The key used when copying, which differs from the visible label (Boldness is copied as
    // "Stroke width").
    const char* copiedKey;
};

const RowSpec rowSpecs[StereoSymbolSettingsPanel::numRows] = {
    { "Gap to slider", &StereoSymbolSettings::sliderGap,   0.0, 100.0, 1.0, "Slider gap" },
    { "Pair spacing",  &StereoSymbolSettings::pairSpacing, 0.0, 22.0,  0.5, "Pair spacing" },
    { "Boldness",      &StereoSymbolSettings::strokeWidth, 0.5, 6.0,   0.1, "Stroke width" },
};

// Layout, in pixels.
constexpr int margin = 16;
constexpr int labelWidth = 132;
constexpr int rowHeight = 47;
constexpr int buttonGap = 5;
constexpr int resetWidth = 196;
constexpr int buttonSpacing = 10;
} // namespace

StereoSymbolSettingsPanel::StereoSymbolSettingsPanel (StereoSymbolSettings* settingsToEdit, std::function<void()> onChange)
    : settings (settingsToEdit), onSettingsChanged (std::move (onChange))
{
    // The panel dereferences this pointer in every callback; the check only exists in debug
    // builds.
    jassert (settings != nullptr);

    for (size_t i = 0; i < std::size (rowSpecs); ++i)
    {
        const auto& spec = rowSpecs[i];
        labels[i].setText (spec.label, juce::dontSendNotification);
        addAndMakeVisible (labels[i]);

        auto& slider = sliders[i];
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 24);
        slider.setRange (spec.minimum, spec.maximum, spec.step);
        slider.onValueChange = [this, &slider, field = spec.field]
        {
            settings->*field = (float) slider.getValue();

            // The callback is optional: with none set, the record still changes but nothing is
            // told.
            if (onSettingsChanged)
                onSettingsChanged();
        };
        addAndMakeVisible (slider);
    }

    resetButton.onClick = [this]
    {
        *settings = StereoSymbolSettings {};
        refreshSliders();

        if (onSettingsChanged)
            onSettingsChanged();
    };

    copyButton.onClick = [this] { copyStereoSymbolSettings(); };

    addAndMakeVisible (resetButton);
    addAndMakeVisible (copyButton);

    // The sliders are built without values, so they are loaded from the record before the panel is
    // shown.
    refreshSliders();
    applyPaletteColours();
    setSize (nominalWidth, nominalHeight);
}

StereoSymbolSettingsPanel::~StereoSymbolSettingsPanel()
{
    setLookAndFeel (nullptr);
}

void StereoSymbolSettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    // If the panel is narrower than 132 pixels inside the margin, the labels take the whole width
    // and the sliders get none.
    const auto lw = juce::jmin (area.getWidth(), labelWidth);

    for (size_t i = 0; i < std::size (rowSpecs); ++i)
    {
        auto row = area.removeFromTop (rowHeight);
        labels[i].setBounds (row.removeFromLeft (lw));
        sliders[i].setBounds (row);
    }

    area.removeFromTop (buttonGap);
    resetButton.setBounds (area.removeFromLeft (resetWidth));
    area.removeFromLeft (buttonSpacing);
    // The copy button takes what is left of the button row after the 196-pixel reset button and
    // the 10-pixel gap.
    copyButton.setBounds (area);
}

void StereoSymbolSettingsPanel::refreshSliders()
{
    for (size_t i = 0; i < std::size (rowSpecs); ++i)
        sliders[i].setValue (settings->*(rowSpecs[i].field), juce::dontSendNotification);
}

void StereoSymbolSettingsPanel::applyPaletteColours()
{
    applyLookAndFeelColours();

    for (auto& label : labels)
        label.setColour (juce::Label::textColourId, currentPalette().brandDarker);

    repaint();
}

juce::String StereoSymbolSettingsPanel::stereoSymbolsToJson() const
{
    auto* values = new juce::DynamicObject();
    const juce::var document (values);

    for (const auto& spec : rowSpecs)
        values->setProperty (spec.copiedKey, (double) (settings->*(spec.field)));

    return juce::JSON::toString (document);
}

void StereoSymbolSettingsPanel::copyStereoSymbolSettings()
{
    juce::SystemClipboard::copyTextToClipboard (stereoSymbolsToJson());
}

// Unlike the particle window, this one is left hidden until its owner shows it.
StereoSymbolSettingsWindow::StereoSymbolSettingsWindow (StereoSymbolSettings* settings, std::function<void()> onSettingsChanged)
    : qvui::SettingsWindow ("Nimb stereo symbols",
                            std::make_unique<StereoSymbolSettingsPanel> (settings, std::move (onSettingsChanged)))
{
}

StereoSymbolSettingsPanel& StereoSymbolSettingsWindow::getPanel()
{
    // The cast holds because the constructor passed a StereoSymbolSettingsPanel as the owned
    // content.
    return *static_cast<StereoSymbolSettingsPanel*> (getContentComponent());
}
