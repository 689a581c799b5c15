#include "editor/CompactAudioProcessorEditor.h"

void CompactAudioProcessorEditor::resized()
{
}

void CompactAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (palette.base0);
}

void CompactAudioProcessorEditor::buildBackgroundCache()
{
}

void CompactAudioProcessorEditor::storeWindowSize()
{
}

void CompactAudioProcessorEditor::UpdateButton::paintButton (juce::Graphics&, bool, bool)
{
}

CompactAudioProcessorEditor::HostBypassOverlay::HostBypassOverlay()
{
    setInterceptsMouseClicks (false, false);
}

void CompactAudioProcessorEditor::HostBypassOverlay::paint (juce::Graphics&)
{
}

void CompactAudioProcessorEditor::MenuButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&,
                                                                               const juce::Colour&, bool, bool)
{
}

void CompactAudioProcessorEditor::MenuButtonLookAndFeel::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool)
{
}

void CompactAudioProcessorEditor::InvisibleCorner::drawCornerResizer (juce::Graphics&, int, int, bool, bool)
{
}

void CompactAudioProcessorEditor::StereoLookAndFeel::drawLinearSlider (juce::Graphics&, int, int, int, int, float, float,
                                                                       float, juce::Slider::SliderStyle, juce::Slider&)
{
}
