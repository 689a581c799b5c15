#include "editor/settings/JsonFiles.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <cstring>
#include <vector>

namespace qvui
{
namespace
{
// Deep enough for every file the settings windows write (three levels), shallow enough that
// the framework's parser, which recurses once per bracket, can never run out of stack.
constexpr int maxJsonNesting = 64;

// The largest magnitude the framework's parser can accumulate as an integer without wrapping.
constexpr const char* largestInt64Digits = "9223372036854775807";
constexpr size_t largestInt64DigitCount = 19;

// A strict pass over the text before the framework's parser sees it: the grammar of a JSON
// document (which the framework's parser takes loosely), a nesting limit, and nothing but
// white space after the document. Integer literals the framework's parser would wrap are
// noted so that they can be read as doubles instead.
class JsonChecker
{
public:
    JsonChecker (const char* textToCheck, size_t numBytes) : text (textToCheck), end (textToCheck + numBytes) {}

    // Returns the error text, or an empty string when the text is a well-formed document.
    juce::String check()
    {
        skipWhitespace();

        // Nothing but white space: the framework's parser returns no value, which the
        // importers report as "not an object".
        if (pos == end)
            return {};

        if (auto error = checkValue(); error.isNotEmpty())
            return error;

        skipWhitespace();

        if (pos != end)
            return errorAt (pos, "Unexpected text after the JSON document");

        return {};
    }

    // Number literals whose integer part is too large for 64 bits, as byte ranges: from the
    // first digit (after any minus sign) to the end of the literal.
    struct Range { size_t begin, end, integerDigits; };
    std::vector<Range> oversizedNumbers;

private:
    const char* const text;
    const char* const end;
    const char* pos = text;

