#pragma once

#include "editor/settings/PaletteDerivation.h"
#include "editor/settings/SettingsWindow.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

// Edits the shared palette settings: pick a slot, see where its colour comes from, change the
// three inputs or give a derived slot a manual colour, reset, copy, export and import. Every
// change is resolved into the palette in force at once and reported through the callback, so
// the editor recolours while the user edits.
class PaletteSettingsPanel : public qvui::SettingsPanel,
                             public juce::ChangeListener
{
public:
    static constexpr int nominalWidth = 440;
    static constexpr int nominalHeight = 560;

    explicit PaletteSettingsPanel (std::function<void()> onPaletteChanged);
    ~PaletteSettingsPanel() override;

    void resized() override;
    // The colour selector's (asynchronous) change notice: stores its colour in the selected slot.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The selected slot is editable when it is an input or a derived slot with its override on.
    bool isSelectedSlotEditable() const;
    // Shows the selected slot: toggle, source text, enabled editors and its colour.
    void refreshSelectedSlot();
    // Applies the hex editor's text (run by Return); invalid text is simply put back.
    void applyHexText();
    // Resolves the shared settings into the palette in force, tells the editor and recolours.
    void paletteChanged();
    // Recolours the panel from currentPalette.
    void applyPaletteColours();

    // Opens the import or export dialog; its result goes to fileChosen.
    void chooseFile (bool import);

    // What the dialog's completion does with the chosen file (an empty File when cancelled):
    // imports or exports, and shows a failure in the "Palette JSON" warning box. Returns the
    // error text shown; nothing happens when the panel is gone.
    static juce::String fileChosen (juce::Component::SafePointer<PaletteSettingsPanel> panel, bool import,
                                    const juce::File& file);

    // The selected slot's position in the slot table.
    int getSelectedSlot() const;

    juce::ToggleButton& getOverrideToggle() noexcept       { return overrideToggle; }
    juce::Label& getSourceLabel() noexcept                 { return sourceLabel; }
    juce::ComboBox& getSlotSelector() noexcept             { return slotSelector; }
    juce::TextEditor& getHexEditor() noexcept              { return hexEditor; }
    juce::ColourSelector& getColourSelector() noexcept     { return colourSelector; }
    juce::TextButton& getResetButton() noexcept            { return resetButton; }
    juce::TextButton& getCopyButton() noexcept             { return copyButton; }
    juce::TextButton& getExportButton() noexcept           { return exportButton; }
    juce::TextButton& getImportButton() noexcept           { return importButton; }

private:
    void storeColour (juce::Colour colour);
    void overrideToggled();
    void resetPalette();
    void copyPalette();

    PaletteSettings& settings;
    juce::ToggleButton overrideToggle;
    juce::Label sourceLabel;
    std::function<void()> onPaletteChanged;
    juce::ComboBox slotSelector;
    juce::TextEditor hexEditor;
    juce::ColourSelector colourSelector { juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                                          | juce::ColourSelector::showColourspace };
    juce::TextButton resetButton { "Reset palette" };
    juce::TextButton copyButton { "Copy palette" };
    juce::TextButton exportButton { "Export JSON" };
    juce::TextButton importButton { "Import JSON" };
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaletteSettingsPanel)
};

// The palette settings' desktop window; closing it only hides it.
class PaletteSettingsWindow : public qvui::SettingsWindow
{
public:
    // `onPaletteChanged` runs after every palette change made in the window.
    explicit PaletteSettingsWindow (std::function<void()> onPaletteChanged);

    PaletteSettingsPanel& getPanel();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaletteSettingsWindow)
};
