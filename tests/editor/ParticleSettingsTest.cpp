/*
 * Tests the particle settings panel and its window: layout, palette colouring, the exported JSON
 * text, import validation and round trips, sliders and reset, clipboard copy, and file import and
 * export through fileChosen. ParticlePanelTest builds a SparkleComponent on the shared palette and
 * a panel bound to it. setSettings writes that component's settings and then refreshes the
 * sliders. sameSettings walks the fields table and compares bit patterns, so a failure names the
 * 1-based row. ParticleFileTest adds a temporary folder, skips without an X display, and requires
 * every warning box to be closed after each test.
 */
#include "editor/settings/ParticleSettingsWindow.h"

#include "support/AlertWindows.h"
#include "support/Controls.h"
#include "support/TempFolder.h"
#include "support/TextEncodings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace
{
// True only when DISPLAY is set; the clipboard, warning-box and desktop-window tests skip
// otherwise.
bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

// Every field, in the panel's row order.
constexpr float ParticleSettings::* fields[] = {
    &ParticleSettings::density,         &ParticleSettings::speed,           &ParticleSettings::size,
    &ParticleSettings::opacity,         &ParticleSettings::lifetimeSeconds, &ParticleSettings::ambientActivity,
    &ParticleSettings::audioResponse,   &ParticleSettings::twinkle,         &ParticleSettings::greenProportion,
    &ParticleSettings::stereoSpread,    &ParticleSettings::spawnRadius,     &ParticleSettings::spawnBand,
    &ParticleSettings::baseReach,       &ParticleSettings::nimbExpansion,   &ParticleSettings::waveAmplitude,
    &ParticleSettings::waveFrequencyHz,
};

// Compares raw bytes rather than using ==, so 0.0f and -0.0f count as different and a value read
// back must match exactly.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

::testing::AssertionResult sameSettings (const ParticleSettings& a, const ParticleSettings& b)
{
    // Stops at the first mismatch and reports it with a 1-based row number, in the panel's row
    // order given by fields.
    for (size_t i = 0; i < std::size (fields); ++i)
        if (! sameBits (a.*fields[i], b.*fields[i]))
            return ::testing::AssertionFailure() << "row " << i + 1 << ": " << a.*fields[i] << " vs " << b.*fields[i];

    return ::testing::AssertionSuccess();
}

// Settings away from every default, so that an import that falls back to defaults shows.
ParticleSettings oddSettings()
{
    ParticleSettings s;
    s.density = 17.3f;      s.speed = 2.2f;          s.size = 0.3f;           s.opacity = 2.9f;
    s.lifetimeSeconds = 11.1f; s.ambientActivity = 0.77f; s.audioResponse = 1.33f; s.twinkle = 0.49f;
    s.greenProportion = 0.91f; s.stereoSpread = 0.05f;  s.spawnRadius = 433.0f;  s.spawnBand = 7.0f;
    s.baseReach = 2.5f;     s.nimbExpansion = 599.0f;   s.waveAmplitude = 1.5f;   s.waveFrequencyHz = 4.95f;
    return s;
}

class ParticlePanelTest : public ::testing::Test
{
protected:
    // Declared before the panel, so it is constructed first and destroyed after it, because the
    // panel is built from it.
    SparkleComponent field { currentPalette() };
    // Held by unique_ptr so APanelGoneBeforeTheDialogEndsIsLeftAlone can delete the panel mid-test
    // while the field lives on.
    std::unique_ptr<ParticleSettingsPanel> panel = std::make_unique<ParticleSettingsPanel> (field);

    // Rows follow the order of fields, so row 0 drives density and row 15 drives waveFrequencyHz.
    juce::Slider& slider (size_t row) { return panel->getRows()[row]->slider; }

    void setSettings (const ParticleSettings& settings)
    {
        field.particleSettings = settings;
        // Writing the field alone would leave the sliders showing the old values; refreshing
        // brings them into line before any check reads them.
        panel->refreshSliders();
    }
};

TEST_F (ParticlePanelTest, LaysOutSixteenRowsAndTwoButtonRows)
{
    // The bounds asserted below hold at this 480 × 760 design size.
    ASSERT_EQ (panel->getWidth(), 480);
    ASSERT_EQ (panel->getHeight(), 760);

    const auto& rows = panel->getRows();
    ASSERT_EQ (rows.size(), 16u);
    // Rows are 40 high and stacked without gaps from y = 16, so the last row starts at 16 + 15 ×
    // 40 = 616. Within the 16-pixel side margins the 448 usable width splits into a 172-wide label
    // and a 276-wide slider.
    EXPECT_EQ (rows.front()->label.getBounds(), juce::Rectangle<int> (16, 16, 172, 40));
    EXPECT_EQ (rows.front()->slider.getBounds(), juce::Rectangle<int> (188, 16, 276, 40));
    EXPECT_EQ (rows.back()->label.getBounds(), juce::Rectangle<int> (16, 616, 172, 40));
    EXPECT_EQ (rows.back()->label.getText(), "Wave frequency (Hz)");

    // Buttons start 8 below the last row (656 + 8 = 664), in two 218-wide columns with a 12 gap. A
    // 32-high row and a 40-high row are 8 apart, ending at 744, which leaves a 16 margin to 760.
    EXPECT_EQ (panel->getResetButton().getBounds(), juce::Rectangle<int> (16, 664, 218, 32));
    EXPECT_EQ (panel->getCopyButton().getBounds(), juce::Rectangle<int> (246, 664, 218, 32));
    EXPECT_EQ (panel->getExportButton().getBounds(), juce::Rectangle<int> (16, 704, 218, 40));
    EXPECT_EQ (panel->getImportButton().getBounds(), juce::Rectangle<int> (246, 704, 218, 40));

    // Too small for everything: every take is clamped to what is left.
    panel->setSize (100, 100);
    // At 100 × 100 the rows use up the height, so the import button gets zero height and never a
    // negative size.
    EXPECT_EQ (panel->getImportButton().getHeight(), 0);
    EXPECT_GE (panel->getImportButton().getWidth(), 0);
}

TEST_F (ParticlePanelTest, PaintsBase0AndFollowsThePalette)
{
    const auto saved = currentPalette();
    currentPalette().base0 = juce::Colour (0xFF102030);
    currentPalette().brand = juce::Colour (0xFF405060);
    currentPalette().base300 = juce::Colour (0xFF708090);
    // Colours are read from currentPalette() when this runs, which is why the palette is edited
    // first.
    panel->applyPaletteColours();

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    // Pixel (2, 2) lies in the margin outside every child, so it shows the panel's base0
    // background.
    EXPECT_TRUE (nimbtest::pixelIs (image, 2, 2, juce::Colour (0xFF102030), 0));
    EXPECT_EQ (slider (0).findColour (juce::Slider::thumbColourId), juce::Colour (0xFF405060));
    EXPECT_EQ (panel->getCopyButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF708090));
    EXPECT_EQ (panel->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xFF102030));
    // Because children share the panel's look-and-feel, one palette change there reaches every
    // slider.
    EXPECT_EQ (&slider (0).getLookAndFeel(), &panel->getLookAndFeel()) << "children use the panel's look-and-feel";

    currentPalette() = saved;
}

