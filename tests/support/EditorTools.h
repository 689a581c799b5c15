#pragma once

// Builds editors for the tests: a processor, settings in a temporary config folder (never the
// user's), an update check that fails at once and links that are caught instead of opened.

#include "editor/CompactAudioProcessorEditor.h"
#include "editor/UserSettings.h"
#include "processor/PluginProcessor.h"

#include "support/EditorTestAccess.h"
#include "support/ScopedSettingsFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace nimbtest
{
// A fresh settings folder (see ScopedSettingsFolder.h), with the settings file as editors see it.
class ScopedConfigHome : public ScopedSettingsFolder
{
public:
    juce::File settingsFile() const { return folder().getChildFile ("QuorvantNimb").getChildFile ("Settings.xml"); }

    void store (const juce::String& key, const juce::var& value) const
    {
        auto settings = openUserSettings();
        settings->setValue (key, value);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    // The file as another editor would read it now.
    std::unique_ptr<juce::PropertiesFile> reopen() const { return openUserSettings(); }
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
