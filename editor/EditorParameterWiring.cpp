#include "editor/CompactAudioProcessorEditor.h"

#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

namespace
{
// The knob shows whole numbers 0..100 for the 0..1 amount.
constexpr double knobUnitsPerAmount = 100.0;
constexpr double amountPerKnobUnit = 0.01;

constexpr int stereoEditorMaxCharacters = 6;
constexpr const char* stereoEditorCharacters = "0123456789.%";
constexpr int stereoEditorDecimals = 1;

juce::String percentText (double value)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

juce::MouseEvent releaseEventFor (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, {}, now, 1, false);
}
} // namespace

void CompactAudioProcessorEditor::createAttachments()
{
    auto& amountParameter = *processorRef.parameters.getParameter (ParameterIDs::nimbAmount);

    // Automation may arrive on any thread; the attachment defers it to the message thread.
    // The knob is set without notification, so nothing is written back.
    amountAttachment = std::make_unique<juce::ParameterAttachment> (
        amountParameter,
        [this] (float value) { amountKnob.setValue (knobUnitsPerAmount * (double) value, juce::dontSendNotification); },
        nullptr);

    amountKnob.onDragStart = [this]
    {
        knobDragging = true;
        amountAttachment->beginGesture();
    };
    amountKnob.onValueChange = [this]
    {
        const auto value = (float) (amountKnob.getValue() * amountPerKnobUnit);

        // Outside a drag (shift-click, a typed value) each change is a gesture of its own.
        if (knobDragging)
            amountAttachment->setValueAsPartOfGesture (value);
        else
            amountAttachment->setValueAsCompleteGesture (value);
    };
    amountKnob.onDragEnd = [this]
    {
        amountAttachment->endGesture();
        knobDragging = false;
    };
    amountAttachment->sendInitialUpdate();

    stereoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.parameters, ParameterIDs::microPitchMacro, stereoSlider);
    outputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.parameters, ParameterIDs::outputTrimDb, outputSlider);

    // The attachment's first update sends no change when the value is the slider's own
    // starting value (0), so the label would stay empty.
    updateStereoValueLabel();
}

void CompactAudioProcessorEditor::updateStereoValueLabel()
{
    if (! stereoValueLabel.isBeingEdited())
        stereoValueLabel.setText (percentText (stereoSlider.getValue()), juce::dontSendNotification);
}

void CompactAudioProcessorEditor::prepareStereoValueEditor()
{
    if (auto* editor = stereoValueLabel.getCurrentTextEditor())
    {
        editor->setInputRestrictions (stereoEditorMaxCharacters, stereoEditorCharacters);
        stereoEditorOpeningText = juce::String (stereoSlider.getValue(), stereoEditorDecimals);
        editor->setText (stereoEditorOpeningText, juce::dontSendNotification);
        editor->selectAll();
    }
}

void CompactAudioProcessorEditor::applyTypedStereoValue()
{
    const auto typed = stereoValueLabel.getText().trim();

    // An editor opened and left as it was commits nothing: its one-decimal text would
    // otherwise round the value and send the host a gesture nobody made.
    const auto untouched = typed == stereoEditorOpeningText.trim();
    stereoEditorOpeningText = {};

    if (! untouched && typed.containsAnyOf ("0123456789"))
    {
        // The slider snaps what it is given as its parameter does; a value that lands where the
        // slider already is changes nothing, and the host hears nothing of it (as with the
        // framework's own typed entry).
        const auto& range = processorRef.parameters.getParameter (ParameterIDs::microPitchMacro)->getNormalisableRange();
        const auto target = (double) range.snapToLegalValue ((float) typed.getDoubleValue());

        if (target != stereoSlider.getValue())
        {
            // Only a drag opens a gesture on a slider; a typed value is one complete gesture.
            const juce::Slider::ScopedDragNotification gesture (stereoSlider);
            stereoSlider.setValue (target, juce::sendNotificationSync);
        }
    }

    stereoValueLabel.setText (percentText (stereoSlider.getValue()), juce::dontSendNotification);
}

void CompactAudioProcessorEditor::endOpenGestures()
{
    if (knobDragging)
    {
        amountAttachment->endGesture();
        knobDragging = false;
    }

    // The knob's drag state ends again as the knob is destroyed: by then nothing may answer.
    amountKnob.onDragStart = nullptr;
    amountKnob.onValueChange = nullptr;
    amountKnob.onDragEnd = nullptr;

    // A slider ends its drag (and its attachment's gesture) on release.
    for (auto* slider : { static_cast<juce::Slider*> (&outputSlider), &stereoSlider })
        if (slider->getThumbBeingDragged() >= 0)
            slider->juce::Slider::mouseUp (releaseEventFor (*slider));
}
