/*
 * Pins how palette settings resolve into a full palette: the brand, accent and error inputs are
 * derived through OKLCH into named slots, and switched-on per-slot overrides replace results. The
 * tests check bit-exact vectors, the defaults and the reference palette, and which slots each
 * input moves. They also check base-tone lightness, overrides, degenerate and out-of-gamut OKLCH
 * input, and that applyPaletteSettings replaces the palette in force. Slots are read by index
 * through the paletteSlots table of member pointers.
 */
#include "editor/settings/PaletteDerivation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// One expected value: a slot name for findPaletteSlot and a packed ARGB colour.
struct SlotValue
{
    const char* slot;
    juce::uint32 argb;
};

// Three packed ARGB inputs and the slot values they must produce.
struct DerivationCase
{
    const char* name;
    juce::uint32 brand, accent, error;
    std::vector<SlotValue> expected;
};

// Bit-exact derivations; a row names only the slots it pins down.
const DerivationCase derivationCases[] = {
    { "defaults", 0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72,
      { { "base0", 0xFFFFFCFD }, { "base100", 0xFFFFFAFB }, { "base200", 0xFFFFF4F7 }, { "base300", 0xFFFFE3EB },
        { "base400", 0xFFFFD6E3 }, { "base500", 0xFFFFACC9 }, { "base600", 0xFFE1A4B8 }, { "brand", 0xFFFF69AC },
        { "brandDark", 0xFFC0447F }, { "brandDarker", 0xFF973262 }, { "accent", 0xFFFB6F6F },
        { "accentDark", 0xFFE05A59 }, { "accentDarker", 0xFFBB4645 }, { "error", 0xFFFF7B72 } } },
    { "reference inputs give the reference palette", 0xFFFFC259, 0xFF9FED39, 0xFFFF7B72,
      { { "base0", 0xFFFEFDFA }, { "base100", 0xFFFEFBF6 }, { "base200", 0xFFFCF7EE }, { "base300", 0xFFF3EADA },
        { "base400", 0xFFF0E1C8 }, { "base500", 0xFFE3C38D }, { "base600", 0xFFCAB591 }, { "brand", 0xFFFFC259 },
        { "brandDark", 0xFFC8943B }, { "brandDarker", 0xFFA37930 }, { "accent", 0xFF9FED39 },
        { "accentDark", 0xFF86D520 }, { "accentDarker", 0xFF71B715 }, { "error", 0xFFFF7B72 } } },
    { "neutral grey stays neutral", 0xFF808080, 0xFF808080, 0xFFFF7B72,
      { { "base0", 0xFFFDFDFD }, { "base100", 0xFFFBFBFB }, { "base200", 0xFFF7F7F7 }, { "base300", 0xFFEBEBEB },
        { "base400", 0xFFE3E3E3 }, { "base500", 0xFFC8C8C8 }, { "base600", 0xFFB8B8B8 },
        { "brandDark", 0xFF555555 }, { "brandDarker", 0xFF3B3B3B },
        { "accentDark", 0xFF6B6B6B }, { "accentDarker", 0xFF535353 } } },
    { "pure blue is brought into gamut", 0xFF0000FF, 0xFFFB6F6F, 0xFFFF7B72,
      { { "base0", 0xFFFCFDFF }, { "base400", 0xFFD6E3FF }, { "brandDark", 0xFF00207A }, { "brandDarker", 0xFF000C4A },
        { "accentDark", 0xFFE05A59 } } },
    { "pure red", 0xFFFF0000, 0xFFFB6F6F, 0xFFFF7B72,
      { { "base0", 0xFFFFFCFB }, { "base600", 0xFFF1A090 }, { "brandDark", 0xFFB10007 }, { "brandDarker", 0xFF820001 } } },
    // A channel of exactly 148.5: rounding halves up would give 0x95.
    { "a half rounds to even", 0xFF93EA5C, 0xFFFB6F6F, 0xFFFF7B72, { { "brandDarker", 0xFF5A9431 } } },
    // Dividing the byte by 255 instead of multiplying by the float 1/255 gives another byte.
    { "bytes scale by the float 1/255", 0xFF12840E, 0xFFFB6F6F, 0xFFFF7B72, { { "brandDarker", 0xFF023600 } } },
    { "black brand gives black shades", 0xFF000000, 0xFFFB6F6F, 0xFFFF7B72,
      { { "brandDark", 0xFF000000 }, { "brandDarker", 0xFF000000 } } },
};

// Sets only the three inputs and leaves every other setting as a default PaletteSettings has it.
PaletteSettings settingsWithInputs (juce::uint32 brand, juce::uint32 accent, juce::uint32 error)
{
    PaletteSettings settings;
    settings.brand = juce::Colour (brand);
    settings.accent = juce::Colour (accent);
    settings.error = juce::Colour (error);
    return settings;
}