TEST_F (ParticlePanelTest, ExportsTheFileTextByteForByte)
{
    // These are the defaults, since the fixture never changes them. Lines end in CRLF with a
    // two-space indent. Each float is widened to double before printing, so 0.15f appears as
    // 0.1500000059604645 and whole numbers keep ".0".
    const juce::String expected =
        "{\r\n"
        "  \"format\": \"quorvant-nimb-particles\",\r\n"
        "  \"version\": 1,\r\n"
        "  \"settings\": {\r\n"
        "    \"Density\": 22.5,\r\n"
        "    \"Speed\": 0.1500000059604645,\r\n"
        "    \"Size\": 5.0,\r\n"
        "    \"Opacity\": 1.0,\r\n"
        "    \"Lifetime (s)\": 2.75,\r\n"
        "    \"Ambient activity\": 0.4000000059604645,\r\n"
        "    \"Audio response\": 2.0,\r\n"
        "    \"Twinkle\": 0.0,\r\n"
        "    \"Green proportion\": 0.1000000014901161,\r\n"
        "    \"Stereo spread\": 0.3300000131130219,\r\n"
        "    \"Spawn radius\": 200.0,\r\n"
        "    \"Spawn band\": 60.0,\r\n"
        "    \"Base reach\": 39.0,\r\n"
        "    \"Nimb expansion\": 342.0,\r\n"
        "    \"Wave amplitude\": 25.0,\r\n"
        "    \"Wave frequency (Hz)\": 0.1500000059604645\r\n"
        "  }\r\n"
        "}";

    EXPECT_EQ (panel->particlesToJson(), expected);
}

