#pragma once

// Builds editors for the tests: a processor, settings in a temporary config folder (never the
// user's), an update check that fails at once and links that are caught instead of opened.

#include "editor/CompactAudioProcessorEditor.h"
#include "editor/UserSettings.h"
#include "processor/PluginProcessor.h"

#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace nimbtest
{
// Points XDG_CONFIG_HOME at a fresh temporary folder for its lifetime.
class ScopedConfigHome
{
public:
    ScopedConfigHome()
    {
        if (const auto* value = std::getenv ("XDG_CONFIG_HOME"))
            saved = std::string (value);

        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nimb-editor", "", false);
        root.createDirectory();
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (saved.has_value())
            setenv ("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        root.deleteRecursively();
    }

    juce::File settingsFile() const { return root.getChildFile ("QuorvantNimb").getChildFile ("Settings.xml"); }

    void store (const juce::String& key, const juce::var& value) const
    {
        auto settings = openUserSettings();
        settings->setValue (key, value);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    // The file as another editor would read it now.
    std::unique_ptr<juce::PropertiesFile> reopen() const { return openUserSettings(); }

private:
    std::optional<std::string> saved;
    juce::File root;
};

// Nothing listens on port 9 of the loopback address: the check fails at once.
inline CompactAudioProcessorEditor::Services offlineServices (std::function<void (const juce::URL&)> launch = {})
{
    CompactAudioProcessorEditor::Services services;
    services.updateAddress = "https://127.0.0.1:9/nimb-latest-version";
    services.launchUrl = launch ? std::move (launch) : [] (const juce::URL&) {};
    return services;
}

inline std::unique_ptr<CompactAudioProcessorEditor> makeEditor (AudioProcessor& processor)
{
    return std::make_unique<CompactAudioProcessorEditor> (processor, offlineServices());
}

// Counts the begins, values and ends a host sees on one parameter, and values sent outside a
// gesture.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        ++values;
        if (! open)
            ++valuesOutsideGesture;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        ++(starting ? begins : ends);
        open = starting;
    }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, values = 0, ends = 0, valuesOutsideGesture = 0;
    bool open = false;
};
} // namespace nimbtest
