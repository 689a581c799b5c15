/*
 * Tests the qvui JSON helpers parseJsonDocument, readJsonFile, decodeFileText and
 * replaceFileWithText. Parsing must accept only well-formed text, refuse a top-level number, limit
 * nesting to 64, leave the result untouched when it refuses, and keep integers beyond 64 bits as
 * doubles of the right magnitude. Reading must refuse files over 65536 stored bytes, anything that
 * is not a regular file, and text holding a NUL, while decoding UTF-8, UTF-16 and byte-order
 * marks. Writing must replace the target exactly and leave no temporary file; a forked child under
 * a file-size limit checks that a failed write keeps the old file.
 */
#include "editor/settings/JsonFiles.h"

#include "support/TempFolder.h"
#include "support/TextEncodings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// nested (3) gives "[[[]]]": depth opening brackets, then as many closing, so the nesting depth
// equals the argument.
std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

// Reads the raw bytes, so any leftover content from an old file would show up in the comparison.
juce::String fileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString();
}

struct ParseCase
{
    const char* name;
    std::string text;
    bool accepted;
};

TEST (JsonDocument, AcceptsOnlyWellFormedDocuments)
{
    // nested (64) is accepted and nested (65) refused, so 64 levels is the limit. Text that is
    // only white space is accepted, while a bare number at top level is refused.
    const ParseCase cases[] = {
        { "object", R"({"a": 1, "b": [true, false, null, "x\n\u00e9"], "c": {"d": -0.5e+3}})", true },
        { "array", "[]", true },
        { "white space after", "{\"a\": 1} \t\r\n", true },
        { "nothing but white space", " \r\n", true },
        { "nesting at the limit", nested (64), true },
        { "nesting one past the limit", nested (65), false },
        // Well-formed, so only the nesting limit stands between them and the recursive parser.
        { "hostile nesting", nested (200000), false },
        { "hostile nesting in an object", "{\"a\":" + nested (100000) + "}", false },
        { "unterminated hostile nesting", std::string (200000, '['), false },
        { "minus dollar", R"({"version": -$})", false },
        { "minus slash", R"({"version": -/})", false },
        { "minus space", R"({"a": - 1})", false },
        { "text after the object", R"({"a": 1} x)", false },
        { "second document", R"({"a": 1}{"b": 2})", false },
        { "trailing comma", R"({"a": 1,})", false },
        { "trailing comma in array", "[1,]", false },
        { "single quotes", "{'a': 1}", false },
        { "leading zero", R"({"a": 01})", false },
        { "bare point", R"({"a": 1.})", false },
        { "point first", R"({"a": .5})", false },
        { "empty exponent", R"({"a": 1e})", false },
        { "unknown escape", R"({"a": "\a"})", false },
        { "short unicode escape", R"({"a": "\u12"})", false },
        { "raw control character", "{\"a\": \"x\ty\"}", false },
        { "unterminated string", R"({"a": "x)", false },
        { "unterminated object", R"({"a": 1)", false },
        { "missing colon", R"({"a" 1})", false },
        { "misspelt literal", R"({"a": tru})", false },
        { "top-level number", "5", false },
    };

    for (const auto& c : cases)
    {
        // Seeded with a marker, so a refused parse can be shown to leave it unchanged.
        juce::var result { "untouched" };
        // Built with the exact byte count, so the text is read as UTF-8 without relying on a
        // terminator.
        const auto error = qvui::parseJsonDocument (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()), result);

        if (c.accepted)
        {
            EXPECT_TRUE (error.isEmpty()) << c.name << ": " << error;
        }
        else
        {
            EXPECT_TRUE (error.isNotEmpty()) << c.name;
            EXPECT_EQ (result, juce::var ("untouched")) << c.name << ": a refused text leaves the result alone";
        }
    }
}

TEST (JsonDocument, IntegersOutside64BitsKeepTheirMagnitude)
{
    struct Case { const char* literal; double expected; };
    const Case cases[] = {
        { "18446744073709551617", 18446744073709551617.0 },  // 2^64 + 1 wraps to 1 in 64 bits
        { "18446744073709551646", 18446744073709551646.0 },  // wraps to 30
        { "9223372036854775808", 9223372036854775808.0 },
        { "-9223372036854775809", -9223372036854775809.0 },
        { "123456789012345678901234567890", 123456789012345678901234567890.0 },
        // A fraction or an exponent does not stop the parser accumulating the integer part first.
        { "98765432109876543210.5", 98765432109876543210.5 },
        { "-12345678901234567890e-10", -1234567890.1234567890 },
        { "12345678901234567890E+2", 1234567890123456789000.0 },
    };

    for (const auto& c : cases)
    {
        juce::var result;
        // Each literal is checked both as an object value and as an array element.
        ASSERT_TRUE (qvui::parseJsonDocument (juce::String ("{\"v\": ") + c.literal + ", \"w\": [" + c.literal + "]}", result).isEmpty()) << c.literal;
        EXPECT_TRUE (result["v"].isDouble()) << c.literal;
        EXPECT_EQ ((double) result["v"], c.expected) << c.literal;
        EXPECT_EQ ((double) result["w"][0], c.expected) << c.literal;
        // Rules out the wrapped value: 2^64 + 1 kept in 64 bits would read as 1.
        EXPECT_NE (result["v"], juce::var (1)) << c.literal;
    }

    juce::var result;
    // Integers that fit in 64 bits stay exact: the int64 maximum, a small value kept as int, and
    // 2^32, which no longer fits in 32 bits.
    ASSERT_TRUE (qvui::parseJsonDocument (R"({"max": 9223372036854775807, "one": 1, "big": 4294967296})", result).isEmpty());
    EXPECT_EQ ((juce::int64) result["max"], std::numeric_limits<juce::int64>::max());
    EXPECT_TRUE (result["one"].isInt());
    EXPECT_EQ ((juce::int64) result["big"], 4294967296LL);
}

