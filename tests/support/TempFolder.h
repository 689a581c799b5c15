#pragma once

// A fresh folder under the system's temporary directory, deleted with everything in it when the
// test ends.

#include <juce_core/juce_core.h>

namespace nimbtest
{
class TempFolder
{
public:
    explicit TempFolder (const juce::String& prefix = "nimb-test")
        // Unique across the test processes that run side by side, not only within this one.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Writes exactly these bytes (no conversion of any kind) to a file in the folder.
    juce::File writeBytes (const juce::String& name, const void* data, size_t size) const
    {
        auto target = file (name);
        target.deleteFile();
        target.create();
        target.appendData (data, size);
        return target;
    }

    juce::File writeBytes (const juce::String& name, const std::string& bytes) const
    {
        return writeBytes (name, bytes.data(), bytes.size());
    }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};
} // namespace nimbtest
