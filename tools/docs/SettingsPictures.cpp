#include "tools/docs/Pictures.h"

#include "editor/settings/ParticleSettingsWindow.h"
#include "editor/settings/StereoSymbolSettingsWindow.h"

// The settings panels as their windows show them, at their nominal sizes, with the default
// settings and the palette in force.
namespace
{
const nimbdocs::Picture particleSettingsPicture { "particle-settings.png", []
{
    SparkleComponent particleField { currentPalette() };
    ParticleSettingsPanel panel { particleField };
    return panel.createComponentSnapshot (panel.getLocalBounds());
} };

const nimbdocs::Picture stereoSymbolSettingsPicture { "stereo-symbol-settings.png", []
{
    StereoSymbolSettings settings;
    StereoSymbolSettingsPanel panel { &settings, {} };
    return panel.createComponentSnapshot (panel.getLocalBounds());
} };
} // namespace