// paletteSlots maps an index to a pointer to a Palette colour member, so one loop can visit every
// slot. The index must be below paletteSlotCount.
juce::Colour slotColour (const Palette& palette, int slot)
{
    return palette.*paletteSlots[(size_t) slot].colour;
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (PaletteDerivation, ResolvesTheKnownVectorsBitForBit)
{
    for (const auto& c : derivationCases)
    {
        SCOPED_TRACE (c.name);
        const auto palette = resolvePalette (settingsWithInputs (c.brand, c.accent, c.error));

        for (const auto& e : c.expected)
        {
            SCOPED_TRACE (e.slot);
            const auto slot = findPaletteSlot (e.slot);
            // ASSERT stops this row at a misspelt slot name instead of dereferencing an empty
            // optional.
            ASSERT_TRUE (slot.has_value());
            // The colours are compared as display strings with alpha, so a mismatch shows both
            // colours in readable form.
            EXPECT_EQ (slotColour (palette, *slot).toDisplayString (true), juce::Colour (e.argb).toDisplayString (true));
        }
    }
}

TEST (PaletteDerivation, DefaultSettingsResolveToThePaletteInForceAtStartAndReferenceIsExact)
{
    // A default-constructed Palette is the palette in force at start, and resolving default
    // settings must reproduce it slot for slot. Resolving the reference palette's own three inputs
    // must give the reference back exactly.
    const Palette defaults;
    const auto resolved = resolvePalette (PaletteSettings {});
    const auto& reference = referencePalette();
    const auto fromReference = resolvePalette (settingsWithInputs (reference.brand.getARGB(), reference.accent.getARGB(),
                                                                   reference.error.getARGB()));

    for (int i = 0; i < paletteSlotCount; ++i)
    {
        SCOPED_TRACE (paletteSlots[(size_t) i].name);
        EXPECT_EQ (slotColour (resolved, i), slotColour (defaults, i));
        EXPECT_EQ (slotColour (fromReference, i), slotColour (reference, i));
    }
}

TEST (PaletteDerivation, EachInputMovesOnlyTheSlotsThatFollowIt)
{
    const auto base = resolvePalette (PaletteSettings {});

    struct Change
    {
        const char* name;
        PaletteSettings settings;
        std::vector<int> moved;
    };

    // Accent moves its own three slots and error only its own. Brand moves slots 0 to 9: the seven
    // base tones, brand and its two darker shades. Every other slot must stay bit-identical.
    const Change changes[] = {
        { "accent", settingsWithInputs (0xFFFF69AC, 0xFF3050C0, 0xFFFF7B72), { accentSlot, accentSlot + 1, accentSlot + 2 } },
        { "error", settingsWithInputs (0xFFFF69AC, 0xFFFB6F6F, 0xFF102030), { errorSlot } },
        { "brand", settingsWithInputs (0xFF3050C0, 0xFFFB6F6F, 0xFFFF7B72), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        const auto palette = resolvePalette (change.settings);

        for (int i = 0; i < paletteSlotCount; ++i)
        {
            SCOPED_TRACE (paletteSlots[(size_t) i].name);
            // A slot counts as moved when any byte differs, so the check also catches a slot that
            // changed when it should have stayed.
            const bool shouldMove = std::find (change.moved.begin(), change.moved.end(), i) != change.moved.end();
            EXPECT_EQ (slotColour (palette, i) != slotColour (base, i), shouldMove);
        }
    }
}

TEST (PaletteDerivation, BaseTonesKeepTheirReferenceLightnessWhateverTheBrand)
{
    // The brands differ widely in hue and lightness, so the check is not tied to one colour
    // family.
    for (const auto brand : { 0xFF0000FFu, 0xFF202020u, 0xFFFFFF00u, 0xFF12840Eu })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) brand));
        const auto palette = resolvePalette (settingsWithInputs (brand, 0xFFFB6F6F, 0xFFFF7B72));

        // Slots 0 to 6 are the base tones. Each must stay within 0.004 OKLCH lightness of the same
        // reference slot, whatever the brand does to it.
        for (int i = 0; i <= 6; ++i)
            EXPECT_NEAR (toOklch (slotColour (palette, i)).lightness, toOklch (slotColour (referencePalette(), i)).lightness, 0.004)
                << paletteSlots[(size_t) i].name;
    }
}

