/*
 * Tests the embedded resource table and the qvui::EmbeddedFonts registry built on it. The resource
 * tests compare each embedded resource byte for byte with its asset file, and check that unknown,
 * empty, null and hash-colliding names give nothing. computeHeightScale is checked against the
 * shipped font files and against small sfnt images from SfntBuilder, damaged one way at a time,
 * where it must fall back to 1. The registry tests cover getFont's lookup order, sharing through
 * getSharedEmbeddedFonts, loadEmbeddedTypeface, and drawTextLine keeping long text on one unshrunk
 * line.
 */
#include "editor/components/EmbeddedFonts.h"

#include "NimbBinaryData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// NIMB_SOURCE_DIR points the tests at the source tree's assets, so embedded data can be compared
// with the files it came from.
const juce::File fontFolder = juce::File (NIMB_SOURCE_DIR).getChildFile ("assets/fonts");

// One shipped font: its registry key, its file under fontFolder, and the height scale that both
// computeHeightScale and the registry entry must give.
struct FontFile
{
    const char* key;
    const char* fileName;
    float heightScale; // (ascender + |descender|) / unitsPerEm of the shipped file
};

// The keys match the registry's key list checked in HoldsEveryFontFileAndNoTextResource. The two
// Proxima files share a scale, as do the two Rubik files.
const FontFile fontFiles[] = {
    { "Glory-ExtraBold", "Glory-ExtraBold.ttf", 1.12f },
    { "ProximaNova-Regular", "ProximaNova-Regular.ttf", 1.219f },
    { "Rubik-Medium", "Rubik-Medium.ttf", 1.185f },
    { "Rubik-Regular", "Rubik-Regular.ttf", 1.185f },
    { "proxima-nova-600", "proxima-nova-600.ttf", 1.219f },
};

// Builds a minimal sfnt: table directory, then a 54-byte "head" and a 36-byte "hhea".
struct SfntBuilder
{
    // One table directory entry. The tag is copied as exactly four bytes, so it must point at four
    // readable characters.
    struct Record
    {
        const char* tag;
        juce::uint32 offset, length;
    };

    // A 12-byte offset table plus two 16-byte records puts head at 44; hhea follows the 54-byte
    // head, at 98.
    static constexpr juce::uint32 headAt = 12 + 16 * 2;
    static constexpr juce::uint32 hheaAt = headAt + 54;

    // The defaults give (1000 + |-250|) / 1000 = 1.25, the value the undamaged build must produce.
    juce::uint16 unitsPerEm = 1000;
    juce::int16 ascender = 1000, descender = -250;
    std::vector<Record> records { { "head", headAt, 54 }, { "hhea", hheaAt, 36 } };
    // 0xffff means "use records.size()". Any other value is written as the table count as is, so a
    // case can claim more or fewer tables than there are records.
    juce::uint16 numTablesOverride = 0xffff;

    std::vector<juce::uint8> build() const
    {
        // The buffer always ends right after hhea, at 98 + 36 = 134 bytes, whatever the records
        // claim, so offsets and lengths beyond that describe data that is not there.
        std::vector<juce::uint8> bytes (hheaAt + 36, 0);
        // The table count sits at byte 4 of the offset table.
        put16 (bytes, 4, numTablesOverride != 0xffff ? numTablesOverride : (juce::uint16) records.size());

        for (size_t i = 0; i < records.size(); ++i)
        {
            const auto at = 12 + 16 * i;

            // Only records whose 16 bytes fit in the buffer are written. A third record lands at
            // 44, inside head's bytes but before the unitsPerEm field at 62, which is written
            // afterwards.
            if (at + 16 > bytes.size())
                break;

            // Tag at bytes 0 to 3, checksum at 4 to 7 left zero, offset at 8 and length at 12.
            std::memcpy (bytes.data() + at, records[i].tag, 4);
            put32 (bytes, at + 8, records[i].offset);
            put32 (bytes, at + 12, records[i].length);
        }

        // unitsPerEm is at byte 18 of head; ascender and descender are at bytes 4 and 6 of hhea.
        put16 (bytes, headAt + 18, unitsPerEm);
        // Signed values are stored as their two's-complement bit pattern; for example, -250
        // becomes 0xFF06.
        put16 (bytes, hheaAt + 4, (juce::uint16) ascender);
        put16 (bytes, hheaAt + 6, (juce::uint16) descender);
        return bytes;
    }

    // Big-endian, high byte first, as sfnt stores every integer.
    static void put16 (std::vector<juce::uint8>& b, size_t at, juce::uint16 v)
    {
        b[at] = (juce::uint8) (v >> 8);
        b[at + 1] = (juce::uint8) v;
    }

