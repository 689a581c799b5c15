#include "editor/CompactAudioProcessorEditor.h"

// The palette window has already written the palette in force; the editor takes it into its own
// copy and pushes it to every child. The palette window's own panel recolours itself.
void CompactAudioProcessorEditor::applyPalette()
{
    palette = currentPalette();
    backgroundCache = {};

    amountKnob.setPalette (palette);
    outputSlider.setPalette (palette);
    outputMeter.setPalette (palette);
    sparkle.setPalette (palette);
    applyLabelAndButtonColours();

    menu.resized();
    menu.repaint();
    menuButton.repaint();
    stereoSlider.repaint();

    if (stereoSymbolWindow != nullptr)
        stereoSymbolWindow->getPanel().applyPaletteColours();

    if (particleWindow != nullptr)
        particleWindow->getPanel().applyPaletteColours();

    repaint();
}

// The colours the constructor gives the two stereo labels and the update button, given again
// after a palette change so they look as if the editor had been built with the new palette.
void CompactAudioProcessorEditor::applyLabelAndButtonColours()
{
    stereoLabel.setColour (juce::Label::textColourId, palette.base600);
    stereoValueLabel.setColour (juce::Label::textColourId, palette.accentDarker);
    stereoValueLabel.setColour (juce::Label::textWhenEditingColourId, palette.accentDarker);
    stereoValueLabel.setColour (juce::Label::backgroundWhenEditingColourId, palette.base0);
    updateButton.setColour (juce::TextButton::buttonColourId, palette.base0);
    updateButton.setColour (juce::TextButton::textColourOffId, palette.brand);
}
