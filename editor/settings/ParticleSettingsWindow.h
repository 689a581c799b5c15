#pragma once

#include "editor/components/SparkleComponent.h"
#include "editor/settings/SettingsWindow.h"

#include <memory>
#include <vector>

// One tunable value of the particle field: its label (also its key in the particle file) and
// the slider that edits it.
struct ParticleSettingRow
{
    juce::Label label;
    juce::Slider slider;
    float ParticleSettings::* settingField = nullptr;
};

// Every value of the particle field's settings on a slider, edited in place, with reset, copy to
// the clipboard and the particle file's export and import.
class ParticleSettingsPanel : public qvui::SettingsPanel
{
public:
    static constexpr int nominalWidth = 480;
    static constexpr int nominalHeight = 760;

    explicit ParticleSettingsPanel (SparkleComponent& particleField);
    ~ParticleSettingsPanel() override;

    void resized() override;

    // Sets every slider to its field's value without notification.
    void refreshSliders();
    // Recolours the panel from currentPalette.
    void applyPaletteColours();

    // The particle file's text for the current settings.
    juce::String particlesToJson() const;
    // Applies a particle file's text; returns the error text, empty on success. A failed
    // import changes nothing.
    juce::String particlesFromJson (const juce::String& text);

    // Opens the import or export dialog; its result goes to fileChosen.
    void chooseFile (bool import);

    // What the dialog's completion does with the chosen file (an empty File when cancelled):
    // imports or exports, and shows a failure in the "Particle JSON" warning box. Returns the
    // error text shown; nothing happens when the panel is gone.
    static juce::String fileChosen (juce::Component::SafePointer<ParticleSettingsPanel> panel, bool import,
                                    const juce::File& file);

    const std::vector<std::unique_ptr<ParticleSettingRow>>& getRows() const noexcept { return rows; }
    juce::TextButton& getResetButton() noexcept  { return resetButton; }
    juce::TextButton& getCopyButton() noexcept   { return copyButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextButton& getImportButton() noexcept { return importButton; }

private:
    void addRow (const juce::String& labelText, float ParticleSettings::* field, double minimum, double maximum, double step);
    void settingsChanged();

    SparkleComponent& particleField;
    std::vector<std::unique_ptr<ParticleSettingRow>> rows;
    juce::TextButton resetButton { "Reset defaults" };
    juce::TextButton copyButton { "Copy settings" };
    juce::TextButton exportButton { "Export JSON" };
    juce::TextButton importButton { "Import JSON" };
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParticleSettingsPanel)
};

// The particle settings' desktop window; closing it only hides it.
class ParticleSettingsWindow : public qvui::SettingsWindow
{
public:
    explicit ParticleSettingsWindow (SparkleComponent& particleField);

    ParticleSettingsPanel& getPanel();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParticleSettingsWindow)
};