TEST_F (ParticlePanelTest, RoundTripsEveryRowsEndsAndOddValues)
{
    ParticleSettings lowest, highest;

    for (const auto& row : panel->getRows())
    {
        // Each slider's own range supplies the extremes, so the round trip covers both ends of
        // every row.
        lowest.*(row->settingField) = (float) row->slider.getMinimum();
        highest.*(row->settingField) = (float) row->slider.getMaximum();
    }

    for (const auto& settings : { lowest, highest, oddSettings() })
    {
        setSettings (settings);
        const auto text = panel->particlesToJson();

        // Resetting to defaults before the import shows that the import, not leftover state,
        // restored each value.
        setSettings (ParticleSettings {});
        ASSERT_EQ (panel->particlesFromJson (text), "");
        EXPECT_TRUE (sameSettings (field.particleSettings, settings));
        // Exporting again must reproduce the same text, so export and import agree in both
        // directions.
        EXPECT_EQ (panel->particlesToJson(), text);
    }
}

TEST_F (ParticlePanelTest, RefusedImportsChangeNothing)
{
    struct Case { const char* name; std::string text; const char* error; }; // a null error: the parser's own text
    // Keys and format names match case-sensitively. A version must equal 1 as a number or text;
    // 2^64 + 1 is refused rather than wrapped. 18446744073709551646 is 2^64 + 30 and is refused
    // rather than read as 30. One bad value refuses the whole import, even after a valid key. Keys
    // under "settings" hide top-level ones.
    const Case cases[] = {
        { "empty text", "", "Expected a JSON object." },
        { "array", "[]", "Expected a JSON object." },
        { "top-level number", "5", nullptr },
        { "other format", R"({"format": "quorvant-nimb-palette", "Density": 30})", "Unsupported particle format." },
        { "format of another case", R"({"format": "Quorvant-Nimb-Particles", "Density": 30})", "Unsupported particle format." },
        { "null format", R"({"format": null, "Density": 30})", "Unsupported particle format." },
        { "version 2", R"({"version": 2, "Density": 30})", "Unsupported particle version." },
        { "version text 1.0", R"({"version": "1.0", "Density": 30})", "Unsupported particle version." },
        { "version 2^64 + 1", R"({"version": 18446744073709551617, "Density": 30})", "Unsupported particle version." },
        { "settings array", R"({"settings": [30]})", "Settings must be a JSON object." },
        { "settings null", R"({"settings": null, "Density": 30})", "Settings must be a JSON object." },
        { "above the maximum", R"({"settings": {"Speed": 1, "Density": 51}})", "Invalid or out-of-range value: Density" },
        { "below the minimum", R"({"Base reach": 0.5})", "Invalid or out-of-range value: Base reach" },
        { "string", R"({"settings": {"Density": "30"}})", "Invalid or out-of-range value: Density" },
        { "null", R"({"settings": {"Density": null}})", "Invalid or out-of-range value: Density" },
        { "boolean", R"({"Twinkle": false})", "Invalid or out-of-range value: Twinkle" },
        { "infinite", R"({"Density": 1e999})", "Invalid or out-of-range value: Density" },
        { "wraps to 30 in 64 bits", R"({"Density": 18446744073709551646})", "Invalid or out-of-range value: Density" },
        { "later row bad", R"j({"Density": 30, "Wave frequency (Hz)": 5.5})j", "Invalid or out-of-range value: Wave frequency (Hz)" },
        { "empty object", "{}", "No recognised particle settings found." },
        { "other case only", R"({"density": 30, "SPEED": 1})", "No recognised particle settings found." },
        { "top-level keys ignored under settings", R"({"settings": {}, "Density": 30})", "No recognised particle settings found." },
        { "deep nesting", "{\"Density\": 30, \"a\":" + std::string (100000, '[') + std::string (100000, ']') + "}", nullptr },
        { "minus dollar", R"({"Density": -$})", nullptr },
        { "minus slash version", R"({"version": -/, "Density": 30})", nullptr },
        { "text after the object", R"({"Density": 30} trailing)", nullptr },
        { "trailing comma", R"({"Density": 30,})", nullptr },
    };

    setSettings (oddSettings());
    // Copy is clicked first, so its "Copied!" text can show that a refused import leaves the
    // button alone too.
    panel->getCopyButton().triggerClick();
    // triggerClick posts its click asynchronously, so pending messages are run before the button
    // text is checked.
    nimbtest::dispatchPendingMessages();
    ASSERT_EQ (panel->getCopyButton().getButtonText(), "Copied!");
    const auto shownDensity = slider (0).getValue();

    for (const auto& c : cases)
    {
        // Built with an explicit byte length from the std::string, so the deep-nesting case's
        // 200000 brackets arrive whole.
        const auto error = panel->particlesFromJson (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));

        if (c.error != nullptr)
            EXPECT_EQ (error, c.error) << c.name;
        else
            EXPECT_TRUE (error.isNotEmpty()) << c.name;

        // Every refused case must leave all fields, the visible density slider and the copy button
        // text exactly as they were.
        EXPECT_TRUE (sameSettings (field.particleSettings, oddSettings())) << c.name;
        EXPECT_EQ (slider (0).getValue(), shownDensity) << c.name;
        EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copied!") << c.name;
    }
}

