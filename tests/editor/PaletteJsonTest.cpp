/*
 * Tests the palette's JSON reader and writer. Tables of refused and accepted texts run through
 * paletteFromJson against a record preset by busyRecord, so a refusal must leave every field as it
 * was and an acceptance must replace every field, including overrides the text does not name.
 * parseHexColour is checked on its own for which values count as a colour. paletteToJson is pinned
 * byte for byte for the defaults and checked for slot-ordered overrides and a recomputed resolved
 * block. A seeded random round trip checks that written text reads back with the same meaning and
 * rewrites to identical text.
 */
#include "editor/settings/PaletteJson.h"

#include "support/PaletteTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using nimbtest::sameMeaning;
using nimbtest::sameRecord;

// A record unlike the defaults in every field, so that any partial write shows.
PaletteSettings busyRecord()
{
    PaletteSettings s;
    s.brand = juce::Colour (0xFF102030);
    s.accent = juce::Colour (0xFF405060);
    s.error = juce::Colour (0xFF708090);
    // Slot 1 is overridden and switched on, while slot 9 holds a colour but is switched off, so a
    // reader that replaces the record must also clear switched-off entries.
    s.overrides[1] = { juce::Colour (0xFFAABBCC), true };
    s.overrides[9] = { juce::Colour (0xFF010203), false };
    return s;
}

// Builds an object with the two required colours and appends the given members after a comma: with
// empty members the result is {"brand": "#FF69AC", "accent": "#FB6F6F"}, and validWith
// (R"("version": 2)") gives the same object with , "version": 2 before the closing brace.
std::string validWith (const std::string& members)
{
    return R"({"brand": "#FF69AC", "accent": "#FB6F6F")" + (members.empty() ? std::string() : ", " + members) + "}";
}

// One text paletteFromJson must refuse, with the exact error text it must return when one is
// listed.
struct RefusedCase
{
    const char* name;
    std::string text;
    const char* error; // nullptr: the parser's own description, whatever its wording
};