TEST (JsonFile, ReadsUpToTheLimitAndRefusesMore)
{
    nimbtest::TempFolder folder;
    const std::string document = R"({"a": 1})";

    // Pads the document with trailing spaces, which the parser accepts, to an exact byte size:
    // padded (65536) is 8 bytes of JSON and 65528 spaces.
    auto padded = [&] (size_t size) { return document + std::string (size - document.size(), ' '); };

    // 65536 bytes is accepted and read in full; one byte more is refused.
    const auto atLimit = qvui::readJsonFile (folder.writeBytes ("at-limit.json", padded (65536)));
    EXPECT_EQ (atLimit.status, qvui::JsonFileRead::Status::ok);
    EXPECT_EQ (atLimit.text.getNumBytesAsUTF8(), 65536u);

    EXPECT_EQ (qvui::readJsonFile (folder.writeBytes ("over-limit.json", padded (65537))).status,
               qvui::JsonFileRead::Status::tooLarge);
    EXPECT_EQ (qvui::readJsonFile (folder.writeBytes ("far-over.json", padded (10 * 65536))).status,
               qvui::JsonFileRead::Status::tooLarge);

    // An empty file is not an error when reading; it comes back ok with empty text.
    const auto empty = qvui::readJsonFile (folder.writeBytes ("empty.json", std::string()));
    EXPECT_EQ (empty.status, qvui::JsonFileRead::Status::ok);
    EXPECT_TRUE (empty.text.isEmpty());
}

TEST (JsonFile, DecodesUtf16AndByteOrderMarksAsTheFrameworkDoes)
{
    using nimbtest::Encoding;
    nimbtest::TempFolder folder;

    // Non-ASCII letters and a character outside the basic plane (a surrogate pair in UTF-16).
    const auto text = juce::String::fromUTF8 ("{\"name\": \"caf\xc3\xa9 \xf0\x9f\x8e\xb5\", \"a\": 1}");

    for (auto encoding : { Encoding::utf8, Encoding::utf8WithMark, Encoding::utf16LittleEndian, Encoding::utf16BigEndian })
    {
        SCOPED_TRACE (nimbtest::encodingName (encoding));
        const auto bytes = nimbtest::encodeText (text, encoding);

        const auto read = qvui::readJsonFile (folder.writeBytes ("text.json", bytes));
        ASSERT_EQ (read.status, qvui::JsonFileRead::Status::ok) << read.error;
        EXPECT_EQ (read.text, text);

        // Where the framework's own decoding agrees (it leaves surrogate pairs apart), so do we.
        const auto plain = juce::String ("{\"a\": 1}");
        const auto plainBytes = nimbtest::encodeText (plain, encoding);
        EXPECT_EQ (*qvui::decodeFileText (reinterpret_cast<const juce::uint8*> (plainBytes.data()), plainBytes.size()),
                   juce::String::createStringFromData (plainBytes.data(), (int) plainBytes.size()));
    }

    struct Odd
    {
        const char* name;
        std::string bytes;
        std::optional<juce::String> text;
    };

    // Text holding a NUL after decoding is refused, whatever the encoding. A lone surrogate is
    // replaced, an odd trailing byte in UTF-16 is dropped, a mark alone gives empty text, and
    // bytes that are not valid UTF-8 are read as Windows-1252.
    const Odd odd[] {
        { "UTF-16 LE holding a NUL", std::string ("\xFF\xFE{\0\0\0}\0", 8), std::nullopt },
        { "UTF-16 BE holding a NUL", std::string ("\xFE\xFF\0{\0\0\0}", 8), std::nullopt },
        { "UTF-8 with mark holding a NUL", std::string ("\xEF\xBB\xBF{\0}", 6), std::nullopt },
        { "lone surrogate", std::string ("\xFF\xFE\x00\xD8{\0", 6), juce::String::fromUTF8 ("\xef\xbf\xbd{") },
        { "odd last byte", std::string ("\xFF\xFE{\0}", 5), juce::String ("{") },
        { "byte-order mark alone", std::string ("\xFE\xFF"), juce::String() },
        { "Windows-1252", std::string ("\"caf\xE9\""), juce::String::fromUTF8 ("\"caf\xc3\xa9\"") },
    };

    for (const auto& c : odd)
    {
        SCOPED_TRACE (c.name);
        const auto decoded = qvui::decodeFileText (reinterpret_cast<const juce::uint8*> (c.bytes.data()), c.bytes.size());
        // decodeFileText gives no value exactly in the cases where readJsonFile must report the
        // file unreadable.
        ASSERT_EQ (decoded.has_value(), c.text.has_value());

        if (decoded.has_value())
        {
            EXPECT_EQ (*decoded, *c.text);
        }

        const auto read = qvui::readJsonFile (folder.writeBytes ("odd.json", c.bytes));
        EXPECT_EQ (read.status, c.text.has_value() ? qvui::JsonFileRead::Status::ok : qvui::JsonFileRead::Status::unreadable);
    }

    // The limit counts the bytes stored: 40000 characters of UTF-16 are 80002 bytes.
    const auto longText = "{\"a\": \"" + juce::String::repeatedString ("x", 40000) + "\"}";
    EXPECT_EQ (qvui::readJsonFile (folder.writeBytes ("long.json", nimbtest::encodeText (longText, Encoding::utf16LittleEndian))).status,
               qvui::JsonFileRead::Status::tooLarge);
}