    static bool isJsonWhitespace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isDigit (char c)          { return c >= '0' && c <= '9'; }
    static bool isHexDigit (char c)       { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    void skipWhitespace()
    {
        while (pos != end && isJsonWhitespace (*pos))
            ++pos;
    }

    bool matchLiteral (const char* literal)
    {
        const auto length = std::strlen (literal);

        if ((size_t) (end - pos) < length || std::memcmp (pos, literal, length) != 0)
            return false;

        pos += length;
        return true;
    }

    juce::String errorAt (const char* location, const juce::String& message) const
    {
        int line = 1, column = 1;

        for (auto* p = text; p < location; ++p)
        {
            if (*p == '\n') { ++line; column = 1; }
            else if ((static_cast<unsigned char> (*p) & 0xC0) != 0x80) { ++column; }
        }

        return juce::String (line) + ":" + juce::String (column) + ": error: " + message;
    }

    // Walks one value. Objects and arrays are tracked on an explicit stack of open brackets,
    // so hostile nesting costs neither this pass nor the parser after it any stack.
    juce::String checkValue()
    {
        std::vector<char> open; // '{' or '[' for each unclosed bracket

        for (;;)
        {
            skipWhitespace();

            if (pos == end)
                return errorAt (pos, "Unexpected end of text");

            const auto valueStart = pos;
            const auto c = *pos;

            if (c == '{' || c == '[')
            {
                if ((int) open.size() >= maxJsonNesting)
                    return errorAt (pos, "Nesting deeper than " + juce::String (maxJsonNesting) + " levels");

                open.push_back (c);
                ++pos;
                skipWhitespace();

                if (pos != end && *pos == (c == '{' ? '}' : ']'))
                {
                    ++pos;
                    open.pop_back();
                }
                else if (c == '{')
                {
                    if (auto error = checkMemberName(); error.isNotEmpty())
                        return error;

                    continue;
                }
                else
                {
                    continue;
                }
            }
            else if (c == '"')
            {
                if (auto error = checkString(); error.isNotEmpty())
                    return error;
            }
            else if (c == '-' || isDigit (c))
            {
                if (auto error = checkNumber(); error.isNotEmpty())
                    return error;
            }
            else if (! (matchLiteral ("true") || matchLiteral ("false") || matchLiteral ("null")))
            {
                return errorAt (valueStart, "Syntax error");
            }

            // A value is complete: close brackets, or move on to the next element or member.
            for (;;)
            {
                if (open.empty())
                    return {};

                skipWhitespace();

                if (pos == end)
                    return errorAt (pos, "Unexpected end of text");

                const auto closing = open.back() == '{' ? '}' : ']';

                if (*pos == closing)
                {
                    ++pos;
                    open.pop_back();
                    continue;
                }

                if (*pos != ',')
                    return errorAt (pos, open.back() == '{' ? "Expected ',' or '}'" : "Expected ',' or ']'");

                ++pos;

                if (open.back() == '{')
                    if (auto error = checkMemberName(); error.isNotEmpty())
                        return error;

                break;
            }
        }
    }

    // A member's name and its colon; the value follows.
    juce::String checkMemberName()
    {
        skipWhitespace();

        if (pos == end || *pos != '"')
            return errorAt (pos, "Expected a property name in double-quotes");

        if (auto error = checkString(); error.isNotEmpty())
            return error;

        skipWhitespace();

        if (pos == end || *pos != ':')
            return errorAt (pos, "Expected ':'");

        ++pos;
        return {};
    }

    juce::String checkString()
    {
        const auto start = pos++;

        while (pos != end)
        {
            const auto c = static_cast<unsigned char> (*pos);

            if (c == '"')
            {
                ++pos;
                return {};
            }

            if (c < 0x20)
                return errorAt (pos, "Control character in string constant");

            if (c == '\\')
            {
                ++pos;

                if (pos == end)
                    break;

                if (*pos == 'u')
                {
                    for (int i = 0; i < 4; ++i)
                        if (++pos == end || ! isHexDigit (*pos))
                            return errorAt (pos, "Syntax error in unicode escape sequence");
                }
                else if (std::strchr ("\"\\/bfnrt", *pos) == nullptr || *pos == 0)
                {
                    return errorAt (pos, "Invalid escape sequence in string constant");
                }
            }

            ++pos;
        }

        return errorAt (start, "Unexpected end of text in string constant");
    }

    juce::String checkNumber()
    {
        const auto start = pos;

        if (*pos == '-')
            ++pos;

        const auto digitsStart = pos;

        if (pos == end || ! isDigit (*pos))
            return errorAt (start, "Syntax error in number");

        if (*pos == '0')
            ++pos;
        else
            while (pos != end && isDigit (*pos))
                ++pos;

        const auto integerDigits = (size_t) (pos - digitsStart);

        if (pos != end && *pos == '.')
        {
            ++pos;

            if (pos == end || ! isDigit (*pos))
                return errorAt (start, "Syntax error in number");

            while (pos != end && isDigit (*pos))
                ++pos;
        }

        if (pos != end && (*pos == 'e' || *pos == 'E'))
        {
            ++pos;

            if (pos != end && (*pos == '+' || *pos == '-'))
                ++pos;

            if (pos == end || ! isDigit (*pos))
                return errorAt (start, "Syntax error in number");

            while (pos != end && isDigit (*pos))
                ++pos;
        }

        const bool oversized = integerDigits > largestInt64DigitCount
                            || (integerDigits == largestInt64DigitCount
                                && std::memcmp (digitsStart, largestInt64Digits, largestInt64DigitCount) > 0);

        if (oversized)
            oversizedNumbers.push_back ({ (size_t) (digitsStart - text), (size_t) (pos - text), integerDigits });

        return {};
    }
};
} // namespace

namespace
{
// "12345678901234567890.5e3" (integer part of `integerDigits` digits) as
// "1.23456789012345678905e22": the same number with a single integer digit.
juce::String toOneIntegerDigit (const juce::String& literal, size_t integerDigits)
{
    const auto exponentStart = literal.indexOfAnyOf ("eE");
    const auto mantissa = exponentStart < 0 ? literal : literal.substring (0, exponentStart);

    // An exponent beyond this gives infinity or zero either way; clamping keeps the sum exact.
    constexpr juce::int64 exponentLimit = 100000;
    auto exponent = exponentStart < 0 ? juce::int64 {} : literal.substring (exponentStart + 1).getLargeIntValue();
    const auto exponentDigits = exponentStart < 0 ? 0 : literal.substring (exponentStart + 1).retainCharacters ("0123456789").length();

    if (exponentDigits > 6)
        exponent = literal[exponentStart + 1] == '-' ? -exponentLimit : exponentLimit;

    exponent = juce::jlimit (-exponentLimit, exponentLimit, exponent) + (juce::int64) integerDigits - 1;

    return mantissa.substring (0, 1) + "." + mantissa.substring (1).removeCharacters (".") + "e" + juce::String (exponent);
}
} // namespace

juce::String parseJsonDocument (const juce::String& text, juce::var& result)
{
    const auto* utf8 = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    JsonChecker checker (utf8, numBytes);

    if (auto error = checker.check(); error.isNotEmpty())
        return error;

    // The framework's parser accumulates a literal's integer part in 64 bits (overflowing a
    // signed integer, so the result is undefined) before it looks for a fraction. A literal
    // whose integer part is too large is handed over in scientific notation with one integer
    // digit, which the parser reads as the same double.
    auto textToParse = text;

    if (! checker.oversizedNumbers.empty())
    {
        juce::MemoryOutputStream rewritten (numBytes + 32 * checker.oversizedNumbers.size());
        size_t copied = 0;

        for (const auto& number : checker.oversizedNumbers)
        {
            rewritten.write (utf8 + copied, number.begin - copied);
            rewritten << toOneIntegerDigit (juce::String::fromUTF8 (utf8 + number.begin, (int) (number.end - number.begin)),
                                            number.integerDigits);
            copied = number.end;
        }

        rewritten.write (utf8 + copied, numBytes - copied);
        textToParse = rewritten.toUTF8();
    }

    juce::var parsed;

    if (auto parseResult = juce::JSON::parse (textToParse, parsed); parseResult.failed())
        return parseResult.getErrorMessage();

    result = std::move (parsed);
    return {};
}

namespace
{
// UTF-16 after its byte-order mark, as Windows editors save "Unicode" text. Surrogate pairs are
// joined, a lone surrogate becomes U+FFFD, and an odd last byte is dropped (as the framework's
// own text reading drops it). Nothing when a code unit is NUL.
std::optional<juce::String> decodeUtf16 (const juce::uint8* bytes, size_t size, bool bigEndian)
{
    const auto unitAt = [&] (size_t i)
    {
        const auto first = (juce::uint32) bytes[i], second = (juce::uint32) bytes[i + 1];
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (size / 2 + 1);

    for (size_t i = 0; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);

        if (unit == 0)
            return std::nullopt;

        if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size)
        {
            if (const auto low = unitAt (i + 2); low >= 0xdc00 && low <= 0xdfff)
            {
                characters.push_back ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00)));
                i += 2;
                continue;
            }
        }

