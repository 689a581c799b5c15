#pragma once

// The plug-in keeps its settings file under XDG_CONFIG_HOME: tests, the host test and the docs
// tool point it at a fresh temporary folder for their lifetime, so they never read or change the
// user's own settings.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace nimbtest
{
class ScopedSettingsFolder
{
public:
    ScopedSettingsFolder()
    {
        if (const auto* value = std::getenv ("XDG_CONFIG_HOME"))
            saved = std::string (value);

        // A name of its own: test processes run side by side, and a shared name would let one
        // delete the folder another is using.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("nimb-settings-" + juce::Uuid().toString());
        root.createDirectory();
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedSettingsFolder()
    {
        if (saved.has_value())
            setenv ("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        root.deleteRecursively();
    }

    const juce::File& folder() const noexcept { return root; }

private:
    std::optional<std::string> saved;
    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (ScopedSettingsFolder)
};
} // namespace nimbtest
