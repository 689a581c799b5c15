/*
 * Builds the plug-in window: children get their palette, styling, callbacks and mouse listeners,
 * then the host parameters are attached. The constructor then opens the user settings, which set
 * the particle effects and the restored size, and fixes the resize limits and aspect ratio. Last
 * it attaches OpenGL and the vertical-blank tick that drives later frames. Services lets a caller
 * swap the update address and link opener. The destructor ends open gestures and stops the tick
 * and the OpenGL context before clearing borrowed look-and-feels. createEditor hands the host a
 * new window.
 */
#include "editor/CompactAudioProcessorEditor.h"

#include "editor/UserSettings.h"
#include "processor/PluginProcessor.h"

namespace
{
// The tallest window the limits allow: the widest one at the fixed aspect ratio, worked out in
// single precision (1373.4495, so 1373).
const int maxEditorHeight = juce::roundToInt ((float) CompactAudioProcessorEditor::maximumWidth
                                              / (float) CompactAudioProcessorEditor::aspectRatio);

// The accept test of a stored size runs in single precision against the float nearest 1493/1068.
constexpr float storedAspectRatio = (float) CompactAudioProcessorEditor::aspectRatio;
// Example: a stored 800 x 572 gives 1.3986, within 0.001 of about 1.3979 and accepted. A stored
// 800 x 600 gives 1.3333 and is rejected.
constexpr float storedAspectTolerance = 0.01f;

// The lower bounds are one above the resize limits, so a window left at the very minimum
// reopens at the default size.
constexpr int smallestStoredWidth = CompactAudioProcessorEditor::minimumWidth + 1;
constexpr int smallestStoredHeight = CompactAudioProcessorEditor::minimumHeight + 1;

// 572.27057, rounded to 572.
constexpr float defaultHeightUnrounded = (float) CompactAudioProcessorEditor::defaultWidth / storedAspectRatio;

// The value the stereo and output sliders return to on a double-click, or on a single click with
// Alt held.
constexpr double stereoDoubleClickValue = 20.0;
constexpr double outputDoubleClickValue = 0.0;

constexpr juce::juce_wchar menuButtonCharacter = 0x22EE; // vertical ellipsis
} // namespace

//==============================================================================================
CompactAudioProcessorEditor::CompactAudioProcessorEditor (AudioProcessor& processorToEdit)
    : CompactAudioProcessorEditor (processorToEdit, Services {})
{
}

