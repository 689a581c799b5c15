#include "editor/CompactAudioProcessorEditor.h"

void CompactAudioProcessorEditor::newOpenGLContextCreated()
{
}

void CompactAudioProcessorEditor::renderOpenGL()
{
}

void CompactAudioProcessorEditor::openGLContextClosing()
{
}

juce::String CompactAudioProcessorEditor::glString (GLenum)
{
    return {};
}

bool CompactAudioProcessorEditor::describesSoftwareRenderer (const juce::String&)
{
    return false;
}

void CompactAudioProcessorEditor::disableOpenGL (juce::Component::SafePointer<CompactAudioProcessorEditor>)
{
}
