#pragma once

#include "editor/settings/PaletteDerivation.h"

#include <juce_core/juce_core.h>

#include <optional>

// The palette text: what the palette window copies to the clipboard, exports and imports.
// One JSON object, written in this order: format, version, brand, accent, error, overrides (the
// switched-on overrides in slot order, {} when there is none) and resolved (all fourteen slots,
// recomputed on every write, ignored on reading). Colours are written as upper-case "#RRGGBB";
// lines end in CR LF.

inline constexpr const char* paletteFormatTag = "quorvant-nimb-palette";
inline constexpr int paletteFormatVersion = 1;

/** The palette text for these settings. */
juce::String paletteToJson (const PaletteSettings& settings);

/** Reads a palette text into `settings`. Returns the error text, empty on success; on any
    failure `settings` is left exactly as it was. */
juce::String paletteFromJson (PaletteSettings& settings, const juce::String& text);

/** A colour text: a JSON string holding six hexadecimal digits after any number of leading
    number signs, white space around it allowed. Always opaque. */
std::optional<juce::Colour> parseHexColour (const juce::var& value);

/** The colour as it is written: "#RRGGBB", upper case, alpha left out. */
juce::String toColourText (juce::Colour colour);
