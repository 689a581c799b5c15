/*
 * Turns the compiled-in resource table into name lists, a strict byte lookup and font objects.
 * Both name columns are read once into static arrays in the same order, so an index found in one
 * picks the matching entry in the other. The registry's constructor loads each font file and
 * stores its typeface with a height scale read from the file's own header tables. A spin-locked
 * weak pointer shares one registry among callers while any of them holds it.
 */
#include "editor/components/EmbeddedFonts.h"

#include "NimbBinaryData.h"

#include <cstring>

namespace
{
// Copies the first namedResourceListSize C strings of a generated column, decoding them as UTF-8;
// both columns are read with the same count, which keeps their indices aligned.
juce::StringArray tableColumn (const char* const* entries)
{
    juce::StringArray column;

    for (int i = 0; i < NimbBinaryData::namedResourceListSize; ++i)
        column.add (juce::String::fromUTF8 (entries[i]));

    return column;
}

// Cuts at the first dot, not the last: "Glory-ExtraBold.ttf" gives "Glory-ExtraBold", but
// "a.b.ttf" gives "a".
juce::String fileNameKey (const juce::String& fileName)
{
    return fileName.upToFirstOccurrenceOf (".", false, false);
}

bool isFontFileName (const juce::String& fileName)
{
    return fileName.endsWithIgnoreCase (".ttf") || fileName.endsWithIgnoreCase (".otf");
}

juce::uint32 readBigEndian16 (const juce::uint8* data, juce::uint64 offset) noexcept
{
    return (juce::uint32) ((data[offset] << 8) | data[offset + 1]);
}

juce::uint32 readBigEndian32 (const juce::uint8* data, juce::uint64 offset) noexcept
{
    return (readBigEndian16 (data, offset) << 16) | readBigEndian16 (data, offset + 2);
}
} // namespace

const juce::StringArray& embeddedResourceNames()
{
    // Built on the first call, and C++ makes that first initialisation thread-safe; later calls
    // return the same array.
    static const auto names = tableColumn (NimbBinaryData::namedResourceList);
    return names;
}

const juce::StringArray& embeddedResourceFileNames()
{
    static const auto fileNames = tableColumn (NimbBinaryData::originalFilenames);
    return fileNames;
}

const char* getEmbeddedResource (const char* resourceName, int& size)
{
    size = 0;

    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;

    // The generated lookup matches on a hash alone, so a foreign name that collides would get
    // another resource's bytes: only names that are in the table are passed on.
    for (int i = 0; i < NimbBinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (NimbBinaryData::namedResourceList[i], resourceName) == 0)
        {
            // The table's own pointer is passed rather than the caller's string, so the generated
            // lookup sees exactly the name that was just matched.
            const auto* data = NimbBinaryData::getNamedResource (NimbBinaryData::namedResourceList[i], size);

            if (data == nullptr)
                size = 0;

            return data;
        }
    }

    return nullptr;
}

