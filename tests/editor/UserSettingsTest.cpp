/*
 * Checks where openUserSettings keeps its file and how the settings object reads, writes and saves
 * values. Each case runs with XDG_CONFIG_HOME pointed at a new temporary folder, and the fixture
 * restores HOME and XDG_CONFIG_HOME and deletes that folder afterwards. The cases cover five
 * behaviours. The location is looked up again at each open. Saved and pending values reach the
 * next object. Hand-edited values convert to int and bool by one rule. Damaged files give defaults
 * and are overwritten at the next save. With no home folder, nothing is written anywhere.
 */
#include "editor/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

namespace
{
// Returns nullopt only when the variable is unset, so a variable that is unset can be told apart
// from one set to an empty string.
std::optional<std::string> readEnv (const char* name)
{
    if (const auto* value = std::getenv (name))
        return std::string (value);

    return std::nullopt;
}

// Puts back the state read at construction: a saved value is written with overwrite on, and a
// variable that was unset is removed rather than left set to empty.
void restoreEnv (const char* name, const std::optional<std::string>& value)
{
    if (value.has_value())
        setenv (name, value->c_str(), 1);
    else
        unsetenv (name);
}

// Points XDG_CONFIG_HOME at a fresh temporary folder and puts HOME and XDG_CONFIG_HOME back
// afterwards, so no test touches the real user's settings.
class UserSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The UUID makes the folder name unique, so repeated or parallel runs never share
        // settings.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("nimb-user-settings-" + juce::Uuid().toString());
        ASSERT_TRUE (root.createDirectory());
        // configHome itself is not created here. The first case relies on that to show that
        // opening creates no folders.
        configHome = root.getChildFile ("config");
        setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    }

    // HOME is restored as well as XDG_CONFIG_HOME because some cases change it.
    void TearDown() override
    {
        restoreEnv ("HOME", savedHome);
        restoreEnv ("XDG_CONFIG_HOME", savedConfigHome);
        root.deleteRecursively();
    }

    // The path every settings object should report under this fixture: the product folder inside
    // configHome, then Settings.xml.
    juce::File expectedFile() const { return configHome.getChildFile ("QuorvantNimb").getChildFile ("Settings.xml"); }

    // Takes raw bytes rather than text so damaged-file cases can contain NUL and other non-text
    // bytes. The parent folder is created first because replaceWithData writes only the file. An
    // ASSERT here returns from the helper, not from the test.
    void writeSettingsFile (const void* data, size_t numBytes) const
    {
        ASSERT_TRUE (expectedFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (expectedFile().replaceWithData (data, numBytes));
    }

    void writeSettingsFile (const juce::String& text) const { writeSettingsFile (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    // Read when the fixture is constructed, before SetUp changes anything, so TearDown restores
    // the values the process had.
    const std::optional<std::string> savedHome = readEnv ("HOME");
    const std::optional<std::string> savedConfigHome = readEnv ("XDG_CONFIG_HOME");
    juce::File root, configHome;
};

TEST_F (UserSettingsTest, OpensInTheConfigFolderAndCreatesNothingBeforeTheFirstSave)
{
    auto settings = openUserSettings();
    ASSERT_NE (settings, nullptr);

    EXPECT_EQ (settings->getFile(), expectedFile());
    // Opening alone must not create the product folder; only the save below may.
    EXPECT_FALSE (configHome.getChildFile ("QuorvantNimb").exists());
    EXPECT_EQ (settings->getIntValue ("windowWidth", 0), 0);
    EXPECT_TRUE (settings->getBoolValue ("particleEffectsEnabled", true));

    settings->setValue ("particleEffectsEnabled", false);
    EXPECT_TRUE (settings->saveIfNeeded());
    EXPECT_TRUE (expectedFile().existsAsFile());
}

TEST_F (UserSettingsTest, FollowsTheEnvironmentAtEachOpen)
{
    // The folder is looked up when a settings object is opened, not once per process.
    const auto otherConfigHome = root.getChildFile ("other");
    auto first = openUserSettings();

    // Changing the variable between opens must move the second object's file, while the first
    // keeps its own.
    setenv ("XDG_CONFIG_HOME", otherConfigHome.getFullPathName().toRawUTF8(), 1);
    auto second = openUserSettings();

    // A relative XDG_CONFIG_HOME is not valid and leaves ~/.config.
    const auto home = root.getChildFile ("home");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    auto third = openUserSettings();

    EXPECT_EQ (first->getFile(), expectedFile());
    EXPECT_EQ (second->getFile(), otherConfigHome.getChildFile ("QuorvantNimb/Settings.xml"));
    EXPECT_EQ (third->getFile(), home.getChildFile (".config/QuorvantNimb/Settings.xml"));
}

TEST_F (UserSettingsTest, ValuesWrittenByOneEditorAreReadByTheNext)
{
    {
        auto settings = openUserSettings();
        settings->setValue ("windowWidth", 1000);
        settings->setValue ("windowHeight", 715);
        settings->setValue ("windowScaleFactor", 1.0);
        EXPECT_TRUE (settings->saveIfNeeded());

        // Left pending: the object saves it when it goes.
        settings->setValue ("particleEffectsEnabled", false);
    }

    auto settings = openUserSettings();
    EXPECT_EQ (settings->getIntValue ("windowWidth", 0), 1000);
    EXPECT_EQ (settings->getIntValue ("windowHeight", 0), 715);
    EXPECT_DOUBLE_EQ (settings->getDoubleValue ("windowScaleFactor", 0.0), 1.0);
    // False here shows that the value left pending was written when the first object was
    // destroyed.
    EXPECT_FALSE (settings->getBoolValue ("particleEffectsEnabled", true));

    const auto xml = juce::parseXML (expectedFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    const auto* width = xml->getChildByAttribute ("name", "windowWidth");
    ASSERT_NE (width, nullptr);
    EXPECT_TRUE (width->hasTagName ("VALUE"));
    EXPECT_EQ (width->getStringAttribute ("val"), "1000");
    // Booleans are stored as the integer text in the val attribute, so false becomes "0".
    EXPECT_EQ (xml->getChildByAttribute ("name", "particleEffectsEnabled")->getStringAttribute ("val"), "0");
}

TEST_F (UserSettingsTest, HandEditedValuesFollowTheIntegerRule)
{
    struct Case
    {
        const char* stored;
        int asInt;
        bool asBool;
    };

    // Worked examples: "900px" reads as 900 and so true, " 12" reads as 12, and "true", "wide" and
    // "" read as 0 and so false. The bool follows the integer, nonzero meaning true. A present but
    // empty value gives 0, not the default of 7.
    const Case cases[] = {
        { "1", 1, true },       { "2", 2, true },         { "0", 0, false },    { "true", 0, false },
        { "false", 0, false },  { "", 0, false },         { "900px", 900, true }, { "-3", -3, true },
        { "wide", 0, false },   { " 12", 12, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::XmlElement doc ("PROPERTIES");
        auto* value = doc.createNewChildElement ("VALUE");
        value->setAttribute ("name", "particleEffectsEnabled");
        value->setAttribute ("val", c.stored);
        // Each iteration overwrites the file and opens a fresh object, so one case cannot carry
        // into the next.
        writeSettingsFile (doc.toString());

        auto settings = openUserSettings();
        EXPECT_EQ (settings->getBoolValue ("particleEffectsEnabled", true), c.asBool);
        EXPECT_EQ (settings->getIntValue ("particleEffectsEnabled", 7), c.asInt);
    }
}

TEST_F (UserSettingsTest, DamagedFileGivesDefaultsAndIsReplacedAtTheNextSave)
{
    // Explicit lengths keep the embedded NUL bytes that the C-string constructor would stop at.
    const std::string binaryJunk ("\x00\xff\xfe\x01garbage\x00\x80", 13);
    const std::string fakeBinaryHeader ("PROP\xff\xff\xff\x7fwindowWidth", 19);
    const std::string fakeCompressedHeader ("CPRP\x1f\x8b\x08\x00junk", 12);

    // Covers plain text, truncated XML, the wrong root tag, entries that are nameless or
    // non-numeric, three byte strings and an empty file.
    const std::string cases[] = {
        "this is not XML",
        "<PROPERTIES><VALUE name=\"windowWidth\" val=\"1000\"",
        "<?xml version=\"1.0\"?><other><VALUE name=\"windowWidth\" val=\"1000\"/></other>",
        "<PROPERTIES><VALUE val=\"1000\"/><VALUE name=\"windowWidth\" val=\"wide\"/></PROPERTIES>",
        binaryJunk,
        fakeBinaryHeader,
        fakeCompressedHeader,
        "",
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        const auto& contents = cases[i];
        // The explicit size lets the empty case write a zero-length file.
        writeSettingsFile (contents.data(), contents.size());

        {
            auto settings = openUserSettings();
            EXPECT_EQ (settings->getIntValue ("windowWidth", 0), 0);
            EXPECT_EQ (settings->getIntValue ("windowHeight", 0), 0);

            settings->setValue ("windowWidth", 900);
            settings->setValue ("windowHeight", 643);
            // The save must succeed even though the existing file could not be read, replacing it.
            EXPECT_TRUE (settings->saveIfNeeded());
        }

        const auto xml = juce::parseXML (expectedFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

        auto reread = openUserSettings();
        EXPECT_EQ (reread->getIntValue ("windowWidth", 0), 900);
        EXPECT_EQ (reread->getIntValue ("windowHeight", 0), 643);
    }
}

TEST_F (UserSettingsTest, WithoutAUserFolderSettingsStayInMemory)
{
    // Without a home folder the framework's "~/.config" would resolve to "/.config".
    unsetenv ("XDG_CONFIG_HOME");
    setenv ("HOME", "", 1);

    // Where a write would land if the empty home were taken as the root folder.
    const juce::File placesAtTheRoot[] = { juce::File ("/QuorvantNimb"), juce::File ("/.config/QuorvantNimb") };

    for (const auto& place : placesAtTheRoot)
        ASSERT_FALSE (place.exists()) << "left over from elsewhere: " << place.getFullPathName();

    {
        auto settings = openUserSettings();
        ASSERT_NE (settings, nullptr);
        // A default File means the object has no backing file.
        EXPECT_EQ (settings->getFile(), juce::File());

        settings->setValue ("windowWidth", 1000);
        // Saving reports failure, yet the value stays readable in memory.
        EXPECT_FALSE (settings->saveIfNeeded());
        EXPECT_EQ (settings->getIntValue ("windowWidth", 0), 1000);
    }

    for (const auto& place : placesAtTheRoot)
        EXPECT_FALSE (place.exists()) << place.getFullPathName();
}
} // namespace
