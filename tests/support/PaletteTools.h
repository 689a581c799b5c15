#pragma once

// Comparisons of palette settings and palettes for the palette tests.

#include "editor/settings/PaletteDerivation.h"

#include <gtest/gtest.h>

namespace nimbtest
{
// Every field of the record, switched-off override colours included: a refused import must
// leave all of it as it was.
inline ::testing::AssertionResult sameRecord (const PaletteSettings& a, const PaletteSettings& b)
{
    for (size_t i = 0; i < a.overrides.size(); ++i)
        if (a.overrides[i].colour != b.overrides[i].colour || a.overrides[i].overridden != b.overrides[i].overridden)
            return ::testing::AssertionFailure() << "override of " << paletteSlots[i].name << " differs";

    if (a.brand != b.brand || a.accent != b.accent || a.error != b.error)
        return ::testing::AssertionFailure() << "inputs differ";

    return ::testing::AssertionSuccess();
}

// What a palette text carries: the inputs and the switched-on overrides.
inline ::testing::AssertionResult sameMeaning (const PaletteSettings& a, const PaletteSettings& b)
{
    for (size_t i = 0; i < a.overrides.size(); ++i)
    {
        const auto& x = a.overrides[i];
        const auto& y = b.overrides[i];

        if (x.overridden != y.overridden || (x.overridden && x.colour != y.colour))
            return ::testing::AssertionFailure() << "override of " << paletteSlots[i].name << " differs";
    }

    if (a.brand != b.brand || a.accent != b.accent || a.error != b.error)
        return ::testing::AssertionFailure() << "inputs differ";

    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult samePalette (const Palette& a, const Palette& b)
{
    for (const auto& slot : paletteSlots)
        if (a.*slot.colour != b.*slot.colour)
            return ::testing::AssertionFailure() << slot.name << " is " << (a.*slot.colour).toDisplayString (true)
                                                 << ", not " << (b.*slot.colour).toDisplayString (true);

    return ::testing::AssertionSuccess();
}
} // namespace nimbtest
