#include "editor/CompactAudioProcessorEditor.h"

void CompactAudioProcessorEditor::handleVBlank (double)
{
}