TEST_F (ParticlePanelTest, AcceptedImportsStartFromTheDefaults)
{
    // Each accepted import starts from ParticleSettings {}, so only the named field may differ
    // from the defaults.
    struct Case { const char* name; const char* text; float ParticleSettings::* field; float value; };
    const Case cases[] = {
        { "inside settings", R"({"format": "quorvant-nimb-particles", "version": 1, "settings": {"Density": 30}})", &ParticleSettings::density, 30.0f },
        { "at the top level", R"({"Density": 30, "Unknown": "ignored"})", &ParticleSettings::density, 30.0f },
        { "speed alone", R"({"Speed": 1})", &ParticleSettings::speed, 1.0f },
        { "version 1.0", R"({"version": 1.0, "Speed": 1})", &ParticleSettings::speed, 1.0f },
        { "version text 1", R"({"version": "1", "Speed": 1})", &ParticleSettings::speed, 1.0f },
        { "off the step", R"({"Density": 22.3})", &ParticleSettings::density, 22.3f },
        { "at the maximum", R"({"Spawn radius": 500})", &ParticleSettings::spawnRadius, 500.0f },
    };

    for (const auto& c : cases)
    {
        // Odd settings and the "Copied!" state are set before each case, so leftovers would show
        // as a mismatch.
        setSettings (oddSettings());
        panel->getCopyButton().triggerClick();
        nimbtest::dispatchPendingMessages();

        ASSERT_EQ (panel->particlesFromJson (c.text), "") << c.name;

        auto expected = ParticleSettings {};
        expected.*(c.field) = c.value;
        EXPECT_TRUE (sameSettings (field.particleSettings, expected)) << c.name;
        // An accepted import puts the copy button back to its idle text.
        EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copy settings") << c.name;
    }

    // The slider shows an off-step value as its step allows; the field keeps it.
    ASSERT_EQ (panel->particlesFromJson (R"({"Density": 22.3})"), "");
    EXPECT_EQ (field.particleSettings.density, 22.3f);
    EXPECT_EQ (slider (0).getValue(), 22.5);
}

TEST_F (ParticlePanelTest, SlidersWriteTheirFieldAndResetRestoresDefaults)
{
    panel->getCopyButton().triggerClick();
    nimbtest::dispatchPendingMessages();

    auto& density = slider (0);
    const auto track = density.getLocalBounds().withTrimmedRight (52).toFloat();
    // Dragging from the track's centre to x = 0 drives density to its minimum, 0, through the
    // slider's change handling.
    nimbtest::drag (density, track.getCentre(), { 0.0f, track.getCentreY() });

    EXPECT_EQ (field.particleSettings.density, 0.0f);
    // Any slider change puts the copy button back to "Copy settings".
    EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copy settings");

    // sendNotificationSync updates the field before the next line, without running the message
    // loop.
    slider (15).setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (field.particleSettings.waveFrequencyHz, 4.0f);

    panel->getCopyButton().triggerClick();
    nimbtest::dispatchPendingMessages();
    panel->getResetButton().triggerClick();
    nimbtest::dispatchPendingMessages();

    EXPECT_TRUE (sameSettings (field.particleSettings, ParticleSettings {}));
    EXPECT_EQ (density.getValue(), 22.5);
    EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copied!") << "a reset leaves the copy button alone";
}

