/*
 * Static accessors, each returning one private member of the editor by reference, by value or as a
 * raw pointer. Through these, tests read its child components, cached bounds and images, settings
 * windows and timing state. stopFrameCallback also changes state: it detaches the vertical-blank
 * callback and zeroes the frame and meter times.
 */
#pragma once

// Reaches the editor's private members for the editor tests (the editor names this struct as a
// friend). One definition for every test file of the suite.

#include "editor/CompactAudioProcessorEditor.h"

struct EditorTestAccess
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
    // A pointer, because it comes from the owning pointer's get() and is null when nothing is
    // held.
    static juce::ResizableCornerComponent* corner (Editor& e) { return e.resizableCorner.get(); }
    static juce::LookAndFeel& cornerLookAndFeel (Editor& e) { return e.cornerLookAndFeel; }
    static juce::Rectangle<int> contentBounds (const Editor& e) { return e.contentBounds; }
    static juce::Rectangle<int> stereoRowBounds (const Editor& e) { return e.stereoRowBounds; }
    static const juce::Image& backgroundCache (const Editor& e) { return e.backgroundCache; }
    static StereoSymbolSettings& stereoSymbols (Editor& e) { return e.stereoSymbols; }
    static Palette& palette (Editor& e) { return e.palette; }
    // Null unless the window exists, for the same reason as corner; the next two accessors behave
    // the same way.
    static ParticleSettingsWindow* particleWindow (Editor& e) { return e.particleWindow.get(); }
    static PaletteSettingsWindow* paletteWindow (Editor& e) { return e.paletteWindow.get(); }
    static StereoSymbolSettingsWindow* stereoSymbolWindow (Editor& e) { return e.stereoSymbolWindow.get(); }
    // Dereferences the settings pointer, so the editor must hold a settings file when this is
    // called.
    static juce::PropertiesFile& userSettings (Editor& e) { return *e.userSettings; }
    static juce::OpenGLContext& openGLContext (Editor& e) { return e.openGLContext; }
    // Loads the flag atomically, because it is an atomic that can be written off the test thread.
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

    // Stops the window's own vertical-blank callback, so a test alone drives the frame tick on
    // a time base of its own: the grid starts again at the test's first tick.
    static void stopFrameCallback (Editor& e)
    {
        // Assigning an empty attachment replaces the old one, which detaches the window's
        // callback.
        e.vblankAttachment = juce::VBlankAttachment();
        // With all three times at zero, the next tick a test drives is treated as the first.
        e.nextFrameTime = 0.0;
        e.lastFrameTime = 0.0;
        e.lastMeterTime = 0.0;
    }
};
