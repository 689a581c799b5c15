#pragma once

// The byte forms a text editor may save a text in, for import tests.

#include <juce_core/juce_core.h>

#include <string>

namespace nimbtest
{
enum class Encoding { utf8, utf8WithMark, utf16LittleEndian, utf16BigEndian };

inline const char* encodingName (Encoding encoding)
{
    switch (encoding)
    {
        case Encoding::utf8:              return "UTF-8";
        case Encoding::utf8WithMark:      return "UTF-8 with byte-order mark";
        case Encoding::utf16LittleEndian: return "UTF-16 LE";
        case Encoding::utf16BigEndian:    return "UTF-16 BE";
    }

    return "";
}

// The text's bytes in the encoding, with the byte-order mark the encoding carries.
inline std::string encodeText (const juce::String& text, Encoding encoding)
{
    if (encoding == Encoding::utf8 || encoding == Encoding::utf8WithMark)
        return (encoding == Encoding::utf8WithMark ? "\xEF\xBB\xBF" : "") + text.toStdString();

    const auto bigEndian = encoding == Encoding::utf16BigEndian;
    std::string bytes;
    const auto put = [&] (juce::uint32 unit)
    {
        const auto high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };

    put (0xfeff);

    for (auto c : text)
    {
        const auto point = (juce::uint32) c;

        if (point >= 0x10000)
        {
            put (0xd800 + ((point - 0x10000) >> 10));
            put (0xdc00 + ((point - 0x10000) & 0x3ff));
        }
        else
        {
            put (point);
        }
    }

    return bytes;
}
} // namespace nimbtest