    // Writes the high 16 bits first, then the low 16.
    static void put32 (std::vector<juce::uint8>& b, size_t at, juce::uint32 v)
    {
        put16 (b, at, (juce::uint16) (v >> 16));
        put16 (b, at + 2, (juce::uint16) v);
    }
};

// Copies into an allocation of exactly the given size, so a read past it lands outside.
float heightScaleOf (const std::vector<juce::uint8>& bytes, size_t size)
{
    // Allocates at least one byte, so a size of 0 still gives a usable pointer. Only min(size,
    // bytes.size()) bytes are copied, so a smaller size really cuts the data short.
    juce::HeapBlock<juce::uint8> exact (juce::jmax ((size_t) 1, size));
    std::memcpy (exact.get(), bytes.data(), juce::jmin (size, bytes.size()));
    return qvui::EmbeddedFonts::computeHeightScale (exact.get(), size);
}
} // namespace

//==============================================================================
TEST (EmbeddedResources, TableMatchesTheAssetFiles)
{
    // Two parallel lists describe the same resources by index; they must agree in length with each
    // other and with the generated table.
    const auto& names = embeddedResourceNames();
    const auto& fileNames = embeddedResourceFileNames();
    ASSERT_EQ (names.size(), fileNames.size());
    ASSERT_EQ (names.size(), NimbBinaryData::namedResourceListSize);

    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (fileNames[i]);
        auto file = fontFolder.getChildFile (fileNames[i]);

        // Fonts live in assets/fonts; any other resource, such as placeholder.txt, is looked for
        // one folder up, in assets.
        if (! file.existsAsFile())
            file = fontFolder.getParentDirectory().getChildFile (fileNames[i]);

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file.loadFileAsData (onDisk));

        // Starts at -1, so a call that never sets the size fails the comparison.
        int size = -1;
        const auto* data = getEmbeddedResource (names[i].toRawUTF8(), size);
        ASSERT_NE (data, nullptr);
        ASSERT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0);
    }

    // The table also holds a resource that is not a font, which the registry must leave out.
    EXPECT_TRUE (fileNames.contains ("placeholder.txt"));
}

TEST (EmbeddedResources, UnknownNullEmptyAndHashCollidingNamesGiveNothing)
{
    // "RubikRegular_ttf" with "Ru" changed to "SV" has the same 31-multiplier hash.
    constexpr auto collidingName = "SVbikRegular_ttf";
    // The generated lookup returns data for this name, which is not a real resource; that is the
    // premise getEmbeddedResource must still refuse.
    int generatedSize = 0;
    ASSERT_NE (NimbBinaryData::getNamedResource (collidingName, generatedSize), nullptr)
        << "the name no longer collides, so this case proves nothing";

    for (const char* name : { collidingName, "NoSuchFont_ttf", "", static_cast<const char*> (nullptr) })
    {
        // Starts at 123, so the check that it is reset to 0 means something, including for the
        // null name.
        int size = 123;
        EXPECT_EQ (getEmbeddedResource (name, size), nullptr) << (name != nullptr ? name : "null");
        EXPECT_EQ (size, 0);
    }
}

//==============================================================================
TEST (EmbeddedFontHeightScale, ComesFromTheShippedFiles)
{
    // Built directly rather than through getSharedEmbeddedFonts, so this test does not depend on
    // the shared instance.
    const qvui::EmbeddedFonts registry;

    for (const auto& font : fontFiles)
    {
        SCOPED_TRACE (font.key);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (fontFolder.getChildFile (font.fileName).loadFileAsData (bytes));
        // EXPECT_FLOAT_EQ allows four units in the last place, so the values in fontFiles must
        // equal the computed ratio to float precision.
        EXPECT_FLOAT_EQ (qvui::EmbeddedFonts::computeHeightScale (bytes.getData(), bytes.getSize()), font.heightScale);

        // The registry must have stored the same scale under the key from fontFiles.
        const auto entry = registry.fonts.find (font.key);
        ASSERT_NE (entry, registry.fonts.end());
        EXPECT_FLOAT_EQ (entry->second.heightScale, font.heightScale);
    }
}