namespace qvui
{
// Reads the standard sfnt layout: a 12-byte offset table holding the table count at byte 4, then
// 16-byte records of tag, checksum, offset and length. For example unitsPerEm 1000, ascender 900
// and descender -250 give (900 + 250) / 1000 = 1.15.
float EmbeddedFonts::computeHeightScale (const void* fontData, size_t numBytes) noexcept
{
    constexpr juce::uint64 offsetTableBytes = 12;
    constexpr juce::uint64 tableRecordBytes = 16;
    constexpr juce::uint64 minHeadBytes = 20;
    constexpr juce::uint64 minHheaBytes = 8;
    constexpr juce::uint64 unitsPerEmOffset = 18;
    constexpr juce::uint64 ascenderOffset = 4;
    constexpr juce::uint64 descenderOffset = 6;
    constexpr float minimumSpanUnits = 0.001f;

    const auto* data = static_cast<const juce::uint8*> (fontData);
    const auto size = (juce::uint64) numBytes;

    if (data == nullptr || size < offsetTableBytes)
        return 1.0f;

    const auto numTables = (juce::uint64) readBigEndian16 (data, 4);

    if (numTables == 0 || offsetTableBytes + tableRecordBytes * numTables > size)
        return 1.0f;

    juce::uint64 headOffset = 0, headLength = 0, hheaOffset = 0, hheaLength = 0;

    // A tag met twice keeps its last record; a missing tag leaves offset 0, which the checks below
    // reject.
    for (juce::uint64 i = 0; i < numTables; ++i)
    {
        const auto record = offsetTableBytes + tableRecordBytes * i;
        const auto offset = (juce::uint64) readBigEndian32 (data, record + 8);
        const auto length = (juce::uint64) readBigEndian32 (data, record + 12);

        if (std::memcmp (data + record, "head", 4) == 0)
        {
            headOffset = offset;
            headLength = length;
        }
        else if (std::memcmp (data + record, "hhea", 4) == 0)
        {
            hheaOffset = offset;
            hheaLength = length;
        }
    }

    // 64-bit sums: a 32-bit offset near its maximum must not wrap past the size check.
    if (headOffset == 0 || headLength < minHeadBytes || headOffset + minHeadBytes > size)
        return 1.0f;

    if (hheaOffset == 0 || hheaLength < minHheaBytes || hheaOffset + minHheaBytes > size)
        return 1.0f;

    const auto unitsPerEm = readBigEndian16 (data, headOffset + unitsPerEmOffset);
    // The hhea ascender and descender are signed 16-bit values, hence the casts before widening.
    const auto ascender = (juce::int16) readBigEndian16 (data, hheaOffset + ascenderOffset);
    const auto descender = (juce::int16) readBigEndian16 (data, hheaOffset + descenderOffset);
    const auto span = (float) ascender + std::abs ((float) descender);

    if (unitsPerEm == 0 || span < minimumSpanUnits)
        return 1.0f;

    return span / (float) unitsPerEm;
}

EmbeddedFonts::EmbeddedFonts()
{
    const auto& names = embeddedResourceNames();
    const auto& fileNames = embeddedResourceFileNames();

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& fileName = fileNames[i];

        if (! isFontFileName (fileName))
            continue;

        int size = 0;
        const auto* data = getEmbeddedResource (names[i].toRawUTF8(), size);

        if (data == nullptr || size <= 0)
            continue;

        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

        if (typeface == nullptr)
            continue;

        // Two files whose names match up to the first dot share a key, so the later file in table
        // order replaces the earlier one.
        fonts[fileNameKey (fileName)] = { typeface, computeHeightScale (data, (size_t) size) };
    }
}

juce::Font EmbeddedFonts::getFont (const juce::String& key, const juce::String& family, float height) const
{
    const EmbeddedFontEntry* match = nullptr;

    if (key.isNotEmpty())
        for (const auto& [entryKey, entry] : fonts)
            if (entryKey.equalsIgnoreCase (key))
            {
                match = &entry;
                break;
            }

    if (match == nullptr)
        for (const auto& [entryKey, entry] : fonts)
            if (entryKey.containsIgnoreCase (family))
            {
                match = &entry;
                break;
            }

    if (match == nullptr)
        return juce::Font (height, juce::Font::plain);

    // Multiplying by the ratio turns the requested em size into the ascender-to-descender height
    // that withHeight takes: an em of 10 at scale 1.15 asks for 11.5.
    return juce::Font (match->typeface).withHeight (height * match->heightScale);
}
} // namespace qvui

std::shared_ptr<qvui::EmbeddedFonts> SharedFontsHolder::get()
{
    // The lock makes the check-then-create step atomic, so two threads asking at once never build
    // two registries.
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    // lock() yields null once every holder has released the registry, which sends this call on to
    // build a new one.
    if (auto live = registry.lock())
        return live;

    auto fresh = std::make_shared<qvui::EmbeddedFonts>();
    registry = fresh;
    return fresh;
}

std::shared_ptr<qvui::EmbeddedFonts> getSharedEmbeddedFonts()
{
    static SharedFontsHolder holder;
    return holder.get();
}

void drawTextLine (juce::Graphics& g, const juce::String& text, float x, float y, float width, float height,
                   const juce::Font& font, juce::Colour colour, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (x, y, width, height), justification, false);
}

// Unlike the registry, this builds a new typeface on every call and takes the first matching file;
// a match whose bytes are missing lets the search go on to later entries.
juce::Typeface::Ptr loadEmbeddedTypeface (const juce::String& name)
{
    const auto& names = embeddedResourceNames();
    const auto& fileNames = embeddedResourceFileNames();

    for (int i = 0; i < names.size(); ++i)
    {
        // Some platforms build a typeface object from any bytes, so the text resources are
        // never offered to the font loader.
        if (! isFontFileName (fileNames[i]) || ! fileNameKey (fileNames[i]).equalsIgnoreCase (name))
            continue;

        int size = 0;

        if (const auto* data = getEmbeddedResource (names[i].toRawUTF8(), size); data != nullptr && size > 0)
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    return nullptr;
}
