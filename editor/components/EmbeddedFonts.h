#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>

// The resource table compiled into the plug-in: resource names (identifier-safe) and the
// original file names, in the same order.
const juce::StringArray& embeddedResourceNames();
const juce::StringArray& embeddedResourceFileNames();

// Returns the bytes of the named resource and sets size, or null with size 0 when the name
// is null, empty or not in the table.
const char* getEmbeddedResource (const char* resourceName, int& size);

namespace qvui
{
struct EmbeddedFontEntry
{
    juce::Typeface::Ptr typeface;
    float heightScale = 1.0f;
};

// Every embedded font file turned into a typeface once, keyed by its file name without the
// extension. Never changes after construction, so it may be read from any thread.
struct EmbeddedFonts
{
    EmbeddedFonts();

    // Looks the key up ignoring case, else the first key containing the family word; the
    // height is an em size, scaled to the font's ascender + descender span. Falls back to the
    // default font at the unscaled height.
    juce::Font getFont (const juce::String& key, const juce::String& family, float height) const;

    // (ascender + |descender|) / unitsPerEm from the font's "hhea" and "head" tables; 1 when
    // the data is malformed.
    static float computeHeightScale (const void* fontData, size_t numBytes) noexcept;

    std::map<juce::String, EmbeddedFontEntry> fonts;
};
} // namespace qvui

// One registry per process while anyone holds it; built again on the next request after the
// last holder let go.
struct SharedFontsHolder
{
    std::shared_ptr<qvui::EmbeddedFonts> get();

    juce::SpinLock lock;
    std::weak_ptr<qvui::EmbeddedFonts> registry;
};

std::shared_ptr<qvui::EmbeddedFonts> getSharedEmbeddedFonts();

// Draws the text once on a single line in the rectangle, without shrinking or an ellipsis.
void drawTextLine (juce::Graphics& g, const juce::String& text, float x, float y, float width, float height,
                   const juce::Font& font, juce::Colour colour, juce::Justification justification);

// A new typeface made from the embedded file whose name up to its first dot equals name
// (ignoring case), or null.
juce::Typeface::Ptr loadEmbeddedTypeface (const juce::String& name);