TEST (JsonFile, RefusesWhatIsNotARegularTextFile)
{
    nimbtest::TempFolder folder;

    const auto fifo = folder.file ("pipe.json");
    // Creates a named pipe that only the current user can read and write.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // 17 bytes: two 8-byte documents with a NUL between them, kept by passing the length.
    const std::string withNul ("{\"a\": 1}\0{\"b\": 2}", 17);

    const juce::File refused[] = {
        juce::File ("/dev/zero"),   // reports size 0 and never ends
        fifo,                       // opening it for reading would wait for a writer
        folder.folder,
        folder.file ("missing.json"),
        folder.writeBytes ("nul.json", withNul),
    };

    // Each refused file must give the unreadable status, an error message and no text.
    for (const auto& file : refused)
    {
        const auto read = qvui::readJsonFile (file);
        EXPECT_EQ (read.status, qvui::JsonFileRead::Status::unreadable) << file.getFullPathName();
        EXPECT_TRUE (read.error.isNotEmpty()) << file.getFullPathName();
        EXPECT_TRUE (read.text.isEmpty()) << file.getFullPathName();
    }
}

TEST (JsonFile, ReplacesTheTargetWithTheExactText)
{
    nimbtest::TempFolder folder;
    // Starts longer than the new text, so a write that did not truncate would leave old bytes
    // behind.
    const auto target = folder.writeBytes ("settings.json", std::string (5000, 'x'));
    const juce::String text ("{\r\n  \"a\": 1\r\n}");

    ASSERT_TRUE (qvui::replaceFileWithText (target, text));
    EXPECT_EQ (fileBytes (target), text);   // shorter than the old file: nothing of it is left

    const auto fresh = folder.file ("new.json");
    ASSERT_TRUE (qvui::replaceFileWithText (fresh, juce::String::fromUTF8 ("{\"n\": \"\xc3\xa9\"}")));
    // Ten characters, one of them two bytes in UTF-8, make 11 bytes; a byte-order mark would add
    // three more.
    EXPECT_EQ (fresh.getSize(), 11);  // UTF-8, no byte-order mark

    // Only settings.json and new.json may remain.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2)
        << "no temporary file is left behind";
}

TEST (JsonFile, AFailedWriteKeepsTheOldFile)
{
    nimbtest::TempFolder folder;
    const std::string old = "{\"old\": true}";
    const auto target = folder.writeBytes ("settings.json", old);

    // A file-size limit makes the write stop part way while open, write and rename all work.
    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of killing
        // the child.
        std::signal (SIGXFSZ, SIG_IGN);
        // 100 bytes leaves room for the old 13-byte file, but not for the 10000-byte replacement.
        const rlimit limit { 100, 100 };
        setrlimit (RLIMIT_FSIZE, &limit);
        const auto replaced = qvui::replaceFileWithText (target, juce::String::repeatedString ("0123456789", 1000));
        // The exit code inverts the result, so 0 means the call reported failure, as expected.
        // _exit leaves the child without running the parent's cleanup.
        _exit (replaced ? 1 : 0);
    }

    int status = 0;
    // Waits for the child, then checks that it exited normally, not through a signal.
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the failed write is reported";
    EXPECT_EQ (fileBytes (target), juce::String (old));
    // Only settings.json remains: nothing from the cut-short write is left in the folder.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A target whose folder does not exist must also be reported as a failure.
    EXPECT_FALSE (qvui::replaceFileWithText (folder.file ("no-such-folder/settings.json"), "{}"));
}
} // namespace
