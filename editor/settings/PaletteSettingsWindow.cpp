/*
 * Builds the palette window: a panel that edits the process-wide palette settings through a slot
 * list, a hex field, a colour selector and an override toggle, plus buttons to reset, copy, export
 * and import. Every edit writes into the shared settings and goes through paletteChanged, which
 * puts the resolved palette in force, calls the owner's callback and recolours the panel's own
 * widgets. refreshSelectedSlot then reloads the controls from the palette in force. File dialogs
 * finish in fileChosen, which checks through a SafePointer that the panel still exists.
 */
#include "editor/settings/PaletteSettingsWindow.h"

#include "editor/settings/PaletteJson.h"

namespace
{
constexpr const char* warningTitle = "Palette JSON";
constexpr const char* tooLargeText = "Palette files must be smaller than 64 KB.";
constexpr const char* saveFailedText = "Could not save the palette file.";
constexpr const char* copyText = "Copy palette";
constexpr const char* copiedText = "Copied!";

// Layout, in pixels.
constexpr int margin = 16;
constexpr int rowHeight = 32;
constexpr int hexEditorWidth = 112;
constexpr int gap = 10;
constexpr int toggleRowGap = 4;
constexpr int toggleRowHeight = 28;
constexpr int toggleWidth = 190;
constexpr int buttonRowGap = 8;
constexpr int leftButtonWidth = 196;

// Reads the field that the slot table names for this index; for example, slot 7 reads
// palette.brand.
juce::Colour slotColour (const Palette& palette, int slot)
{
    return palette.*paletteSlots[(size_t) slot].colour;
}

// Inputs and error keep their label whatever the override flag says; a derived slot shows its
// source, or the manual state.
juce::String sourceText (int slot, bool overridden)
{
    switch (paletteSlots[(size_t) slot].role)
    {
        case PaletteSlotRole::input:       return "Palette input";
        case PaletteSlotRole::independent: return "Independent colour";
        case PaletteSlotRole::fixedLightness:
        case PaletteSlotRole::shiftedLightness: break;
    }

    if (overridden)
        return "Manual colour";

    return paletteSlots[(size_t) slot].source == accentSlot ? "From accent" : "From brand";
}
} // namespace

PaletteSettingsPanel::PaletteSettingsPanel (std::function<void()> callback)
    : settings (sharedPaletteSettings()),
      onPaletteChanged (std::move (callback))
{
    // Item IDs are index + 1, because a ComboBox item ID of 0 is not allowed; getSelectedSlot
    // undoes the offset.
    for (size_t i = 0; i < paletteSlots.size(); ++i)
        slotSelector.addItem (paletteSlots[i].name, (int) i + 1);

    slotSelector.onChange = [this] { refreshSelectedSlot(); };
    // Set without notification because the other controls are not set up yet; refreshSelectedSlot
    // runs once at the end.
    slotSelector.setSelectedId (brandSlot + 1, juce::dontSendNotification);
    addAndMakeVisible (slotSelector);

    hexEditor.setJustification (juce::Justification::centred);
    hexEditor.setTooltip ("RGB hex colour, for example #FFC259. Press Enter to apply.");
    hexEditor.onReturnKey = [this] { applyHexText(); };
    addAndMakeVisible (hexEditor);

    addAndMakeVisible (colourSelector);
    colourSelector.addChangeListener (this);

    overrideToggle.setButtonText ("Override this colour");
    overrideToggle.onClick = [this] { overrideToggled(); };
    addAndMakeVisible (overrideToggle);
    addAndMakeVisible (sourceLabel);

    // A new panel puts the shared settings in force without calling back: the editor that
    // builds it already paints with the palette in force.
    applyPaletteSettings (settings);

    resetButton.onClick = [this] { resetPalette(); };
    copyButton.onClick = [this] { copyPalette(); };
    exportButton.onClick = [this] { chooseFile (false); };
    importButton.onClick = [this] { chooseFile (true); };

    for (auto* button : { &resetButton, &copyButton, &exportButton, &importButton })
        addAndMakeVisible (button);

    // Relies on the palette already being in force from the call above, since it reads
    // currentPalette for the colour it shows.
    refreshSelectedSlot();
    setSize (nominalWidth, nominalHeight);
}

PaletteSettingsPanel::~PaletteSettingsPanel()
{
    colourSelector.removeChangeListener (this);
}

