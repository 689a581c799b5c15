#include "editor/UserSettings.h"

#include <cstdlib>

namespace
{
juce::File findUserDataFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    // The XDG rule: an absolute $XDG_CONFIG_HOME wins. JUCE 7 looks for that name only in
    // ~/.config/user-dirs.dirs, never in the environment, so it is read here on each call.
    if (const auto* configHome = std::getenv ("XDG_CONFIG_HOME"); configHome != nullptr && configHome[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (configHome));

    // Without a home folder the framework's "~/.config" would become "/.config".
    if (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().isEmpty())
        return {};
   #endif

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

bool isUsableBase (const juce::File& base)
{
    // An empty path would put the folder at the root of the drive, and so would a root itself.
    return base != juce::File() && base.getParentDirectory() != base;
}

juce::File getUserSettingsFile()
{
    const auto base = findUserDataFolder();

    if (! isUsableBase (base))
        return {};

    return base.getChildFile ("QuorvantNimb").getChildFile ("Settings.xml");
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openUserSettings()
{
    // The framework's defaults throughout: XML, a 3000 ms save delay, case-sensitive keys,
    // per user, no inter-process lock. A missing file loads as an empty set, so does one that
    // cannot be parsed; the next save replaces it with a valid document.
    return std::make_unique<juce::PropertiesFile> (getUserSettingsFile(), juce::PropertiesFile::Options());
}
