#include "tools/docs/Pictures.h"

#include "editor/settings/PaletteSettingsWindow.h"

// The palette settings panel as its window shows it at its nominal size: once with the default
// palette and once with a pure blue brand, which takes the derived slots out of gamut and shows
// them brought back.
namespace
{
juce::Image renderPaletteSettings (juce::Colour brand)
{
    auto& shared = sharedPaletteSettings();
    const auto savedSettings = shared;
    const auto savedPalette = currentPalette();

    shared = PaletteSettings {};
    shared.brand = brand;

    juce::Image image;
    {
        PaletteSettingsPanel panel { {} };
        image = panel.createComponentSnapshot (panel.getLocalBounds());
    }

    shared = savedSettings;
    currentPalette() = savedPalette;
    return image;
}

const nimbdocs::Picture defaultPalettePicture { "palette-settings.png", []
{
    return renderPaletteSettings (PaletteSettings {}.brand);
} };

const nimbdocs::Picture blueBrandPalettePicture { "palette-settings-blue-brand.png", []
{
    return renderPaletteSettings (juce::Colour (0xFF0000FF));
} };
} // namespace