void PaletteSettingsPanel::resized()
{
    // The file row is cut from the bottom first and the edit row above it; the colour selector
    // gets whatever height remains between the toggle row and the buttons.
    auto area = getLocalBounds().reduced (margin);

    auto top = area.removeFromTop (rowHeight);
    hexEditor.setBounds (top.removeFromRight (hexEditorWidth));
    top.removeFromRight (gap);
    slotSelector.setBounds (top);

    area.removeFromTop (toggleRowGap);
    auto toggleRow = area.removeFromTop (toggleRowHeight);
    overrideToggle.setBounds (toggleRow.removeFromLeft (toggleWidth));
    sourceLabel.setBounds (toggleRow);
    area.removeFromTop (toggleRowGap);

    auto fileRow = area.removeFromBottom (rowHeight);
    exportButton.setBounds (fileRow.removeFromLeft (leftButtonWidth));
    fileRow.removeFromLeft (gap);
    importButton.setBounds (fileRow);

    area.removeFromBottom (buttonRowGap);
    auto editRow = area.removeFromBottom (rowHeight);
    resetButton.setBounds (editRow.removeFromLeft (leftButtonWidth));
    editRow.removeFromLeft (gap);
    copyButton.setBounds (editRow);

    area.removeFromBottom (buttonRowGap);
    colourSelector.setBounds (area);
}

int PaletteSettingsPanel::getSelectedSlot() const
{
    // getSelectedId gives 0 when nothing is selected; the resulting -1 is clamped to slot 0.
    return juce::jlimit (0, paletteSlotCount - 1, slotSelector.getSelectedId() - 1);
}

bool PaletteSettingsPanel::isSelectedSlotEditable() const
{
    const auto slot = getSelectedSlot();
    // Inputs and error are always editable; a derived slot is editable only while its override is
    // on.
    return ! isDerivedPaletteSlot (slot) || settings.overrides[(size_t) slot].overridden;
}

void PaletteSettingsPanel::refreshSelectedSlot()
{
    const auto slot = getSelectedSlot();
    const bool derived = isDerivedPaletteSlot (slot);
    const bool overridden = derived && settings.overrides[(size_t) slot].overridden;

    overrideToggle.setVisible (derived);
    overrideToggle.setToggleState (overridden, juce::dontSendNotification);
    sourceLabel.setText (sourceText (slot, overridden), juce::dontSendNotification);

    const bool editable = isSelectedSlotEditable();
    colourSelector.setEnabled (editable);
    hexEditor.setEnabled (editable);

    // The colour shown is the resolved one, so a derived slot whose override is off shows its
    // derived colour, not the stored override colour.
    const auto colour = slotColour (currentPalette(), slot);
    colourSelector.setCurrentColour (colour, juce::dontSendNotification);
    // false means no change notification, so setting the text here does not count as typing.
    hexEditor.setText (toColourText (colour), false);

    applyPaletteColours();
}

void PaletteSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! isSelectedSlotEditable())
        return;

    // Alpha is dropped to match the opaque colours that parseHexColour gives.
    storeColour (colourSelector.getCurrentColour().withAlpha ((juce::uint8) 255));
    paletteChanged();
    // Only the hex text is updated, not the selector, so a drag in progress is left alone.
    hexEditor.setText (toColourText (slotColour (currentPalette(), getSelectedSlot())), false);
}

void PaletteSettingsPanel::applyHexText()
{
    // Typed text follows the palette file's colour rules.
    if (const auto colour = parseHexColour (hexEditor.getText()); colour && isSelectedSlotEditable())
    {
        storeColour (*colour);
        paletteChanged();
    }

    refreshSelectedSlot();
}

void PaletteSettingsPanel::storeColour (juce::Colour colour)
{
    const auto slot = getSelectedSlot();

    // The three inputs go to their own fields. Any other slot becomes an override switched on,
    // which is what makes an edit to a derived slot stick.
    if (slot == brandSlot)
        settings.brand = colour;
    else if (slot == accentSlot)
        settings.accent = colour;
    else if (slot == errorSlot)
        settings.error = colour;
    else
        settings.overrides[(size_t) slot] = { colour, true };
}

void PaletteSettingsPanel::paletteChanged()
{
    // Resolves first, so the callback and the recolouring below read the new palette. The copy
    // button loses its "Copied!" text because the clipboard now holds older settings.
    applyPaletteSettings (settings);
    copyButton.setButtonText (copyText);

    if (onPaletteChanged)
        onPaletteChanged();

    applyPaletteColours();
}

