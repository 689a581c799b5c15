#pragma once

#include "editor/components/Palette.h"

#include <array>
#include <optional>

// The palette is derived from three input colours (brand, accent, error): every other slot keeps
// the lightness step, relative chroma and hue offset that it has to its source colour in a fixed
// reference palette, measured in OKLCH. Any derived slot can be given a manual colour instead.
// Everything here runs on the message thread.

/** One colour in the polar form of OKLab. */
struct Oklch
{
    double lightness = 0.0; // OKLab L: 0 is black, 1 is white
    double chroma = 0.0;    // sqrt (a² + b²), 0 or more
    double hue = 0.0;       // atan2 (b, a) in radians, not wrapped
};

/** Linear sRGB components, not clamped. */
struct LinearRgb
{
    double red = 0.0, green = 0.0, blue = 0.0;
};

/** A manual colour for one slot; `colour` is read only while `overridden` is true. */
struct PaletteOverride
{
    juce::Colour colour;
    bool overridden = false;
};

inline constexpr int paletteSlotCount = 14;

/** Everything a palette is resolved from. The override entries of the three input slots exist
    but are never set and never read. */
struct PaletteSettings
{
    std::array<PaletteOverride, paletteSlotCount> overrides {};
    juce::Colour brand { 0xFFFF69AC };
    juce::Colour accent { 0xFFFB6F6F };
    juce::Colour error { 0xFFFF7B72 };
};

/** How a slot gets its colour. */
enum class PaletteSlotRole
{
    input,            // brand and accent: taken from the settings
    independent,      // error: taken from the settings, read by no derivation
    fixedLightness,   // the base tones: the reference lightness, whatever the input's
    shiftedLightness  // the dark shades: move with the input's lightness
};

/** One row of the slot table. The names are the palette file's keys and the palette window's
    list entries, compared exactly (case included). */
struct PaletteSlot
{
    const char* name;
    juce::Colour Palette::*colour;
    PaletteSlotRole role;
    int source; // the input slot a derived slot follows; the slot itself for inputs
};

inline constexpr int brandSlot = 7;
inline constexpr int accentSlot = 10;
inline constexpr int errorSlot = 13;

/** The fourteen slots in slot order; a slot's position is its index here. */
inline constexpr std::array<PaletteSlot, paletteSlotCount> paletteSlots { {
    { "base0",        &Palette::base0,        PaletteSlotRole::fixedLightness,   brandSlot },
    { "base100",      &Palette::base100,      PaletteSlotRole::fixedLightness,   brandSlot },
    { "base200",      &Palette::base200,      PaletteSlotRole::fixedLightness,   brandSlot },
    { "base300",      &Palette::base300,      PaletteSlotRole::fixedLightness,   brandSlot },
    { "base400",      &Palette::base400,      PaletteSlotRole::fixedLightness,   brandSlot },
    { "base500",      &Palette::base500,      PaletteSlotRole::fixedLightness,   brandSlot },
    { "base600",      &Palette::base600,      PaletteSlotRole::fixedLightness,   brandSlot },
    { "brand",        &Palette::brand,        PaletteSlotRole::input,            brandSlot },
    { "brandDark",    &Palette::brandDark,    PaletteSlotRole::shiftedLightness, brandSlot },
    { "brandDarker",  &Palette::brandDarker,  PaletteSlotRole::shiftedLightness, brandSlot },
    { "accent",       &Palette::accent,       PaletteSlotRole::input,            accentSlot },
    { "accentDark",   &Palette::accentDark,   PaletteSlotRole::shiftedLightness, accentSlot },
    { "accentDarker", &Palette::accentDarker, PaletteSlotRole::shiftedLightness, accentSlot },
    { "error",        &Palette::error,        PaletteSlotRole::independent,      errorSlot },
} };

/** True for the eleven slots that are derived (or overridden), false for the three inputs. */
constexpr bool isDerivedPaletteSlot (int slot)
{
    const auto role = paletteSlots[(size_t) slot].role;
    return role == PaletteSlotRole::fixedLightness || role == PaletteSlotRole::shiftedLightness;
}

/** The slot with exactly this name, if there is one. */
std::optional<int> findPaletteSlot (const juce::String& name);

/** The palette the derivation is relative to: each derived slot keeps its relation to its
    source's reference colour (FFFFC259 for brand, FF9FED39 for accent). */
const Palette& referencePalette();

/** The colour in OKLCH; alpha is ignored. */
Oklch toOklch (juce::Colour colour);

/** The colour in linear sRGB, possibly out of gamut. */
LinearRgb oklchToLinearRgb (const Oklch& colour);

/** An opaque sRGB colour: lightness clamped to 0..1, chroma reduced by bisection (lightness
    and hue kept) until the colour fits the gamut. */
juce::Colour oklchToColour (const Oklch& colour);

/** The palette these settings describe. */
Palette resolvePalette (const PaletteSettings& settings);

/** Resolves the settings and overwrites the palette in force with the result. Tells no one:
    whoever calls it has the editor take the new colours. */
void applyPaletteSettings (const PaletteSettings& settings);

/** The one process-wide palette settings record that every palette panel edits; created with
    the defaults on first use, never stored anywhere unless the user exports it. */
PaletteSettings& sharedPaletteSettings();