TEST_F (ParticlePanelTest, CopyPutsTheFileTextOnTheClipboard)
{
    if (! hasDisplay())
        GTEST_SKIP() << "The clipboard needs an X display; run under xvfb-run.";

    setSettings (oddSettings());
    // The clipboard is seeded with other text, so a match afterwards proves the copy replaced it.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    panel->getCopyButton().triggerClick();
    nimbtest::dispatchPendingMessages();

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), panel->particlesToJson());
    EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copied!");
}

class ParticleFileTest : public ParticlePanelTest
{
protected:
    nimbtest::TempFolder folder { "nimb-particle-files" };

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "Failures open a warning box, which needs an X display; run under xvfb-run.";
    }

    juce::String chosen (bool import, const juce::File& file)
    {
        // Calls the static handler directly with the dialog's result and skips the dialog itself;
        // import true reads the file, false writes it.
        return ParticleSettingsPanel::fileChosen (panel.get(), import, file);
    }

    void TearDown() override
    {
        // Failures open warning boxes; closing them here keeps them from counting in the next
        // test.
        nimbtest::dismissAlertWindows();
        ASSERT_TRUE (nimbtest::openAlertWindows().empty());
    }
};

TEST_F (ParticleFileTest, ImportsUpTo64KBAndRefusesMore)
{
    const std::string document = R"({"Density": 30})";
    // Pads the document to exactly size bytes with trailing newlines, which JSON treats as
    // whitespace.
    auto padded = [&] (size_t size) { return document + std::string (size - document.size(), '\n'); };

    setSettings (oddSettings());
    // 65537 bytes is one over the 65536-byte limit and is refused; exactly 65536 is accepted
    // below.
    EXPECT_EQ (chosen (true, folder.writeBytes ("big.json", padded (65537))), "Particle files must be smaller than 64 KB.");
    EXPECT_TRUE (sameSettings (field.particleSettings, oddSettings()));

    EXPECT_EQ (chosen (true, folder.writeBytes ("limit.json", padded (65536))), "");
    EXPECT_EQ (field.particleSettings.density, 30.0f);
    // Only density came from the file; speed falls back to its default because imports start from
    // defaults.
    EXPECT_EQ (field.particleSettings.speed, ParticleSettings {}.speed);
}

TEST_F (ParticleFileTest, ImportsTheSameSettingsWhateverTheTextEncoding)
{
    using nimbtest::Encoding;
    // The ignored "Note" value carries non-ASCII UTF-8 bytes, so every encoding must really be
    // decoded before the same three fields come out.
    const auto document = juce::String::fromUTF8 ("{\"Density\": 30, \"Speed\": 2.5, \"Note\": \"\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5\"}");

    for (auto encoding : { Encoding::utf8, Encoding::utf8WithMark, Encoding::utf16LittleEndian, Encoding::utf16BigEndian })
    {
        SCOPED_TRACE (nimbtest::encodingName (encoding));
        setSettings (oddSettings());

        EXPECT_EQ (chosen (true, folder.writeBytes ("encoded.json", nimbtest::encodeText (document, encoding))), "");
        EXPECT_EQ (field.particleSettings.density, 30.0f);
        EXPECT_EQ (field.particleSettings.speed, 2.5f);
        EXPECT_EQ (field.particleSettings.size, ParticleSettings {}.size);
    }
}

