#include "Pictures.h"

#include "editor/CompactAudioProcessorEditor.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

// The window at its default size with the drop-down menu open, and with the update notice.
namespace
{
// The editor reads and writes the user's settings file: point it at a scratch folder, so the
// pictures never depend on it nor change it.
class ScratchSettingsFolder
{
public:
    ScratchSettingsFolder()
    {
        if (const auto* value = std::getenv ("XDG_CONFIG_HOME"))
            saved = std::string (value);
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nimb-docs-menu", "", false);
        root.createDirectory();
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchSettingsFolder()
    {
        if (saved.has_value())
            setenv ("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        root.deleteRecursively();
    }

private:
    std::optional<std::string> saved;
    juce::File root;
};

juce::Image renderEditor (const std::function<void (CompactAudioProcessorEditor&)>& prepare)
{
    const ScratchSettingsFolder settings;
    AudioProcessor processor;

    // No update check and no browser from a docs run.
    CompactAudioProcessorEditor::Services offline;
    offline.updateAddress = "https://127.0.0.1:9/nimb-latest-version";
    offline.launchUrl = [] (const juce::URL&) {};

    CompactAudioProcessorEditor editor (processor, offline);
    editor.setSize (800, 572);
    prepare (editor);
    return nimbdocs::snapshotOnBackground (editor);
}

const nimbdocs::Picture menuOpen { "editor-menu-open.png", []
{
    return renderEditor ([] (CompactAudioProcessorEditor& editor) { editor.setMenuVisible (true); });
} };

const nimbdocs::Picture updateNotice { "editor-update-button.png", []
{
    return renderEditor ([] (CompactAudioProcessorEditor& editor) { editor.showUpdateAvailable ("1.0.2"); });
} };
} // namespace
