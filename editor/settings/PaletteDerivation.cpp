/*
 * Converts colours between 8-bit sRGB and OKLCH and resolves a palette from the shared settings.
 * resolvePalette walks the slot table: input slots copy their settings colour, overridden slots
 * copy the manual colour, and every other slot re-applies to its source input the lightness,
 * chroma ratio and hue offset that its reference colour has to the reference source colour.
 * oklchToColour then brings each derived colour back into the sRGB gamut. The reference palette
 * and the shared settings are each built once, on first use, as function-local statics.
 */
#include "editor/settings/PaletteDerivation.h"

#include <cmath>

namespace
{
// sRGB transfer functions (IEC 61966-2-1).
double srgbToLinear (double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb (double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow (c, 1.0 / 2.4) - 0.055;
}

// The byte scaled as the derivation has always scaled it: multiplied, in single precision, by
// the float nearest 1/255 (not divided by 255, which differs in the last bit for half the bytes).
double byteToUnit (juce::uint8 byte)
{
    constexpr auto oneOver255 = static_cast<float> (1.0 / 255.0);
    return static_cast<double> (static_cast<float> (byte) * oneOver255);
}

// 0..1 to a byte through single precision; halves round to the even neighbour.
juce::uint8 unitToByte (double value)
{
    const auto f = static_cast<float> (value);

    // Written as a negated comparison so that a not-a-number value, for which every comparison is
    // false, also gives 0. Example: 0.5 gives 127.5, which rounds to 128.
    if (! (f > 0.0f))
        return 0;

    if (f >= 1.0f)
        return 255;

    return static_cast<juce::uint8> (juce::roundToInt (f * 255.0f));
}

// A small margin keeps colours that land a rounding error outside the cube.
constexpr double gamutTolerance = 0.000001;

bool isInGamut (const LinearRgb& rgb)
{
    const auto inside = [] (double c) { return c >= -gamutTolerance && c <= 1.0 + gamutTolerance; };
    return inside (rgb.red) && inside (rgb.green) && inside (rgb.blue);
}

// Each bisection step halves the chroma interval, so twenty leave it within 1/1048576 of the
// starting chroma: about 3e-7 for a chroma of 0.3.
constexpr int gamutSearchSteps = 20;

Palette makeReferencePalette()
{
    Palette p;
    p.base0 = juce::Colour (0xFFFEFDFA);
    p.base100 = juce::Colour (0xFFFEFBF6);
    p.base200 = juce::Colour (0xFFFCF7EE);
    p.base300 = juce::Colour (0xFFF3EADA);
    p.base400 = juce::Colour (0xFFF0E1C8);
    p.base500 = juce::Colour (0xFFE3C38D);
    p.base600 = juce::Colour (0xFFCAB591);
    p.brand = juce::Colour (0xFFFFC259);
    p.brandDark = juce::Colour (0xFFC8943B);
    p.brandDarker = juce::Colour (0xFFA37930);
    p.accent = juce::Colour (0xFF9FED39);
    p.accentDark = juce::Colour (0xFF86D520);
    p.accentDarker = juce::Colour (0xFF71B715);
    p.error = juce::Colour (0xFFFF7B72);
    return p;
}

juce::Colour inputFor (const PaletteSettings& settings, int slot)
{
    // Error, and any slot other than brand or accent, falls to the last branch. resolvePalette
    // asks this only for the inputs and for a derived slot's source.
    return slot == brandSlot ? settings.brand : slot == accentSlot ? settings.accent : settings.error;
}
} // namespace

std::optional<int> findPaletteSlot (const juce::String& name)
{
    // Linear search over the fourteen rows. juce::String compares exactly against the char
    // pointer, so "Brand" finds nothing.
    for (size_t i = 0; i < paletteSlots.size(); ++i)
        if (name == paletteSlots[i].name)
            return (int) i;

    return std::nullopt;
}

const Palette& referencePalette()
{
    static const Palette reference = makeReferencePalette();
    return reference;
}

Oklch toOklch (juce::Colour colour)
{
    const auto r = srgbToLinear (byteToUnit (colour.getRed()));
    const auto g = srgbToLinear (byteToUnit (colour.getGreen()));
    const auto b = srgbToLinear (byteToUnit (colour.getBlue()));

    const auto l = std::cbrt (0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const auto m = std::cbrt (0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const auto s = std::cbrt (0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);

    const auto labL = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const auto labA = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const auto labB = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;

    // Hue comes from atan2, so it lies in -π..π here; derived hues built from it by sums can leave
    // that range.
    return { labL, std::hypot (labA, labB), std::atan2 (labB, labA) };
}

LinearRgb oklchToLinearRgb (const Oklch& colour)
{
    const auto labL = colour.lightness;
    const auto labA = colour.chroma * std::cos (colour.hue);
    const auto labB = colour.chroma * std::sin (colour.hue);

    // The steps of toOklch undone in reverse order: the polar form back to a and b, the inverse
    // matrix, cubing, then the LMS-to-linear-sRGB matrix.
    const auto l_ = labL + 0.3963377774 * labA + 0.2158037573 * labB;
    const auto m_ = labL - 0.1055613458 * labA - 0.0638541728 * labB;
    const auto s_ = labL - 0.0894841775 * labA - 1.2914855480 * labB;

    const auto l = l_ * l_ * l_;
    const auto m = m_ * m_ * m_;
    const auto s = s_ * s_ * s_;

    return { 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
             -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
             -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s };
}

juce::Colour oklchToColour (const Oklch& colour)
{
    Oklch c = colour;

    // Negated so that a not-a-number lightness becomes 0; the same form turns a negative or
    // not-a-number chroma into 0.
    if (! (c.lightness >= 0.0))
        c.lightness = 0.0;
    else if (c.lightness > 1.0)
        c.lightness = 1.0;

    if (! (c.chroma > 0.0))
        c.chroma = 0.0;

    auto rgb = oklchToLinearRgb (c);

    if (! isInGamut (rgb))
    {
        // Largest chroma in gamut, at this lightness and hue.
        double lower = 0.0, upper = c.chroma;

        // Chroma 0 at a lightness in 0..1 is a grey taken to lie inside, so lower stays in gamut
        // and upper outside throughout; the in-gamut end is the one kept. With a not-a-number hue
        // every test fails and lower stays 0.
        for (int step = 0; step < gamutSearchSteps; ++step)
        {
            const auto middle = (upper + lower) / 2.0;

            if (isInGamut (oklchToLinearRgb ({ c.lightness, middle, c.hue })))
                lower = middle;
            else
                upper = middle;
        }

        c.chroma = lower;
        rgb = oklchToLinearRgb (c);
    }

    const auto toByte = [] (double linear)
    {
        // Written so that a not-a-number component (a not-a-number hue) ends as 0, not as noise.
        const auto clamped = ! (linear > 0.0) ? 0.0 : (linear > 1.0 ? 1.0 : linear);
        return unitToByte (linearToSrgb (clamped));
    };

    return juce::Colour (toByte (rgb.red), toByte (rgb.green), toByte (rgb.blue), (juce::uint8) 255);
}

Palette resolvePalette (const PaletteSettings& settings)
{
    const auto& reference = referencePalette();
    Palette result;

    for (size_t i = 0; i < paletteSlots.size(); ++i)
    {
        const auto& slot = paletteSlots[i];
        // A member pointer from the table, so the loop writes each of the fourteen fields by
        // index.
        auto& out = result.*slot.colour;

        if (! isDerivedPaletteSlot ((int) i))
        {
            out = inputFor (settings, (int) i);
            continue;
        }

        if (settings.overrides[i].overridden)
        {
            out = settings.overrides[i].colour;
            continue;
        }

        const auto& sourceSlot = paletteSlots[(size_t) slot.source];
        const auto r = toOklch (reference.*slot.colour);
        const auto s = toOklch (reference.*sourceSlot.colour);
        const auto in = toOklch (inputFor (settings, slot.source));

        Oklch derived;
        // Example: a shifted slot whose reference is 0.1 darker than the reference source ends 0.1
        // darker than the input, while a fixed slot keeps its reference lightness. An input with
        // half the reference source's chroma halves the slot's chroma, and the hue keeps the same
        // offset from the input's hue.
        derived.lightness = slot.role == PaletteSlotRole::fixedLightness
                                ? r.lightness
                                : (in.lightness + r.lightness) - s.lightness;
        derived.chroma = r.chroma / s.chroma * in.chroma;
        derived.hue = (r.hue + in.hue) - s.hue;
        out = oklchToColour (derived);
    }

    return result;
}

void applyPaletteSettings (const PaletteSettings& settings)
{
    // Replaces the whole palette at once, so an override switched off since the last call stops
    // showing.
    currentPalette() = resolvePalette (settings);
}

PaletteSettings& sharedPaletteSettings()
{
    // Created with PaletteSettings' defaults on the first call and shared by every later caller.
    static PaletteSettings settings;
    return settings;
}