        characters.push_back ((juce::juce_wchar) (unit >= 0xd800 && unit <= 0xdfff ? 0xfffd : unit));
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace

std::optional<juce::String> decodeFileText (const juce::uint8* bytes, size_t size)
{
    if (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
        return decodeUtf16 (bytes + 2, size - 2, false);

    if (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes))
        return decodeUtf16 (bytes + 2, size - 2, true);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0)
        return juce::String();

    if (std::memchr (bytes, 0, size) != nullptr)
        return std::nullopt;

    // Valid UTF-8 as it stands; anything else is read as Windows-1252, as the framework does.
    const auto* text = reinterpret_cast<const char*> (bytes);

    if (juce::CharPointer_UTF8::isValidString (text, (int) size))
        return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + size));

    return juce::String::createStringFromData (text, (int) size);
}

JsonFileRead readJsonFile (const juce::File& file)
{
    JsonFileRead read;
    juce::MemoryBlock data;

    // One byte past the limit tells a larger file, whatever size it claims.
    constexpr auto bytesToTry = (size_t) maxJsonFileBytes + 1;

   #if JUCE_WINDOWS
    if (! file.existsAsFile())
    {
        read.error = "The file could not be read.";
        return read;
    }

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
    {
        read.error = "The file could not be read.";
        return read;
    }

    stream.readIntoMemoryBlock (data, (ssize_t) bytesToTry);
   #else
    // Opened without blocking (a named pipe would wait for a writer in open) and checked to be
    // a regular file through the open descriptor, so a device or pipe is never read.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        read.error = "The file could not be read.";
        return read;
    }

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        read.error = "Only regular files can be imported.";
        return read;
    }

    data.setSize (bytesToTry);
    size_t total = 0;

    while (total < bytesToTry)
    {
        const auto got = ::read (fd, static_cast<char*> (data.getData()) + total, bytesToTry - total);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            ::close (fd);
            read.error = "The file could not be read.";
            return read;
        }

        if (got == 0)
            break;

        total += (size_t) got;
    }

    ::close (fd);
    data.setSize (total);
   #endif

    if ((juce::int64) data.getSize() > maxJsonFileBytes)
    {
        read.status = JsonFileRead::Status::tooLarge;
        return read;
    }

    // A string stops at a NUL, which would hide whatever follows it from the parser; it is
    // looked for in the decoded text, so UTF-16 (half of whose bytes are zero) passes.
    auto decoded = decodeFileText (static_cast<const juce::uint8*> (data.getData()), data.getSize());

    if (! decoded.has_value())
    {
        read.error = "The file is not a JSON text (it holds a NUL byte).";
        return read;
    }

    read.status = JsonFileRead::Status::ok;
    read.text = std::move (*decoded);
    return read;
}

bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk())
            return false;

        if (! stream.write (bytes, numBytes))
            return false;

        stream.flush();

        if (stream.getStatus().failed())
            return false;
    }

    // The stream's buffered tail is written unchecked when it flushes, and a short write is
    // not an error to it: the file's size tells whether every byte arrived.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace qvui