void PaletteSettingsPanel::applyPaletteColours()
{
    applyLookAndFeelColours();

    const auto& p = currentPalette();

    colourSelector.setColour (juce::ColourSelector::backgroundColourId, p.base0);
    sourceLabel.setColour (juce::Label::textColourId, p.brandDarker);
    overrideToggle.setColour (juce::ToggleButton::textColourId, p.brandDarker);
    overrideToggle.setColour (juce::ToggleButton::tickColourId, p.brandDarker);
    overrideToggle.setColour (juce::ToggleButton::tickDisabledColourId, p.base500);
    slotSelector.setColour (juce::ComboBox::backgroundColourId, p.base100);
    slotSelector.setColour (juce::ComboBox::textColourId, p.brandDarker);
    slotSelector.setColour (juce::ComboBox::outlineColourId, p.base400);
    hexEditor.setColour (juce::TextEditor::backgroundColourId, p.base100);
    hexEditor.setColour (juce::TextEditor::textColourId, p.brandDarker);
    hexEditor.applyColourToAllText (p.brandDarker, true);
    hexEditor.setColour (juce::TextEditor::outlineColourId, p.base400);
    hexEditor.setColour (juce::TextEditor::focusedOutlineColourId, p.brand);

    for (auto* button : { &resetButton, &copyButton, &exportButton, &importButton })
    {
        button->setColour (juce::TextButton::buttonColourId, p.base300);
        button->setColour (juce::TextButton::textColourOffId, p.brandDarker);
    }

    repaint();
}

void PaletteSettingsPanel::overrideToggled()
{
    const auto slot = (size_t) getSelectedSlot();

    // Switching on seeds the override with the colour now shown, so nothing changes on screen
    // until the colour is edited.
    if (overrideToggle.getToggleState())
        settings.overrides[slot] = { slotColour (currentPalette(), (int) slot), true };
    else
        settings.overrides[slot].overridden = false; // the colour stays, unread

    paletteChanged();
    refreshSelectedSlot();
}

void PaletteSettingsPanel::resetPalette()
{
    // Back to the default inputs, with every override off.
    settings = PaletteSettings {};
    paletteChanged();
    refreshSelectedSlot();
}

void PaletteSettingsPanel::copyPalette()
{
    juce::SystemClipboard::copyTextToClipboard (paletteToJson (settings));
    // This text stays until the next palette change, when paletteChanged resets it.
    copyButton.setButtonText (copiedText);
}

void PaletteSettingsPanel::chooseFile (bool import)
{
    const auto initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("nimb-palette.json");

    qvui::launchJsonFileChooser (fileChooser, import, import ? "Import Nimb palette" : "Export Nimb palette", initialFile,
                                 [panel = juce::Component::SafePointer<PaletteSettingsPanel> (this), import] (const juce::File& file)
                                 {
                                     fileChosen (panel, import, file);
                                 });
}

juce::String PaletteSettingsPanel::fileChosen (juce::Component::SafePointer<PaletteSettingsPanel> panel, bool import,
                                               const juce::File& file)
{
    // With no panel, or an empty file as the result, nothing is done and no error is returned.
    if (panel == nullptr || file == juce::File())
        return {};

    juce::String error;

    if (import)
    {
        // paletteFromJson leaves the settings untouched on failure, so only a successful import
        // needs the palette re-applied and the controls refreshed.
        error = qvui::importJsonFile (file, tooLargeText,
                                      [&panel] (const juce::String& text) { return paletteFromJson (panel->settings, text); });

        if (error.isEmpty())
        {
            panel->paletteChanged();
            panel->refreshSelectedSlot();
        }
    }
    else
    {
        // The text is built from the settings as they are at the moment the file is chosen.
        error = qvui::exportJsonFile (file, paletteToJson (panel->settings), saveFailedText);
    }

    if (error.isNotEmpty())
        qvui::showWarning (warningTitle, error);

    return error;
}

PaletteSettingsWindow::PaletteSettingsWindow (std::function<void()> onPaletteChanged)
    : qvui::SettingsWindow ("Nimb palette settings", std::make_unique<PaletteSettingsPanel> (std::move (onPaletteChanged)))
{
    setVisible (true);
}

PaletteSettingsPanel& PaletteSettingsWindow::getPanel()
{
    // The content is the panel made in the constructor, so this cast holds as long as the content
    // is not replaced.
    return *static_cast<PaletteSettingsPanel*> (getContentComponent());
}
