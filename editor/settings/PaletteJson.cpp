/*
 * Writes and reads the palette text. paletteToJson builds the object from the settings and from a
 * fresh resolvePalette, so the resolved block matches the settings it is written with.
 * paletteFromJson parses into a local PaletteSettings started from the defaults, and copies it
 * over the caller's only after every check passes. Both directions share the colour text rules of
 * parseHexColour and toColourText.
 */
#include "editor/settings/PaletteJson.h"

#include "editor/settings/JsonFiles.h"

namespace
{
// The digits a colour text may hold, in either case; containsOnly tests each character against
// this set.
constexpr const char* hexDigits = "0123456789abcdefABCDEF";
constexpr int colourTextDigits = 6;

// Leading white space and number signs, as a typed or imported colour may carry them.
juce::String stripColourText (const juce::String& text)
{
    // Trims first, then drops '#' characters, so "  ##ffc259 " gives "ffc259", while "# ffc259"
    // keeps its inner space and fails the digit check.
    auto digits = text.trim();

    while (digits.startsWithChar ('#'))
        digits = digits.substring (1);

    return digits;
}

juce::var colourVar (juce::Colour colour)
{
    return toColourText (colour);
}
} // namespace

juce::String toColourText (juce::Colour colour)
{
    // Example: 0xFF00A1B2 masks to 0x00A1B2, whose hex text "a1b2" is padded to "00a1b2" and
    // upper-cased to "#00A1B2".
    return "#" + juce::String::toHexString ((int) (colour.getARGB() & 0x00FFFFFFu)).paddedLeft ('0', colourTextDigits).toUpperCase();
}

std::optional<juce::Colour> parseHexColour (const juce::var& value)
{
    // A JSON number is refused even if its digits would make a colour; only a string can be a
    // colour.
    if (! value.isString())
        return std::nullopt;

    const auto digits = stripColourText (value.toString());

    if (digits.length() != colourTextDigits || ! digits.containsOnly (hexDigits))
        return std::nullopt;

    // Alpha is forced to FF, so every parsed colour is opaque.
    return juce::Colour (0xFF000000u | (juce::uint32) digits.getHexValue32());
}

juce::String paletteToJson (const PaletteSettings& settings)
{
    // Each object is handed to a juce::var, whose reference count owns it from then on.
    auto* overrides = new juce::DynamicObject();
    for (size_t i = 0; i < paletteSlots.size(); ++i)
        if (isDerivedPaletteSlot ((int) i) && settings.overrides[i].overridden)
            overrides->setProperty (paletteSlots[i].name, colourVar (settings.overrides[i].colour));

    const auto resolvedPalette = resolvePalette (settings);
    auto* resolved = new juce::DynamicObject();
    for (const auto& slot : paletteSlots)
        resolved->setProperty (slot.name, colourVar (resolvedPalette.*slot.colour));

    // Read before the object goes into the root, for the text replacement below.
    const bool noOverrides = overrides->getProperties().isEmpty();

    auto* root = new juce::DynamicObject();
    root->setProperty ("format", paletteFormatTag);
    root->setProperty ("version", paletteFormatVersion);
    root->setProperty ("brand", colourVar (settings.brand));
    root->setProperty ("accent", colourVar (settings.accent));
    root->setProperty ("error", colourVar (settings.error));
    root->setProperty ("overrides", juce::var (overrides));
    root->setProperty ("resolved", juce::var (resolved));

    // The framework's writer ends every line with CR LF; it spreads an empty object over two
    // lines, which the file format writes as {}.
    auto text = juce::JSON::toString (juce::var (root));

    // The searched text is the empty object at the root's indent. If the framework spaced it
    // otherwise, nothing is replaced and the text is still valid JSON.
    if (noOverrides)
        text = text.replace ("\"overrides\": {\r\n  }", "\"overrides\": {}");

    return text;
}

juce::String paletteFromJson (PaletteSettings& settings, const juce::String& text)
{
    juce::var parsed;
    if (const auto error = qvui::parseJsonDocument (text, parsed); error.isNotEmpty())
        return error;

    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return "Expected a JSON object.";

    // A missing format key is accepted; only a different tag is refused.
    if (object->hasProperty ("format") && object->getProperty ("format").toString() != paletteFormatTag)
        return "Unsupported palette format.";

    // The stored value's kind decides the comparison: 1, 1.0, "1" and true pass.
    if (object->hasProperty ("version") && object->getProperty ("version") != juce::var (paletteFormatVersion))
        return "Unsupported palette version.";

    // Starts from the defaults, so an omitted error colour or override reads as the default, not
    // as what `settings` held before.
    PaletteSettings read;

    struct Input
    {
        const char* key;
        juce::Colour PaletteSettings::*field;
        bool required;
    };

    const Input inputs[] = { { "brand", &PaletteSettings::brand, true },
                             { "accent", &PaletteSettings::accent, true },
                             { "error", &PaletteSettings::error, false } };

    for (const auto& input : inputs)
    {
        // Brand and accent must be present and valid; error is checked only when its key is there.
        if (! input.required && ! object->hasProperty (input.key))
            continue;

        const auto colour = parseHexColour (object->getProperty (input.key));
        if (! colour)
            return juce::String ("Missing or invalid colour: ") + input.key;

        read.*input.field = *colour;
    }

    if (object->hasProperty ("overrides"))
    {
        auto* overrides = object->getProperty ("overrides").getDynamicObject();
        if (overrides == nullptr)
            return "Overrides must be a JSON object.";

        for (const auto& property : overrides->getProperties())
        {
            const auto key = property.name.toString();
            const auto slot = findPaletteSlot (key);

            // Input slot names such as "brand" are refused here, the same as unknown names.
            if (! slot || ! isDerivedPaletteSlot (*slot))
                return "Unknown secondary colour: " + key;

            const auto colour = parseHexColour (property.value);
            if (! colour)
                return "Invalid override colour: " + key;

            read.overrides[(size_t) *slot] = { *colour, true };
        }
    }
    else
    {
        // Without an overrides object, derived slot names at the top level are the overrides.
        for (size_t i = 0; i < paletteSlots.size(); ++i)
        {
            // Exported files always carry an overrides object, and their resolved block is nested,
            // so its slot names never reach this loop.
            const auto* name = paletteSlots[i].name;

            if (! isDerivedPaletteSlot ((int) i) || ! object->hasProperty (name))
                continue;

            const auto colour = parseHexColour (object->getProperty (name));
            if (! colour)
                return juce::String ("Invalid colour: ") + name;

            read.overrides[i] = { *colour, true };
        }
    }

    settings = read;
    return {};
}
