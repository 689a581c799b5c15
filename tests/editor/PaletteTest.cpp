/*
 * Checks the Palette colour defaults against one table, and checks that currentPalette() hands out
 * a single shared, writable instance. Each table row pairs a slot's name with a pointer-to-member
 * and its expected ARGB value, so one loop covers every listed slot on both the default-built
 * palette and the one in force.
 */
#include "editor/components/Palette.h"

#include <gtest/gtest.h>

namespace
{
struct SlotDefault
{
    const char* name;
    // Pointer to a Palette colour member, applied with .* to whichever palette is being checked.
    juce::Colour Palette::*slot;
    juce::uint32 argb;
};

const SlotDefault slotDefaults[] = {
    { "base0", &Palette::base0, 0xFFFFFCFD },         { "base100", &Palette::base100, 0xFFFFFAFB },
    { "base200", &Palette::base200, 0xFFFFF4F7 },     { "base300", &Palette::base300, 0xFFFFE3EB },
    { "base400", &Palette::base400, 0xFFFFD6E3 },     { "base500", &Palette::base500, 0xFFFFACC9 },
    { "base600", &Palette::base600, 0xFFE1A4B8 },     { "brand", &Palette::brand, 0xFFFF69AC },
    { "brandDark", &Palette::brandDark, 0xFFC0447F }, { "brandDarker", &Palette::brandDarker, 0xFF973262 },
    { "accent", &Palette::accent, 0xFFFB6F6F },       { "accentDark", &Palette::accentDark, 0xFFE05A59 },
    { "accentDarker", &Palette::accentDarker, 0xFFBB4645 }, { "error", &Palette::error, 0xFFFF7B72 },
};
} // namespace

TEST (Palette, DefaultsAndCurrentPaletteMatchTheSlotTable)
{
    const Palette defaults;
    const auto& inForce = currentPalette();

    for (const auto& entry : slotDefaults)
    {
        // Names the slot in any failure message, since the loop alone would not show which row
        // differed.
        SCOPED_TRACE (entry.name);
        EXPECT_EQ ((defaults.*entry.slot).getARGB(), entry.argb);
        EXPECT_EQ ((inForce.*entry.slot).getARGB(), entry.argb);
    }
}

TEST (Palette, CurrentPaletteIsOneSharedInstanceThatCopiesStayApartFrom)
{
    auto& inForce = currentPalette();
    ASSERT_EQ (&inForce, &currentPalette());

    // Saved before the edit and assigned back at the end, because the shared palette outlives this
    // test and later tests expect the defaults.
    const auto saved = inForce;
    Palette editorCopy = inForce;

    inForce.brand = juce::Colour (0xFF123456);
    EXPECT_EQ (currentPalette().brand.getARGB(), 0xFF123456u);
    // The copy keeps the default brand value, so copying from currentPalette() gives an
    // independent object rather than a reference.
    EXPECT_EQ (editorCopy.brand.getARGB(), 0xFFFF69ACu);

    inForce = saved;
}