// Cases run from JSON syntax and top-level shape through format, version, the two required inputs,
// the optional error colour and the overrides object to overrides given at the top level. Listed
// errors are compared for equality, so changing a message in the reader means changing it here.
const RefusedCase refusedCases[] = {
    { "empty text", "", "Expected a JSON object." },
    { "white space only", " \r\n\t", "Expected a JSON object." },
    // The framework's parser itself refuses a top level that is neither an object nor an array.
    { "a number at the top", "5", nullptr },
    { "an array at the top", "[]", "Expected a JSON object." },
    { "a string at the top", "\"brand\"", nullptr },
    { "unclosed object", R"({"brand": "#FF69AC")", nullptr },
    { "text after the object", validWith ("") + " trailing", nullptr },
    { "a second object", validWith ("") + "{}", nullptr },
    { "minus dollar", validWith (R"("version": -$)"), nullptr },
    { "minus slash", validWith (R"("version": -/)"), nullptr },
    { "empty property name", validWith (R"("": "#000000")"), nullptr },
    { "deep nesting", R"({"brand": )" + std::string (100000, '[') + std::string (100000, ']') + "}", nullptr },
    { "deep nesting, unclosed", std::string (200000, '['), nullptr },
    { "another format", validWith (R"("format": "quorvant-nimb-particles")"), "Unsupported palette format." },
    { "format in another case", validWith (R"("format": "Quorvant-Nimb-Palette")"), "Unsupported palette format." },
    { "null format", validWith (R"("format": null)"), "Unsupported palette format." },
    { "version 2", validWith (R"("version": 2)"), "Unsupported palette version." },
    { "version \"2\"", validWith (R"("version": "2")"), "Unsupported palette version." },
    { "version \"1.0\"", validWith (R"("version": "1.0")"), "Unsupported palette version." },
    { "version 1.5", validWith (R"("version": 1.5)"), "Unsupported palette version." },
    { "version false", validWith (R"("version": false)"), "Unsupported palette version." },
    { "version null", validWith (R"("version": null)"), "Unsupported palette version." },
    { "version [1]", validWith (R"("version": [1])"), "Unsupported palette version." },
    { "version {}", validWith (R"("version": {})"), "Unsupported palette version." },
    { "version 2^64 + 1 does not wrap to 1", validWith (R"("version": 18446744073709551617)"), "Unsupported palette version." },
    { "no brand", R"({"accent": "#FB6F6F"})", "Missing or invalid colour: brand" },
    { "no accent", R"({"brand": "#FF69AC"})", "Missing or invalid colour: accent" },
    { "brand #FFF", R"({"brand": "#FFF", "accent": "#FB6F6F"})", "Missing or invalid colour: brand" },
    { "brand with alpha digits", R"({"brand": "FF69ACFF", "accent": "#FB6F6F"})", "Missing or invalid colour: brand" },
    { "brand FF69AG", R"({"brand": "FF69AG", "accent": "#FB6F6F"})", "Missing or invalid colour: brand" },
    { "brand as a number", R"({"brand": 16738732, "accent": "#FB6F6F"})", "Missing or invalid colour: brand" },
    { "brand null", R"({"brand": null, "accent": "#FB6F6F"})", "Missing or invalid colour: brand" },
    { "brand with a sign inside", R"({"brand": "#FF#69AC", "accent": "#FB6F6F"})", "Missing or invalid colour: brand" },
    { "accent as an array", R"({"brand": "#FF69AC", "accent": ["#FB6F6F"]})", "Missing or invalid colour: accent" },
    { "error present but null", validWith (R"("error": null)"), "Missing or invalid colour: error" },
    { "error empty", validWith (R"("error": "")"), "Missing or invalid colour: error" },
    { "overrides an array", validWith (R"("overrides": [])"), "Overrides must be a JSON object." },
    { "overrides a string", validWith (R"("overrides": "base0")"), "Overrides must be a JSON object." },
    { "overrides null", validWith (R"("overrides": null)"), "Overrides must be a JSON object." },
    { "override of an input", validWith (R"("overrides": {"brand": "#000000"})"), "Unknown secondary colour: brand" },
    { "override of error", validWith (R"("overrides": {"error": "#000000"})"), "Unknown secondary colour: error" },
    { "override key in another case", validWith (R"("overrides": {"Base0": "#000000"})"), "Unknown secondary colour: Base0" },
    { "override of no slot", validWith (R"("overrides": {"base700": "#000000"})"), "Unknown secondary colour: base700" },
    { "bad override after a good one", validWith (R"("overrides": {"base0": "#010101", "base100": "#12"})"),
      "Invalid override colour: base100" },
    { "override as a number", validWith (R"("overrides": {"brandDark": 0})"), "Invalid override colour: brandDark" },
    { "top-level override invalid", validWith (R"("base0": "#010101", "base600": true)"), "Invalid colour: base600" },
};

// One text paletteFromJson must accept, with the ARGB values the record must end with. An error of
// 0xFFFF7B72 is the default written in DefaultTextIsWrittenByteForByte, so cases without an error
// member expect it.
struct AcceptedCase
{
    const char* name;
    std::string text;
    juce::uint32 brand, accent, error;
    std::vector<std::pair<int, juce::uint32>> overrides; // slot, colour; every other override off
};

// Together with the refused table, these fix which versions pass: 1, 1.0, "1" and true do, while
// 2, "2", "1.0", 1.5, false, null, [1] and {} do not. In the text-order case, slot 0 is base0 and
// slot 12 is accentDarker, so overrides land by name and not by position in the text.
const AcceptedCase acceptedCases[] = {
    { "brand and accent only", R"({"brand": "#123456", "accent": "#654321"})", 0xFF123456, 0xFF654321, 0xFFFF7B72, {} },
    { "lower case with sign", R"({"brand": "#ff69ac", "accent": "fb6f6f", "error": "#00aa00"})", 0xFFFF69AC, 0xFFFB6F6F, 0xFF00AA00, {} },
    { "white space around", R"({"brand": " #ff69ac ", "accent": "\t#FB6F6F\n"})", 0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
    { "two signs", R"({"brand": "##FF69AC", "accent": "#FB6F6F"})", 0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
    { "version 1", validWith (R"("format": "quorvant-nimb-palette", "version": 1)"), 0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
    { "version 1.0", validWith (R"("version": 1.0)"), 0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
    { "version \"1\"", validWith (R"("version": "1")"), 0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
    { "version true", validWith (R"("version": true)"), 0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
    { "overrides in text order", validWith (R"("overrides": {"accentDarker": "#0A0B0C", "base0": "#010203"})"),
      0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, { { 0, 0xFF010203 }, { 12, 0xFF0A0B0C } } },
    { "empty overrides", validWith (R"("overrides": {})"), 0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
    { "top-level override without an overrides object", validWith (R"("base0": "#010203", "resolved": 7)"),
      0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, { { 0, 0xFF010203 } } },
    { "top-level override beside an overrides object is ignored", validWith (R"("base0": "not a colour", "overrides": {})"),
      0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
    { "top-level input names are not overrides", validWith (R"("error": "#FF7B72", "resolved": {"base0": "#000000"})"),
      0xFFFF69AC, 0xFFFB6F6F, 0xFFFF7B72, {} },
};
} // namespace

// Each refused text must return a non-empty error, equal to the listed one where given, and must
// leave a fresh busyRecord exactly as it was built.
TEST (PaletteJson, RefusedTextsGiveTheirErrorAndLeaveTheRecordAlone)
{
    for (const auto& c : refusedCases)
    {
        SCOPED_TRACE (c.name);
        // A fresh busy record per case keeps one case's partial write from hiding behind
        // another's.
        auto record = busyRecord();
        // The explicit byte count hands over the whole std::string, including the 100000- and
        // 200000-character nesting texts.
        const auto error = paletteFromJson (record, juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));

        if (c.error != nullptr)
            EXPECT_EQ (error, juce::String (c.error));
        else
            EXPECT_TRUE (error.isNotEmpty());

        // busyRecord always builds the same values, so a second call serves as the untouched
        // reference.
        EXPECT_TRUE (sameRecord (record, busyRecord()));
    }
}

// An accepted text must return an empty string and leave a record equal to a default
// PaletteSettings that carries only the listed colours and overrides, so busyRecord's overrides 1
// and 9 must be gone.
TEST (PaletteJson, AcceptedTextsReplaceTheWholeRecord)
{
    for (const auto& c : acceptedCases)
    {
        SCOPED_TRACE (c.name);
        auto record = busyRecord();
        ASSERT_EQ (paletteFromJson (record, c.text), juce::String());

        // Starting from defaults makes every override the case does not list expected off.
        PaletteSettings expected;
        expected.brand = juce::Colour (c.brand);
        expected.accent = juce::Colour (c.accent);
        expected.error = juce::Colour (c.error);
        for (const auto& [slot, colour] : c.overrides)
            expected.overrides[(size_t) slot] = { juce::Colour (colour), true };

        EXPECT_TRUE (sameRecord (record, expected));
    }
}

// parseHexColour yields a colour only for a string of six hex digits, allowing surrounding white
// space and one or two leading signs; a sign followed by a space, three or eight digits, a non-hex
// digit, the empty string, numbers, booleans and a void var give nothing.
TEST (PaletteJson, ColourTextsAreOpaqueSixDigitHex)
{
    struct Case
    {
        juce::var value;
        std::optional<juce::uint32> colour;
    };

    const Case cases[] = {
        { "#ff69ac", 0xFFFF69AC },   { "FF69AC", 0xFFFF69AC },  { " #FF69AC ", 0xFFFF69AC },
        { "##FF69AC", 0xFFFF69AC },  { "#000000", 0xFF000000 }, { "#FFF", std::nullopt },
        { "#FF69ACFF", std::nullopt }, { "FF69AG", std::nullopt }, { "# FF69AC", std::nullopt },
        { "", std::nullopt },        { 0xFF69AC, std::nullopt }, { 1.5, std::nullopt },
        { true, std::nullopt },      { juce::var(), std::nullopt },
    };

    for (const auto& c : cases)
    {
        // The var's text names the failing case in the trace.
        SCOPED_TRACE (c.value.toString());
        const auto colour = parseHexColour (c.value);
        // ASSERT stops the case before the colour is dereferenced when presence disagrees.
        ASSERT_EQ (colour.has_value(), c.colour.has_value());
        if (colour)
        {
            EXPECT_EQ (colour->getARGB(), *c.colour);
        }
    }
}

// Pins the whole default file: CR LF line ends, two-space indents, format and version first, then
// the three inputs, an empty overrides object, and a resolved block that lists every slot in slot
// order with upper-case hex.
TEST (PaletteJson, DefaultTextIsWrittenByteForByte)
{
    const std::string expected = "{\r\n"
                                 "  \"format\": \"quorvant-nimb-palette\",\r\n"
                                 "  \"version\": 1,\r\n"
                                 "  \"brand\": \"#FF69AC\",\r\n"
                                 "  \"accent\": \"#FB6F6F\",\r\n"
                                 "  \"error\": \"#FF7B72\",\r\n"
                                 "  \"overrides\": {},\r\n"
                                 "  \"resolved\": {\r\n"
                                 "    \"base0\": \"#FFFCFD\",\r\n"
                                 "    \"base100\": \"#FFFAFB\",\r\n"
                                 "    \"base200\": \"#FFF4F7\",\r\n"
                                 "    \"base300\": \"#FFE3EB\",\r\n"
                                 "    \"base400\": \"#FFD6E3\",\r\n"
                                 "    \"base500\": \"#FFACC9\",\r\n"
                                 "    \"base600\": \"#E1A4B8\",\r\n"
                                 "    \"brand\": \"#FF69AC\",\r\n"
                                 "    \"brandDark\": \"#C0447F\",\r\n"
                                 "    \"brandDarker\": \"#973262\",\r\n"
                                 "    \"accent\": \"#FB6F6F\",\r\n"
                                 "    \"accentDark\": \"#E05A59\",\r\n"
                                 "    \"accentDarker\": \"#BB4645\",\r\n"
                                 "    \"error\": \"#FF7B72\"\r\n"
                                 "  }\r\n"
                                 "}";

    EXPECT_EQ (paletteToJson (PaletteSettings {}).toStdString(), expected);
}

// Overrides 3 and 11 must be written in slot order even though 11 was set first. Slot 5 must be
// left out because it is switched off, and resolved must be computed from these settings rather
// than read from the palette in force.
TEST (PaletteJson, OverridesAreWrittenInSlotOrderAndResolvedIsRecomputed)
{
    PaletteSettings settings;
    settings.brand = juce::Colour (0xFF0000FF);
    settings.overrides[11] = { juce::Colour (0xFF0a0b0c), true };
    settings.overrides[3] = { juce::Colour (0xFFABCDEF), true };
    settings.overrides[5] = { juce::Colour (0xFF555555), false };

    // The palette in force is process-wide, so it is saved and restored around the write.
    // Blackening its base0 shows that resolved does not copy it: with brand 0xFF0000FF the written
    // base0 must be #FCFDFF.
    const auto saved = currentPalette();
    currentPalette().base0 = juce::Colour (0xFF000000); // must not leak into "resolved"
    const auto text = paletteToJson (settings).toStdString();
    currentPalette() = saved;

    EXPECT_NE (text.find ("  \"overrides\": {\r\n"
                          "    \"base300\": \"#ABCDEF\",\r\n"
                          "    \"accentDark\": \"#0A0B0C\"\r\n"
                          "  },\r\n"),
               std::string::npos)
        << text;
    EXPECT_NE (text.find ("\"base0\": \"#FCFDFF\""), std::string::npos) << text;
    // The switched-off colour must not appear anywhere in the text, resolved included.
    EXPECT_EQ (text.find ("#555555"), std::string::npos);
}

TEST (PaletteJson, RandomSettingsSurviveWritingAndReading)
{
    // A fixed seed makes the 50 rounds repeatable.
    juce::Random random (1234);
    // nextInt (0x1000000) yields 0 to 0xFFFFFF, so OR-ing in 0xFF000000 gives an opaque colour
    // with random RGB, matching the six-digit hex the reader accepts.
    const auto opaque = [&] { return juce::Colour (0xFF000000u | (juce::uint32) random.nextInt (0x1000000)); };

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        PaletteSettings written;
        written.brand = opaque();
        written.accent = opaque();
        written.error = opaque();

        // Only derived slots are given overrides, and each one holds a colour whether it is
        // switched on or off.
        for (int i = 0; i < paletteSlotCount; ++i)
            if (isDerivedPaletteSlot (i))
                written.overrides[(size_t) i] = { opaque(), random.nextBool() }; // switched-off ones still hold a colour

        const auto text = paletteToJson (written);
        // Removing every CR LF pair must leave no CR or LF behind.
        EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << "a line break that is not CR LF";

        // Reading into a busy record checks that nothing from the old record survives the import.
        PaletteSettings read = busyRecord();
        ASSERT_EQ (paletteFromJson (read, text), juce::String());
        // The record read back is compared by meaning, while the second export must match the
        // first byte for byte.
        EXPECT_TRUE (sameMeaning (read, written));
        EXPECT_EQ (paletteToJson (read), text);
    }
}
