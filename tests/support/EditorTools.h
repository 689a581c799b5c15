#pragma once

// Editor tests on a real desktop window (Xvfb): a private settings folder, access to the
// editor's members, the editor shown in a window of its own, and mouse events delivered
// through the window's peer, so hit-testing and mouse listeners work as for a user's click.
// Include it after GoogleTest and before any JUCE header (see support/XDisplay.h).

#include <gtest/gtest.h>

#include "support/XDisplay.h"

#include "editor/CompactAudioProcessorEditor.h"
#include "processor/PluginProcessor.h"

#include "support/MessagePump.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

struct EditorTestAccess
{
    using Editor = CompactAudioProcessorEditor;

    static juce::OpenGLContext& openGLContext (Editor& e) { return e.openGLContext; }
    static bool openGLRejected (Editor& e) { return e.openGLRejected.load(); }
    static SparkleComponent& sparkle (Editor& e) { return e.sparkle; }
    static KnobComponent& amountKnob (Editor& e) { return e.amountKnob; }
    static MeterComponent& outputMeter (Editor& e) { return e.outputMeter; }
    static SliderComponent& outputSlider (Editor& e) { return e.outputSlider; }
    static juce::Slider& stereoSlider (Editor& e) { return e.stereoSlider; }
    static DropdownMenuComponent& menu (Editor& e) { return e.menu; }
    static juce::TextButton& menuButton (Editor& e) { return e.menuButton; }
    static juce::TextButton& updateButton (Editor& e) { return e.updateButton; }
    static juce::Component& hostBypassOverlay (Editor& e) { return e.hostBypassOverlay; }
    static juce::Rectangle<int> contentBounds (Editor& e) { return e.contentBounds; }
    static float outputPeakHoldDb (Editor& e) { return e.outputPeakHoldDb; }
    static double lastFrameTime (Editor& e) { return e.lastFrameTime; }
    static double nextFrameTime (Editor& e) { return e.nextFrameTime; }
    static void watchOpenGLStart (Editor& e, double nowMs) { e.watchOpenGLStart (nowMs); }

    // Stops the window's own vertical-blank callback, so a test alone drives the frame tick.
    static void stopFrameCallback (Editor& e) { e.vblankAttachment = juce::VBlankAttachment(); }
};

namespace nimbtest
{
// Points XDG_CONFIG_HOME at a fresh temporary folder for the test's lifetime, so editors read
// and write a settings file of their own and never the user's.
class ScopedSettingsFolder
{
public:
    ScopedSettingsFolder()
    {
        if (const auto* value = std::getenv ("XDG_CONFIG_HOME"))
            saved = std::string (value);

        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nimb-editor-settings", "", false);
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

    juce::File settingsFile() const { return root.getChildFile ("QuorvantNimb").getChildFile ("Settings.xml"); }

    ScopedSettingsFolder (const ScopedSettingsFolder&) = delete;
    ScopedSettingsFolder& operator= (const ScopedSettingsFolder&) = delete;

private:
    juce::File root;
    std::optional<std::string> saved;
};

// An editor of the given processor in a desktop window of its own, deleted (window first) at
// the end of the scope.
class ShownEditor
{
public:
    explicit ShownEditor (AudioProcessor& processor, CompactAudioProcessorEditor::Services services = {})
        : editor (std::make_unique<CompactAudioProcessorEditor> (processor, std::move (services)))
    {
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpUntil ([this] { return editor->isShowing(); }, 2000);
    }

    ~ShownEditor() { close(); }

    void close()
    {
        editor.reset();
        pumpFor (20);
    }

    CompactAudioProcessorEditor& operator*() const { return *editor; }
    CompactAudioProcessorEditor* operator->() const { return editor.get(); }
    CompactAudioProcessorEditor* get() const { return editor.get(); }

private:
    std::unique_ptr<CompactAudioProcessorEditor> editor;
};

// A press and release at a point of the window, delivered through its peer. Successive calls
// are a second apart on the mouse's clock, so no two of them make a double-click.
inline void clickThroughPeer (juce::Component& window, juce::Point<float> position)
{
    static juce::int64 eventTime = juce::Time::currentTimeMillis();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto press = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    eventTime += 1000;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, press,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime + 50);
}

// The centre of a child, in the coordinates of the window that holds it.
inline juce::Point<float> centreIn (juce::Component& window, juce::Component& child)
{
    return window.getLocalArea (&child, child.getLocalBounds()).getCentre().toFloat();
}

// Counts the change gestures of one parameter, which must come in begin/end pairs.
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    int begins() const { return numBegins.load(); }
    int ends() const { return numEnds.load(); }
    int changes() const { return numChanges.load(); }

private:
    void parameterValueChanged (int, float) override { ++numChanges; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? numBegins : numEnds); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> numBegins { 0 }, numEnds { 0 }, numChanges { 0 };
};
} // namespace nimbtest