TEST (PaletteDerivation, OverridesAreUsedAsStoredOnlyWhileSwitchedOnAndNeverForInputs)
{
    PaletteSettings settings;
    settings.overrides[3] = { juce::Colour (0x80123456), true };   // base300, kept as stored, alpha included
    settings.overrides[9] = { juce::Colour (0xFF00FF00), false };  // brandDarker, switched off
    // Overrides on the brand and error input slots are ignored even when switched on; the inputs
    // come only from the settings' colour fields.
    settings.overrides[brandSlot] = { juce::Colour (0xFF000000), true };
    settings.overrides[errorSlot] = { juce::Colour (0xFF000000), true };

    const auto palette = resolvePalette (settings);
    const Palette defaults;

    EXPECT_EQ (palette.base300.getARGB(), 0x80123456u);
    EXPECT_EQ (palette.brandDarker, defaults.brandDarker);
    EXPECT_EQ (palette.brand, defaults.brand);
    EXPECT_EQ (palette.error, defaults.error);
    // base200 keeps its default too, so the base300 override does not spill into the neighbouring
    // slot.
    EXPECT_EQ (palette.base200, defaults.base200);
}

TEST (PaletteDerivation, OklchToColourCopesWithDegenerateChromaAndLightness)
{
    // The reference grey is lightness 0.7 with zero chroma. It must have equal channels, and every
    // degenerate chroma below must give that same colour.
    const auto grey = oklchToColour ({ 0.7, 0.0, 1.0 });
    ASSERT_EQ (grey.getRed(), grey.getGreen());
    ASSERT_EQ (grey.getGreen(), grey.getBlue());

    struct Case
    {
        const char* name;
        Oklch input;
        juce::Colour expected;
    };

    // Lightness above 1 gives white, while negative or NaN lightness gives black; these outcomes
    // hold even with non-zero chroma.
    const Case cases[] = {
        { "not-a-number chroma", { 0.7, notANumber, 1.0 }, grey },
        { "negative chroma", { 0.7, -0.3, 1.0 }, grey },
        { "huge chroma finds nothing in gamut", { 0.7, 1.0e6, 1.0 }, grey },
        { "infinite chroma", { 0.7, infinity, 1.0 }, grey },
        { "lightness above one", { 1.5, 0.0, 0.0 }, juce::Colour (0xFFFFFFFF) },
        { "negative lightness", { -0.2, 0.1, 0.0 }, juce::Colour (0xFF000000) },
        { "not-a-number lightness", { notANumber, 0.1, 0.0 }, juce::Colour (0xFF000000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (oklchToColour (c.input).toDisplayString (true), c.expected.toDisplayString (true));
    }
}

TEST (PaletteDerivation, OutOfGamutChromaIsReducedKeepingLightnessAndHue)
{
    const Oklch vivid { 0.6, 0.5, 2.0 };
    const auto linear = oklchToLinearRgb (vivid);
    // This guards the premise: a colour already in gamut would prove nothing about the mapping.
    ASSERT_TRUE (linear.red < 0.0 || linear.green > 1.0 || linear.blue < 0.0) << "the case must start out of gamut";

    const auto mapped = oklchToColour (vivid);
    const auto back = toOklch (mapped);

    // The mapping must keep full alpha, lightness within 0.005 and hue within 0.02. It lowers
    // chroma only part of the way, staying above 0.1 of the requested 0.5.
    EXPECT_EQ (mapped.getAlpha(), 255);
    EXPECT_NEAR (back.lightness, vivid.lightness, 0.005);
    EXPECT_NEAR (back.hue, vivid.hue, 0.02);
    EXPECT_LT (back.chroma, vivid.chroma);
    EXPECT_GT (back.chroma, 0.1);
}

TEST (PaletteDerivation, ApplyOverwritesThePaletteInForceWhole)
{
    auto& inForce = currentPalette();
    // The palette in force is shared state, so a copy is taken and written back at the end. EXPECT
    // failures do not return early, so the restore always runs.
    const auto saved = inForce;

    auto settings = settingsWithInputs (0xFF0000FF, 0xFF808080, 0xFF102030);
    // The override on slot 0 makes the check cover overrides as well as derived slots.
    settings.overrides[0] = { juce::Colour (0xFF010203), true };
    applyPaletteSettings (settings);

    const auto expected = resolvePalette (settings);
    // Every slot of the palette in force must equal a fresh resolvePalette of the same settings,
    // so nothing from the previous palette survives.
    for (int i = 0; i < paletteSlotCount; ++i)
        EXPECT_EQ (slotColour (inForce, i), slotColour (expected, i)) << paletteSlots[(size_t) i].name;

    inForce = saved;
}

TEST (PaletteDerivation, SlotNamesMatchExactly)
{
    // Lookup is exact and case-sensitive: a different capital letter or a trailing space finds
    // nothing.
    EXPECT_EQ (findPaletteSlot ("brandDarker"), std::optional<int> (9));
    EXPECT_FALSE (findPaletteSlot ("Base0").has_value());
    EXPECT_FALSE (findPaletteSlot ("base0 ").has_value());
}
