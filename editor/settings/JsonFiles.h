#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The settings windows' JSON files and clipboard texts are outside input: one guarded parse and
// one bounded read serve every importer, one checked write every exporter.
namespace qvui
{
// Imports larger than this are refused.
inline constexpr juce::int64 maxJsonFileBytes = 65536;

/** Parses a whole JSON document. Only a well-formed document followed by nothing but white
    space is accepted; nesting deeper than a small limit is refused before the framework's
    recursive parser sees it; an integer literal outside 64 bits keeps its value as a double
    (so range checks reject it) instead of wrapping. Returns an empty string on success, else
    the error text. */
juce::String parseJsonDocument (const juce::String& text, juce::var& result);

struct JsonFileRead
{
    enum class Status { ok, tooLarge, unreadable };
    Status status = Status::unreadable;
    juce::String text;  // the file's text when ok
    juce::String error; // why the file could not be read, when unreadable
};

/** The text of a file's bytes, decoded as the framework's own text reading does: UTF-16 after
    a little- or big-endian byte-order mark (here with surrogate pairs joined), UTF-8 with or
    without its byte-order mark, and anything else as Windows-1252. Nothing when the text holds
    a NUL character. */
std::optional<juce::String> decodeFileText (const juce::uint8* bytes, size_t size);

/** Reads a regular file of at most maxJsonFileBytes, counted in the bytes stored; reads at most
    one byte more to tell a larger one, so devices and pipes that report no size cannot make it
    read forever or block.
    Anything but a regular file, and a text holding a NUL character, is unreadable. */
JsonFileRead readJsonFile (const juce::File& file);

/** Replaces `target` with `text` (CR LF line ends as given, no byte-order mark) through a hidden
    temporary file in the same folder, checking that it opened, that every write and the flush
    succeeded, and only then moving it into place. Returns false, leaving the target untouched,
    on any failure. */
bool replaceFileWithText (const juce::File& target, const juce::String& text);
} // namespace qvui