TEST_F (ParticleFileTest, RefusesDevicesPipesAndCancelledDialogs)
{
    const auto fifo = folder.file ("pipe.json");
    // A named pipe, added to /dev/zero, gives two files that are not regular files, and each must
    // be refused.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The explicit length 21 keeps the NUL and the five bytes after it; building from the literal
    // alone would stop at the NUL.
    const std::string withNul ("{\"Density\": 30}\0 junk", 21);

    setSettings (oddSettings());

    for (const auto& file : { juce::File ("/dev/zero"), fifo, folder.writeBytes ("nul.json", withNul) })
    {
        EXPECT_TRUE (chosen (true, file).isNotEmpty()) << file.getFullPathName();
        EXPECT_TRUE (sameSettings (field.particleSettings, oddSettings())) << file.getFullPathName();
    }

    // A cancelled dialog hands over an empty file.
    EXPECT_EQ (chosen (true, juce::File()), "");
    // An empty file passed for export is also treated as a cancel: no error and no write.
    EXPECT_EQ (chosen (false, juce::File()), "");
    EXPECT_TRUE (sameSettings (field.particleSettings, oddSettings()));
}

TEST_F (ParticleFileTest, ExportsOverAnExistingFileOrKeepsItOnFailure)
{
    setSettings (oddSettings());
    // The target starts as 100000 spaces, longer than any export, so equal text afterwards shows
    // the old content was replaced, not partly overwritten.
    const auto target = folder.writeBytes ("nimb-particles.json", std::string (100000, ' '));

    ASSERT_EQ (chosen (false, target), "");
    EXPECT_EQ (target.loadFileAsString(), panel->particlesToJson());

    setSettings (ParticleSettings {});
    ASSERT_EQ (chosen (true, target), "");
    EXPECT_TRUE (sameSettings (field.particleSettings, oddSettings()));

    // A path inside a folder that does not exist cannot be written, which produces the save error.
    EXPECT_EQ (chosen (false, folder.file ("missing-folder/nimb-particles.json")), "Could not save the particle file.");
}

TEST_F (ParticleFileTest, APanelGoneBeforeTheDialogEndsIsLeftAlone)
{
    const auto file = folder.writeBytes ("p.json", std::string (R"({"Density": 30})"));
    // SafePointer becomes null when the panel is deleted, so fileChosen receives a null panel for
    // both directions.
    juce::Component::SafePointer<ParticleSettingsPanel> gone (panel.get());
    panel.reset();

    EXPECT_EQ (ParticleSettingsPanel::fileChosen (gone, true, file), "");
    EXPECT_EQ (ParticleSettingsPanel::fileChosen (gone, false, folder.file ("out.json")), "");
    // No file is written for a panel that no longer exists.
    EXPECT_FALSE (folder.file ("out.json").exists());
    EXPECT_EQ (field.particleSettings.density, ParticleSettings {}.density);
}

TEST_F (ParticleFileTest, AFailureShowsTheWarningBox)
{
    ASSERT_FALSE (chosen (true, folder.writeBytes ("bad.json", std::string ("{}"))).isEmpty());
    // The failed import opened exactly one box with this title.
    EXPECT_EQ (nimbtest::countAlertWindows ("Particle JSON"), 1);

    // Success and a cancelled dialog show nothing.
    ASSERT_EQ (chosen (false, folder.file ("good.json")), "");
    ASSERT_EQ (chosen (true, juce::File()), "");
    // Still exactly one box: the successful export and the cancel opened none.
    EXPECT_EQ (nimbtest::openAlertWindows().size(), 1u);
}

TEST (ParticleSettingsWindow, ClosingOnlyHidesTheWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "Desktop windows need an X display; run under xvfb-run.";

    SparkleComponent field { currentPalette() };
    ParticleSettingsWindow window (field);

    EXPECT_EQ (window.getName(), "Nimb particle settings");
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_FALSE (window.isResizable());
    EXPECT_EQ (window.getContentComponent()->getWidth(), 480);
    // The window background follows base0 of the shared palette.
    EXPECT_EQ (window.getBackgroundColour(), currentPalette().base0);

    auto& panel = window.getPanel();
    panel.getRows()[1]->slider.setValue (2.0, juce::sendNotificationSync);
    panel.getCopyButton().triggerClick();
    nimbtest::dispatchPendingMessages();

    // Closing hides the window; the same panel object survives with its slider value and copy
    // button text intact.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());

    window.setVisible (true);
    EXPECT_EQ (&window.getPanel(), &panel);
    EXPECT_EQ (panel.getRows()[1]->slider.getValue(), 2.0);
    EXPECT_EQ (panel.getCopyButton().getButtonText(), "Copied!");
}
} // namespace
