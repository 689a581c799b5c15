#include "Pictures.h"

#include "editor/CompactAudioProcessorEditor.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <optional>
#include <string>

// The whole window with the default palette, at its default size and at the design size.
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
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nimb-docs", "", false);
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

juce::Image renderEditor (int width, int height)
{
    const ScratchSettingsFolder settings;
    AudioProcessor processor;

    // No update check and no browser from a docs run.
    CompactAudioProcessorEditor::Services offline;
    offline.updateAddress = "https://127.0.0.1:9/nimb-latest-version";
    offline.launchUrl = [] (const juce::URL&) {};

    CompactAudioProcessorEditor editor (processor, offline);
    editor.setSize (width, height);
    return nimbdocs::snapshotOnBackground (editor);
}

const nimbdocs::Picture editorDefaultSize { "editor-800x572.png", [] { return renderEditor (800, 572); } };
const nimbdocs::Picture editorDesignSize { "editor-1493x1068.png", [] { return renderEditor (1493, 1068); } };
} // namespace
