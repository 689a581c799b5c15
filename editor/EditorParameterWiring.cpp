#include "editor/CompactAudioProcessorEditor.h"

#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

void CompactAudioProcessorEditor::createAttachments()
{
}

void CompactAudioProcessorEditor::updateStereoValueLabel()
{
}

void CompactAudioProcessorEditor::prepareStereoValueEditor()
{
}

void CompactAudioProcessorEditor::applyTypedStereoValue()
{
}

void CompactAudioProcessorEditor::endOpenGestures()
{
}