// sparkle, the knob, the meter and the slider take palette, which is declared above them and so is
// built first.
CompactAudioProcessorEditor::CompactAudioProcessorEditor (AudioProcessor& processorToEdit, Services servicesToUse)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      palette (currentPalette()),
      sparkle (palette),
      amountKnob (palette),
      outputMeter (palette, makeOutputMeterSpec()),
      outputSlider (palette, makeOutputSliderSpec()),
      menu (true),
      fonts (getSharedEmbeddedFonts()),
      services (std::move (servicesToUse))
{
    setOpaque (true);

    addAndMakeVisible (sparkle);

    amountKnob.setBufferedToImage (true);
    addAndMakeVisible (amountKnob);

    outputMeter.resized();
    outputMeter.repaint();
    addAndMakeVisible (outputMeter);

    outputSlider.setTitle ("Output gain");
    outputSlider.setDoubleClickReturnValue (true, outputDoubleClickValue, juce::ModifierKeys::altModifier);
    outputSlider.setBufferedToImage (true);
    addAndMakeVisible (outputSlider);

    stereoSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    stereoSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    stereoSlider.setLookAndFeel (&stereoLookAndFeel);
    stereoSlider.setOpaque (false);
    stereoSlider.setDoubleClickReturnValue (true, stereoDoubleClickValue, juce::ModifierKeys::altModifier);
    stereoSlider.setTitle ("Stereo");
    stereoSlider.setDescription ("Micro-pitch mix and stereo width");

    stereoLabel.setText ("Stereo", juce::dontSendNotification);
    stereoLabel.setJustificationType (juce::Justification::centredLeft);
    stereoValueLabel.setJustificationType (juce::Justification::centredRight);

    // Both labels first pass clicks through; the value label alone takes them back, so a
    // double-click can edit it.
    for (auto* label : { &stereoLabel, &stereoValueLabel })
    {
        label->setOpaque (false);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    stereoValueLabel.setInterceptsMouseClicks (true, false);
    // Opens the editor on a double-click only, and losing focus keeps the typed text rather than
    // discarding it.
    stereoValueLabel.setEditable (false, true, false);
    stereoValueLabel.setTooltip ("Double-click to enter Stereo percentage");

    stereoValueLabel.onEditorShow = [this] { prepareStereoValueEditor(); };
    stereoValueLabel.onTextChange = [this] { applyTypedStereoValue(); };
    stereoSlider.onValueChange = [this] { updateStereoValueLabel(); };

    addAndMakeVisible (stereoSlider);

    // Not recursive: the editor hears these controls' own mouse events, so a mouseUp on one of
    // them also closes the menu.
    for (auto* control : std::initializer_list<juce::Component*> { &amountKnob, &outputMeter, &outputSlider, &stereoSlider })
        control->addMouseListener (this, false);

    createAttachments();

    menuButton.setButtonText (juce::String::charToString (menuButtonCharacter));
    // Alpha 0, so only the text shows over the background.
    menuButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    menuButton.setColour (juce::TextButton::textColourOffId, palette.accentDarker);
    menuButton.setTitle ("Nimb menu");
    menuButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    menuButton.setLookAndFeel (&menuButtonLookAndFeel);
    menuButton.onClick = [this] { setMenuVisible (! menu.isVisible()); };
    addAndMakeVisible (menuButton);

    // Added with addChildComponent, so it stays hidden until an update is reported.
    updateButton.setVisible (false);
    updateButton.onClick = [this] { openDownloadPage(); };
    updateButton.setTitle ("Available update");
    updateButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    applyLabelAndButtonColours();
    addChildComponent (updateButton);

    startUpdateCheck();

    // Must come before restoreSize and the particle setting below, which both read it.
    userSettings = openUserSettings();

    // With no stored value the effects start on.
    const auto particlesOn = userSettings->getBoolValue ("particleEffectsEnabled", true);
    sparkle.setVisible (particlesOn);
    menu.setParticleEffectsChecked (particlesOn);

    menu.onParticleEffectsChanged = [this] (bool on) { handleParticleEffectsChanged (on); };
    menu.onWetOnlyChanged = [this] (bool on) { handleWetOnlyChanged (on); };

    addChildComponent (hostBypassOverlay);

    menu.onAction = [this] (DropdownMenuComponent::Action action) { handleMenuAction (action); };
    menu.onClickOutside = [this] { setMenuVisible (false); };
    addChildComponent (menu);

    // The host may not resize; the bottom-right corner resizer is created instead, which is why
    // resizableCorner is checked below.
    setResizable (false, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maxEditorHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (aspectRatio);

    // Runs after the limits and the aspect ratio are set. sizeRestored stays false through this
    // setSize.
    restoreSize();
    sizeRestored = true;

    if (resizableCorner != nullptr)
        resizableCorner->setLookAndFeel (&cornerLookAndFeel);

    attachOpenGL();

    // 7.0.5's attachment passes no time stamp: read the clock in the callback.
    vblankAttachment = juce::VBlankAttachment (this, [this]
    {
        handleVBlank (juce::Time::getMillisecondCounterHiRes() * 0.001);
    });
}

CompactAudioProcessorEditor::~CompactAudioProcessorEditor()
{
    // A drag still open when the host closes the window would otherwise end only while the
    // controls are destroyed, after the attachments that must report it have gone.
    endOpenGestures();

    // Replacing the attachment stops the tick, whose callback captures this, before the context
    // and the members go.
    vblankAttachment = juce::VBlankAttachment();
    openGLContext.detach();

    // The look-and-feel members are borrowed by these components, and each component drops its
    // look-and-feel before any can be destroyed.
    stereoSlider.setLookAndFeel (nullptr);
    menuButton.setLookAndFeel (nullptr);
    if (resizableCorner != nullptr)
        resizableCorner->setLookAndFeel (nullptr);
}

//==============================================================================================
void CompactAudioProcessorEditor::restoreSize()
{
    // The default 0 fails the accept test, so a missing entry opens at the default size.
    auto w = userSettings->getIntValue ("windowWidth", 0);
    auto h = userSettings->getIntValue ("windowHeight", 0);

    // The bounds, the aspect check and the float division all have to pass, or the stored size is
    // dropped.
    const auto accepted = w >= smallestStoredWidth && w <= maximumWidth
                       && h >= smallestStoredHeight && h <= maxEditorHeight
                       && std::abs ((float) w / (float) h - storedAspectRatio) < storedAspectTolerance;

    if (! accepted)
    {
        w = defaultWidth;
        // 800 / 1.3979 gives 572.27, so the default window is 800 x 572.
        h = juce::roundToInt (defaultHeightUnrounded);
    }

    setSize (w, h);
}

void CompactAudioProcessorEditor::launchUrl (const juce::URL& url) const
{
    // An empty function falls back to the system browser.
    if (services.launchUrl)
        services.launchUrl (url);
    else
        url.launchInDefaultBrowser();
}

void CompactAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    // A release on the editor or on a listened control closes any open menu.
    setMenuVisible (false);
}

//==============================================================================================
juce::AudioProcessorEditor* AudioProcessor::createEditor()
{
    // The caller owns the returned editor.
    return new CompactAudioProcessorEditor (*this);
}
