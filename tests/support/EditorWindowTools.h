#pragma once

// Builds editors for the window, layout and wiring tests: settings in a temporary config
// folder (never the user's), an update check that fails at once, links caught instead of
// opened, access to the editor's members and a log of what a host sees of a parameter.

#include "editor/CompactAudioProcessorEditor.h"
#include "editor/UserSettings.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// Reaches the editor's private members (the editor names this struct as a friend).
struct EditorInternals
{
    using Editor = CompactAudioProcessorEditor;

    static SparkleComponent& sparkle (Editor& e) { return e.sparkle; }
    static KnobComponent& amountKnob (Editor& e) { return e.amountKnob; }
    static MeterComponent& outputMeter (Editor& e) { return e.outputMeter; }
    static SliderComponent& outputSlider (Editor& e) { return e.outputSlider; }
    static juce::Slider& stereoSlider (Editor& e) { return e.stereoSlider; }
    static juce::Label& stereoLabel (Editor& e) { return e.stereoLabel; }
    static juce::Label& stereoValueLabel (Editor& e) { return e.stereoValueLabel; }
    static DropdownMenuComponent& menu (Editor& e) { return e.menu; }
    static juce::TextButton& menuButton (Editor& e) { return e.menuButton; }
    static Editor::UpdateButton& updateButton (Editor& e) { return e.updateButton; }
    static Editor::HostBypassOverlay& hostBypassOverlay (Editor& e) { return e.hostBypassOverlay; }
    static juce::ResizableCornerComponent* corner (Editor& e) { return e.resizableCorner.get(); }
    static juce::LookAndFeel& cornerLookAndFeel (Editor& e) { return e.cornerLookAndFeel; }
    static juce::Rectangle<int> contentBounds (const Editor& e) { return e.contentBounds; }
    static juce::Rectangle<int> stereoRowBounds (const Editor& e) { return e.stereoRowBounds; }
    static const juce::Image& backgroundCache (const Editor& e) { return e.backgroundCache; }
    static StereoSymbolSettings& stereoSymbols (Editor& e) { return e.stereoSymbols; }
    static Palette& palette (Editor& e) { return e.palette; }
    static juce::PropertiesFile& userSettings (Editor& e) { return *e.userSettings; }
    static juce::OpenGLContext& openGLContext (Editor& e) { return e.openGLContext; }
    static bool openGLRejected (const Editor& e) { return e.openGLRejected.load(); }
    static bool knobDragging (const Editor& e) { return e.knobDragging; }
    static bool sizeRestored (const Editor& e) { return e.sizeRestored; }
    static bool lastHostPlaying (const Editor& e) { return e.lastHostPlaying; }
    static bool lastHostBypassed (const Editor& e) { return e.lastHostBypassed; }
    static float outputPeakHoldDb (const Editor& e) { return e.outputPeakHoldDb; }
    static double outputPeakHoldTime (const Editor& e) { return e.outputPeakHoldTime; }
    static double lastMeterTime (const Editor& e) { return e.lastMeterTime; }
    static double lastFrameTime (const Editor& e) { return e.lastFrameTime; }
    static double nextFrameTime (const Editor& e) { return e.nextFrameTime; }
};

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
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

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
