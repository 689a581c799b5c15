#include "editor/CompactAudioProcessorEditor.h"

void CompactAudioProcessorEditor::setMenuVisible (bool)
{
}

void CompactAudioProcessorEditor::positionMenu()
{
}

void CompactAudioProcessorEditor::handleMenuAction (DropdownMenuComponent::Action)
{
}

void CompactAudioProcessorEditor::showUpdateAvailable (const juce::String&)
{
}

void CompactAudioProcessorEditor::startUpdateCheck()
{
}

void CompactAudioProcessorEditor::openDownloadPage()
{
}

void CompactAudioProcessorEditor::handleWetOnlyChanged (bool)
{
}

void CompactAudioProcessorEditor::handleParticleEffectsChanged (bool)
{
}
