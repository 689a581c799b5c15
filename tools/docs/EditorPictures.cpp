#include "Pictures.h"

#include "editor/CompactAudioProcessorEditor.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedSettingsFolder.h"

#include <functional>

// The whole window with the default palette: at its default size and at the design size, and at
// the default size with the drop-down menu open and with the update notice.
namespace
{
juce::Image renderEditor (int width, int height, const std::function<void (CompactAudioProcessorEditor&)>& prepare = {})
{
    const nimbtest::ScopedSettingsFolder settings;
    AudioProcessor processor;

    // No update check and no browser from a docs run.
    CompactAudioProcessorEditor::Services offline;
    offline.updateAddress = "https://127.0.0.1:9/nimb-latest-version";
    offline.launchUrl = [] (const juce::URL&) {};

    CompactAudioProcessorEditor editor (processor, offline);
    editor.setSize (width, height);

    if (prepare)
        prepare (editor);

    return nimbdocs::snapshotOnBackground (editor);
}

const nimbdocs::Picture editorDefaultSize { "editor-800x572.png", [] { return renderEditor (800, 572); } };
const nimbdocs::Picture editorDesignSize { "editor-1493x1068.png", [] { return renderEditor (1493, 1068); } };

const nimbdocs::Picture menuOpen { "editor-menu-open.png", []
{
    return renderEditor (800, 572, [] (CompactAudioProcessorEditor& editor) { editor.setMenuVisible (true); });
} };

const nimbdocs::Picture updateNotice { "editor-update-button.png", []
{
    return renderEditor (800, 572, [] (CompactAudioProcessorEditor& editor) { editor.showUpdateAvailable ("1.0.2"); });
} };
} // namespace
