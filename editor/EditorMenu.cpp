#include "editor/CompactAudioProcessorEditor.h"

#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

namespace
{
// The panel hangs below the menu button: its right edge 12 design units left of the button's
// right edge, its top 48 units below the button's top, 48/29 menu units per design unit. The
// values are per pixel of content height (design height 1068).
constexpr float menuOffsetXPerContentHeight = -0.011235955f;
constexpr float menuOffsetYPerContentHeight = 0.04494382f;
constexpr float menuScalePerContentHeight = 0.001549787f;

constexpr const char* userGuidePath = "/nimb-manual";
constexpr const char* downloadPagePath = "/downloads/nimb/";
constexpr const char* particleEffectsKey = "particleEffectsEnabled";

// A settings window is made on its first request and kept: closing only hides it, so every
// later request shows the same window, state and all. It is a desktop window of its own, not a
// child of the editor.
template <typename Window, typename... Args>
void showSettingsWindow (std::unique_ptr<Window>& window, Args&&... args)
{
    if (window == nullptr)
        window = std::make_unique<Window> (std::forward<Args> (args)...);

    window->setVisible (true);
    window->toFront (true);
}
} // namespace

void CompactAudioProcessorEditor::setMenuVisible (bool visible)
{
    positionMenu();

    // The tick follows host automation only as the menu opens or closes, never while open.
    menu.setWetOnlyChecked (processorRef.parameters.getRawParameterValue (ParameterIDs::wetOnly)->load() >= 0.5f);
    menu.setVisible (visible);

    if (visible)
        menu.toFront (false);

    // The bypass veil stays above an open menu.
    if (hostBypassOverlay.isVisible())
        hostBypassOverlay.toFront (false);
}

void CompactAudioProcessorEditor::positionMenu()
{
    const auto contentHeight = (float) contentBounds.getHeight();

    AnchorPlacement placement;
    placement.corner = AnchorPlacement::topRight;
    placement.offsetX = menuOffsetXPerContentHeight * contentHeight;
    placement.offsetY = menuOffsetYPerContentHeight * contentHeight;
    placement.scale = menuScalePerContentHeight * contentHeight;

    menu.setBounds (menu.computeBoundsForAnchor (menuButton.getBounds().toFloat(), placement));
}

void CompactAudioProcessorEditor::handleMenuAction (DropdownMenuComponent::Action action)
{
    setMenuVisible (false);

    switch (action)
    {
        case DropdownMenuComponent::officialWebsite:
            launchUrl (juce::URL (UpdateChecker::siteAddressOf ("")));
            break;

        case DropdownMenuComponent::userGuide:
            launchUrl (juce::URL (UpdateChecker::siteAddressOf (userGuidePath)));
            break;

        case DropdownMenuComponent::openParticleSettings:
            showSettingsWindow (particleWindow, sparkle);
            break;

        case DropdownMenuComponent::openPaletteSettings:
            showSettingsWindow (paletteWindow, [this] { applyPalette(); });
            break;

        case DropdownMenuComponent::openStereoSymbolSettings:
            showSettingsWindow (stereoSymbolWindow, &stereoSymbols, [this] { repaint(); });
            break;

        default:
            break;
    }
}

void CompactAudioProcessorEditor::showUpdateAvailable (const juce::String& version)
{
    updateButton.setButtonText ("Update to version " + version);
    updateButton.setVisible (true);

    // The button's width follows its text.
    resized();
}

void CompactAudioProcessorEditor::startUpdateCheck()
{
    auto address = UpdateChecker::latestVersionAddress();

    if (services.updateAddress.isNotEmpty())
    {
        address = services.updateAddress;
        updateChecker.setAddressRule (UpdateChecker::AddressRule::httpsOrLoopbackHttp);
    }

    // The answer may come after the window has closed; then there is nothing to show it on.
    updateChecker.checkForUpdate (address, UpdateChecker::runningVersionText,
                                  [editor = juce::Component::SafePointer<CompactAudioProcessorEditor> (this)] (const juce::String& version)
                                  {
                                      if (auto* e = editor.getComponent())
                                          e->showUpdateAvailable (version);
                                  });
}

void CompactAudioProcessorEditor::openDownloadPage()
{
    launchUrl (juce::URL (UpdateChecker::siteAddressOf (downloadPagePath)));
}

void CompactAudioProcessorEditor::handleWetOnlyChanged (bool on)
{
    // One complete gesture per click, so the host records one change.
    auto* wetOnly = processorRef.parameters.getParameter (ParameterIDs::wetOnly);
    wetOnly->beginChangeGesture();
    wetOnly->setValueNotifyingHost (on ? 1.0f : 0.0f);
    wetOnly->endChangeGesture();
}

void CompactAudioProcessorEditor::handleParticleEffectsChanged (bool on)
{
    sparkle.setVisible (on);
    userSettings->setValue (particleEffectsKey, on);
    userSettings->saveIfNeeded();
}
