#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "editor/UpdateChecker.h"
#include "editor/components/DropdownMenuComponent.h"
#include "editor/components/EmbeddedFonts.h"
#include "editor/components/KnobComponent.h"
#include "editor/components/MeterComponent.h"
#include "editor/components/Palette.h"
#include "editor/components/SliderComponent.h"
#include "editor/components/SparkleComponent.h"
#include "editor/settings/PaletteSettingsWindow.h"
#include "editor/settings/ParticleSettingsWindow.h"
#include "editor/settings/StereoSymbolSettings.h"
#include "editor/settings/StereoSymbolSettingsWindow.h"

#include <atomic>
#include <functional>
#include <memory>

class AudioProcessor;

// The plug-in's window: every control, laid out on the 1493 x 1068 design grid at one uniform
// scale, wired to the host parameters, and driven 30 times a second by the vertical blank.
// The code is split by topic: construction and lifetime (CompactAudioProcessorEditor.cpp),
// parameter wiring, layout and painting, the frame tick, the OpenGL renderer and the menu.
class CompactAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::OpenGLRenderer
{
public:
    // What the window reaches outside the process; the defaults are the real ones. Tests point
    // the update check elsewhere and catch the links instead of opening a browser.
    struct Services
    {
        juce::String updateAddress;                      // empty: UpdateChecker::latestVersionAddress
        std::function<void (const juce::URL&)> launchUrl; // empty: URL::launchInDefaultBrowser
    };

    explicit CompactAudioProcessorEditor (AudioProcessor& processor);
    CompactAudioProcessorEditor (AudioProcessor& processor, Services services);
    ~CompactAudioProcessorEditor() override;

    //==========================================================================================
    // juce::Component
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // juce::OpenGLRenderer, on the context's render thread
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    //==========================================================================================
    // Design grid and size limits, in pixels of the editor.
    static constexpr int designWidth = 1493;
    static constexpr int designHeight = 1068;
    static constexpr double aspectRatio = (double) designWidth / (double) designHeight;
    static constexpr int minimumWidth = 349;
    static constexpr int minimumHeight = 250;
    static constexpr int maximumWidth = 1920;
    static constexpr int defaultWidth = 800;

    // Frame tick: called by the vertical-blank attachment with a time stamp in seconds.
    void handleVBlank (double timeStampSeconds);

    // Parameter wiring: the body of the stereo value label's onTextChange.
    void applyTypedStereoValue();

    // Menu and update notice.
    void setMenuVisible (bool visible);
    void positionMenu();
    void handleMenuAction (DropdownMenuComponent::Action action);
    void showUpdateAvailable (const juce::String& version);
    void startUpdateCheck();
    void openDownloadPage();
    void handleWetOnlyChanged (bool on);
    void handleParticleEffectsChanged (bool on);

    // OpenGL renderer choice. glString needs a current context; the check takes the
    // lower-cased "vendor renderer" description.
    static juce::String glString (GLenum name);
    static bool describesSoftwareRenderer (const juce::String& lowerCaseDescription);
    static void disableOpenGL (juce::Component::SafePointer<CompactAudioProcessorEditor> editor);

    // Attaches the context where the display can make one (constructor), and detaches it when
    // no context has come up after about two seconds on screen (frame tick).
    void attachOpenGL();
    void watchOpenGLStart (double nowMilliseconds);

    // The palette in force changed (the palette settings window calls this): takes it into the
    // editor's copy and recolours every control; the background is rebuilt on the next paint.
    void applyPalette();

    //==========================================================================================
    // Nested drawing classes.
    class UpdateButton : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    class HostBypassOverlay : public juce::Component
    {
    public:
        HostBypassOverlay();
        void paint (juce::Graphics& g) override;
    };

    class MenuButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    class InvisibleCorner : public juce::LookAndFeel_V4
    {
    public:
        void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    };

    class StereoLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
    };

private:
    friend struct EditorTestAccess;

    // Size restore: the stored size when it passes the accept test, else the default.
    void restoreSize();

    // Opens a web link through Services::launchUrl or the default browser.
    void launchUrl (const juce::URL& url) const;

    // Parameter wiring (EditorParameterWiring.cpp).
    void createAttachments();
    void updateStereoValueLabel();
    void prepareStereoValueEditor();
    void endOpenGestures();

    // Layout (EditorLayout.cpp).
    void buildBackgroundCache();
    void storeWindowSize();

    // Palette (EditorPalette.cpp).
    void applyLabelAndButtonColours();

    //==========================================================================================
    // Members in their fixed order: construction runs top to bottom, destruction bottom to top.
    juce::OpenGLContext openGLContext;
    std::atomic<bool> openGLRejected { false };
    std::atomic<bool> openGLContextCreated { false };   // set by the render thread
    double openGLWaitStartMs = 0.0;                      // 0 while the window is not on screen
    StereoLookAndFeel stereoLookAndFeel;
    AudioProcessor& processorRef;
    Palette palette;
    SparkleComponent sparkle;
    KnobComponent amountKnob;
    MeterComponent outputMeter;
    SliderComponent outputSlider;
    StereoSymbolSettings stereoSymbols;
    juce::Slider stereoSlider;
    juce::Label stereoLabel;
    juce::Label stereoValueLabel;
    DropdownMenuComponent menu;
    MenuButtonLookAndFeel menuButtonLookAndFeel;
    InvisibleCorner cornerLookAndFeel;
    std::shared_ptr<qvui::EmbeddedFonts> fonts;
    juce::TextButton menuButton;
    UpdateButton updateButton;
    UpdateChecker updateChecker;
    HostBypassOverlay hostBypassOverlay;
    juce::Rectangle<int> contentBounds;
    juce::Rectangle<int> stereoRowBounds;
    juce::Image backgroundCache;
    std::unique_ptr<juce::ParameterAttachment> amountAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> stereoAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputAttachment;
    std::unique_ptr<juce::PropertiesFile> userSettings;
    std::unique_ptr<ParticleSettingsWindow> particleWindow;
    std::unique_ptr<PaletteSettingsWindow> paletteWindow;
    std::unique_ptr<StereoSymbolSettingsWindow> stereoSymbolWindow;
    bool knobDragging = false;
    bool sizeRestored = false;
    bool lastHostPlaying = false;
    bool lastHostBypassed = false;
    float outputPeakHoldDb = -100.0f;
    double outputPeakHoldTime = 0.0;
    double lastMeterTime = 0.0;
    double lastFrameTime = 0.0;
    double nextFrameTime = 0.0;
    juce::VBlankAttachment vblankAttachment;

    // Not window state: where the update check and the links go (see Services).
    const Services services;

    // The stereo value editor's text as it opened, to tell an untouched editor from an edit.
    juce::String stereoEditorOpeningText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactAudioProcessorEditor)
};