TEST (EmbeddedFontHeightScale, MalformedDataGivesOneWithoutReadingPastTheEnd)
{
    const SfntBuilder valid;
    const auto validBytes = valid.build();
    // ASSERT, so that a builder which no longer produces valid data stops the test, instead of
    // letting every damaged case pass with 1.
    ASSERT_FLOAT_EQ (heightScaleOf (validBytes, validBytes.size()), 1.25f);

    struct Case
    {
        const char* name;
        std::function<void (SfntBuilder&)> damage;
        size_t truncateTo = 0; // 0 keeps the whole buffer
    };

    // Each case damages one thing in a copy of the valid builder. For example, "head past the end"
    // puts head at 98 + 30 = 128, so its 54 bytes would end at 182, beyond 134. "Directory cut
    // short" keeps 36 bytes, one whole record and half of the next. In "head offset wraps",
    // 0xfffffff0 + 54 wraps in 32 bits to 38, which would look like an offset inside the buffer.
    const Case cases[] = {
        { "shorter than the offset table", [] (SfntBuilder&) {}, 11 },
        { "zero tables", [] (SfntBuilder& b) { b.numTablesOverride = 0; } },
        { "directory runs past the end", [] (SfntBuilder& b) { b.numTablesOverride = 200; } },
        { "directory cut short", [] (SfntBuilder&) {}, 12 + 16 + 8 },
        { "head shorter than 20 bytes", [] (SfntBuilder& b) { b.records[0].length = 19; } },
        { "head past the end", [] (SfntBuilder& b) { b.records[0].offset = SfntBuilder::hheaAt + 30; } },
        { "head offset wraps in 32 bits", [] (SfntBuilder& b) { b.records[0].offset = 0xfffffff0u; } },
        { "hhea offset wraps in 32 bits", [] (SfntBuilder& b) { b.records[1].offset = 0xfffffffcu; } },
        { "no hhea", [] (SfntBuilder& b) { b.records[1].tag = "OS/2"; } },
        { "hhea shorter than 8 bytes", [] (SfntBuilder& b) { b.records[1].length = 7; } },
        { "zero units per em", [] (SfntBuilder& b) { b.unitsPerEm = 0; } },
        { "zero ascender and descender", [] (SfntBuilder& b) { b.ascender = 0; b.descender = 0; } },
        { "duplicate head, the last one damaged",
          [] (SfntBuilder& b) { b.records.push_back ({ "head", 0xffffff00u, 54 }); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh copy, so each case starts from the valid layout.
        auto builder = valid;
        c.damage (builder);
        auto bytes = builder.build();
        const auto size = c.truncateTo != 0 ? c.truncateTo : bytes.size();
        // Exact equality: the fallback must be exactly 1, not merely near it.
        EXPECT_EQ (heightScaleOf (bytes, size), 1.0f);
    }

    // Null data with a non-zero size must also give 1.
    EXPECT_EQ (qvui::EmbeddedFonts::computeHeightScale (nullptr, 100), 1.0f);
}

//==============================================================================
class EmbeddedFontsRegistry : public ::testing::Test
{
protected:
    // Returns the typeface for an exact key, or null if the key is absent; used to tell which font
    // getFont picked.
    juce::Typeface* typefaceOf (const char* key) const
    {
        const auto it = fonts->fonts.find (key);
        return it != fonts->fonts.end() ? it->second.typeface.get() : nullptr;
    }

    // Each test starts holding the shared registry; SharedWhileHeldAndBuiltAgainAfterRelease
    // releases it on purpose.
    std::shared_ptr<qvui::EmbeddedFonts> fonts = getSharedEmbeddedFonts();
};

TEST_F (EmbeddedFontsRegistry, HoldsEveryFontFileAndNoTextResource)
{
    juce::StringArray keys;

    // The expected list is in byte order, capitals before lower case, and the registry's iteration
    // must follow that order for the comparison to pass.
    for (const auto& [key, entry] : fonts->fonts)
    {
        keys.add (key);
        EXPECT_NE (entry.typeface, nullptr) << key;
    }

    EXPECT_EQ (keys, juce::StringArray ({ "Glory-ExtraBold", "ProximaNova-Regular", "Rubik-Medium", "Rubik-Regular",
                                          "proxima-nova-600" }));
    // The text resource yields no typeface.
    EXPECT_EQ (loadEmbeddedTypeface ("placeholder"), nullptr);
}

TEST_F (EmbeddedFontsRegistry, GetFontLooksUpByKeyThenFamilyThenDefault)
{
    struct Case
    {
        const char* key;
        const char* family;
        float height;
        const char* expectedKey; // null: the default font
        float expectedHeight;
    };

    // Cases trace the order: key ignoring case, then family, then default. An empty key with
    // family Rubik picks Rubik-Medium, "nova" picks ProximaNova-Regular, and an empty key and
    // family picks Glory-ExtraBold. A missed key with "Proxima Nova" gets the default, as does the
    // partial key "Rubik". Heights are the request times the font's scale, e.g. 29 × 1.219 =
    // 35.351; the default keeps the requested height.
    const Case cases[] = {
        { "ProximaNova-Regular", "Proxima Nova", 29.0f, "ProximaNova-Regular", 29.0f * 1.219f },
        { "rubik-medium", "Rubik", 20.0f, "Rubik-Medium", 20.0f * 1.185f },
        { "RUBIK-REGULAR", "", 10.0f, "Rubik-Regular", 10.0f * 1.185f },
        { "", "Rubik", 16.0f, "Rubik-Medium", 16.0f * 1.185f },
        { "", "nova", 16.0f, "ProximaNova-Regular", 16.0f * 1.219f },
        { "no-such-key", "proxima-nova", 12.0f, "proxima-nova-600", 12.0f * 1.219f },
        { "", "", 30.0f, "Glory-ExtraBold", 30.0f * 1.12f },
        { "no-such-key", "Proxima Nova", 29.0f, nullptr, 29.0f },
        { "Rubik", "Helvetica", 14.0f, nullptr, 14.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " / " + c.family);
        const auto font = fonts->getFont (c.key, c.family, c.height);
        // The small tolerance absorbs float rounding in the multiplication.
        EXPECT_NEAR (font.getHeight(), c.expectedHeight, 1.0e-4f);

        if (c.expectedKey != nullptr)
        {
            EXPECT_EQ (font.getTypefacePtr().get(), typefaceOf (c.expectedKey));
        }
        else
        {
            // For the default, the font must use none of the registry's typefaces and must name
            // the default sans-serif face.
            for (const auto& [key, entry] : fonts->fonts)
                EXPECT_NE (font.getTypefacePtr().get(), entry.typeface.get()) << key;

            EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        }
    }
}

TEST_F (EmbeddedFontsRegistry, SharedWhileHeldAndBuiltAgainAfterRelease)
{
    // While one pointer is held, a second call returns the same object.
    auto second = getSharedEmbeddedFonts();
    EXPECT_EQ (second, fonts);

    std::weak_ptr<qvui::EmbeddedFonts> old = fonts;
    second.reset();
    fonts.reset();
    // Once both owners let go, the registry must be destroyed, so nothing else keeps it alive.
    ASSERT_TRUE (old.expired());

    // A later call builds a new registry, again with one entry per font file.
    fonts = getSharedEmbeddedFonts();
    ASSERT_NE (fonts, nullptr);
    EXPECT_EQ (fonts->fonts.size(), std::size (fontFiles));
}

TEST (LoadEmbeddedTypeface, MatchesWholeFileNamesIgnoringCaseAndMakesANewTypefaceEachTime)
{
    // Both spellings find the same file, yet each call gives a distinct typeface object.
    const auto first = loadEmbeddedTypeface ("rUBIK-regular");
    const auto second = loadEmbeddedTypeface ("Rubik-Regular");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_TRUE (first->getName().startsWith ("Rubik")) << first->getName();

    // A prefix of a file name, or an empty name, finds nothing.
    EXPECT_EQ (loadEmbeddedTypeface ("Glory"), nullptr);
    EXPECT_EQ (loadEmbeddedTypeface (""), nullptr);
}

namespace
{
// Bounds of the pixels drawn in the colour red.
juce::Rectangle<int> inkOfTextLine (const juce::String& text, const juce::Font& font)
{
    // The image is cleared to transparent, so only drawn pixels have alpha.
    juce::Image image (juce::Image::ARGB, 80, 80, true);

    {
        juce::Graphics g (image);
        drawTextLine (g, text, 0.0f, 0.0f, 80.0f, 80.0f, font, juce::Colours::red, juce::Justification::centredLeft);
    }

    juce::Rectangle<int> ink;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 128)
            {
                // Every pixel above half alpha must be red, so anything else drawn into the image
                // fails the test.
                EXPECT_GT (p.getRed(), 200);
                EXPECT_LT (p.getGreen(), 60);
                // The first inked pixel starts the box, and each later one widens it.
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
            }

    return ink;
}
} // namespace

TEST (DrawTextLine, KeepsTooLongTextOnOneUnshrunkLine)
{
    const auto fonts = getSharedEmbeddedFonts();
    const auto font = fonts->getFont ("Rubik-Regular", "Rubik", 20.0f);

    // One glyph gives the reference top, height and width.
    const auto single = inkOfTextLine ("W", font);
    const auto tooLong = inkOfTextLine ("WWW WWW WWW WWW WWW", font);
    ASSERT_FALSE (single.isEmpty());

    // Wrapping would add a line below, fitting would squash the glyphs.
    EXPECT_EQ (tooLong.getY(), single.getY());
    EXPECT_EQ (tooLong.getHeight(), single.getHeight());
    // Fifteen W's and their spaces must ink more than three single widths, showing the line was
    // drawn rather than cut to what fits.
    EXPECT_GT (tooLong.getWidth(), 3 * single.getWidth());
}
