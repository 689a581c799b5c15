#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user settings file, "Settings.xml" in the folder "QuorvantNimb" of the user's
// application-data folder. Keys: windowWidth, windowHeight, windowScaleFactor,
// particleEffectsEnabled; values are text and read with the framework's property-set rules.
//
// Each editor window opens its own object and saves it right after each group of writes.
// When no per-user folder can be found the object has no file: values live in memory only
// and every save is refused.
std::unique_ptr<juce::PropertiesFile> openUserSettings();
