/*
 * Drives the palette settings panel and window through their controls, then checks the shared
 * PaletteSettings record, the palette in force and the panel's shown state after each step. The
 * PalettePanelTest fixture saves both process-wide objects, resets them to defaults and builds a
 * panel whose change callback counts calls; after each test it restores everything once pending
 * messages are flushed. Clicks are followed by a message dispatch before anything is checked.
 * PaletteFileTest adds a temporary folder, calls the static file-chosen handler directly for
 * import and export, and closes any warning boxes that failures opened. Tests needing the
 * clipboard, warning boxes or desktop windows skip when there is no X display.
 */
#include "editor/settings/PaletteJson.h"
#include "editor/settings/PaletteSettingsWindow.h"

#include "support/Controls.h"
#include "support/PaletteTools.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
// Only checks that DISPLAY is set, not that a server answers on it.
bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

// The lookup is dereferenced unchecked, so only names of existing slots may be passed.
int slotNamed (const char* name)
{
    return *findPaletteSlot (name);
}

// Reads the slot's colour from the palette in force through the member pointer stored in its
// paletteSlots entry.
juce::Colour inForce (int slot)
{
    return currentPalette().*paletteSlots[(size_t) slot].colour;
}

using nimbtest::samePalette;
using nimbtest::sameRecord;

// Every panel edits the one shared record and writes the palette in force: each test starts
// from the defaults and puts both back afterwards.
class PalettePanelTest : public ::testing::Test
{
protected:
    // The saved copies are members with initialisers, so they are taken before this body resets
    // the shared record and palette. The panel is built after the reset, so it starts by showing
    // the defaults.
    PalettePanelTest()
    {
        sharedPaletteSettings() = PaletteSettings {};
        currentPalette() = Palette {};
        panel = std::make_unique<PaletteSettingsPanel> ([this] { ++callbacks; });
    }

    // The panel goes first, and pending messages are flushed so that nothing it queued runs after
    // the saved state is put back.
    ~PalettePanelTest() override
    {
        panel.reset();
        nimbtest::dispatchPendingMessages();
        sharedPaletteSettings() = savedSettings;
        currentPalette() = savedPalette;
    }

    // Combo box item ids are the slot index plus one, because id 0 means no selection. The
    // synchronous notification makes the panel update before this returns.
    void select (int slot)
    {
        panel->getSlotSelector().setSelectedId (slot + 1, juce::sendNotificationSync);
    }

    // triggerClick delivers the click through the message queue, so the queue is dispatched before
    // the caller looks at the result.
    void click (juce::Button& button)
    {
        button.triggerClick();
        nimbtest::dispatchPendingMessages();
    }

    // Selecting all first makes the typed text replace the shown value, and the return key commits
    // it.
    void typeHex (const juce::String& text)
    {
        auto& editor = panel->getHexEditor();
        editor.selectAll();
        nimbtest::type (editor, text);
        nimbtest::pressKey (editor, juce::KeyPress::returnKey);
    }

    // Initialised before the constructor body runs, so these hold the state from before the test.
    const PaletteSettings savedSettings = sharedPaletteSettings();
    const Palette savedPalette = currentPalette();
    // Counts calls of the panel's change callback, which the tests treat as the number of palette
    // changes.
    int callbacks = 0;
    std::unique_ptr<PaletteSettingsPanel> panel;
};

// Checks each control's bounds at 440 by 560, then checks that a far smaller size produces no
// negative sizes.
TEST_F (PalettePanelTest, LaysOutAtTheNominalSize)
{
    ASSERT_EQ (panel->getWidth(), 440);
    ASSERT_EQ (panel->getHeight(), 560);

    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &panel->getSlotSelector(), { 16, 16, 286, 32 } },   { &panel->getHexEditor(), { 312, 16, 112, 32 } },
        { &panel->getOverrideToggle(), { 16, 52, 190, 28 } }, { &panel->getSourceLabel(), { 206, 52, 218, 28 } },
        { &panel->getColourSelector(), { 16, 84, 408, 380 } }, { &panel->getResetButton(), { 16, 472, 196, 32 } },
        { &panel->getCopyButton(), { 222, 472, 202, 32 } },   { &panel->getExportButton(), { 16, 512, 196, 32 } },
        { &panel->getImportButton(), { 222, 512, 202, 32 } },
    };

    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // Too small for everything: every take is clamped to what is left.
    panel->setSize (60, 60);
    EXPECT_GE (panel->getColourSelector().getHeight(), 0);
    EXPECT_GE (panel->getSlotSelector().getWidth(), 0);
}

// With base0 overridden, each kind of slot shows its own toggle, source text and editability.
// Brand, accent and error have no toggle and are editable; derived slots follow brand or accent
// and stay locked unless their override is on.
TEST_F (PalettePanelTest, SelectingASlotShowsWhereItsColourComesFrom)
{
    sharedPaletteSettings().overrides[(size_t) slotNamed ("base0")] = { juce::Colour (0xFF010203), true };
    applyPaletteSettings (sharedPaletteSettings());

    struct Case
    {
        const char* slot;
        bool toggleShown, toggleOn;
        const char* source;
        bool editable;
    };

    const Case cases[] = {
        { "brand", false, false, "Palette input", true },      { "accent", false, false, "Palette input", true },
        { "error", false, false, "Independent colour", true }, { "base300", true, false, "From brand", false },
        { "brandDarker", true, false, "From brand", false },   { "accentDarker", true, false, "From accent", false },
        { "base0", true, true, "Manual colour", true },
    };

    // A new panel shows brand.
    EXPECT_EQ (panel->getSlotSelector().getText(), "brand");
    EXPECT_EQ (panel->getHexEditor().getText(), "#FF69AC");

    // Each selection must show the colour in force in both the selector and the hex editor.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        const auto slot = slotNamed (c.slot);
        select (slot);

        EXPECT_EQ (panel->getSelectedSlot(), slot);
        EXPECT_EQ (panel->getOverrideToggle().isVisible(), c.toggleShown);
        EXPECT_EQ (panel->getOverrideToggle().getToggleState(), c.toggleOn);
        EXPECT_EQ (panel->getSourceLabel().getText(), c.source);
        EXPECT_EQ (panel->isSelectedSlotEditable(), c.editable);
        EXPECT_EQ (panel->getColourSelector().isEnabled(), c.editable);
        EXPECT_EQ (panel->getHexEditor().isEnabled(), c.editable);
        EXPECT_EQ (panel->getColourSelector().getCurrentColour(), inForce (slot));
        EXPECT_EQ (panel->getHexEditor().getText(), toColourText (inForce (slot)));
    }

    EXPECT_EQ (callbacks, 0) << "selecting a slot changes no colour";
}

// Switching the override on keeps the derived colour as the manual one. Switching it off returns
// the slot to what brand now derives while the stored manual colour stays. One callback each comes
// from on, the brand edit and off.
TEST_F (PalettePanelTest, OverrideToggleKeepsTheShownColourAndOffReturnsTheDerivedOne)
{
    const auto base300 = slotNamed ("base300");
    const auto derived = inForce (base300);
    select (base300);

    click (panel->getOverrideToggle());
    EXPECT_EQ (inForce (base300), derived) << "switching on keeps the shown colour";
    EXPECT_EQ (panel->getSourceLabel().getText(), "Manual colour");
    EXPECT_TRUE (panel->getHexEditor().isEnabled());
    EXPECT_EQ (callbacks, 1);

    // The override holds while brand moves the slots that follow it.
    select (brandSlot);
    // Brand turns blue; base300 keeps its manual colour, while base200, which is not overridden,
    // moves off its default #FFF4F7.
    typeHex ("#0000FF");
    EXPECT_EQ (inForce (base300), derived);
    EXPECT_NE (inForce (slotNamed ("base200")), juce::Colour (0xFFFFF4F7));

    select (base300);
    click (panel->getOverrideToggle());
    // Off must restore the base300 that resolvePalette computes from the current settings.
    EXPECT_EQ (inForce (base300).getARGB(), resolvePalette (sharedPaletteSettings()).base300.getARGB());
    EXPECT_NE (inForce (base300), derived) << "off returns the slot to what brand now derives";
    EXPECT_EQ (sharedPaletteSettings().overrides[(size_t) base300].colour, derived) << "the manual colour stays stored";
    EXPECT_EQ (panel->getSourceLabel().getText(), "From brand");
    EXPECT_FALSE (panel->getHexEditor().isEnabled());
    EXPECT_EQ (callbacks, 3);
}

// Cases run in order on one panel and share state: the second case sets brand to 0xFF12AB34, and
// the too-short and not-hex cases then expect it to remain, with the editor text put back to
// #12AB34.
TEST_F (PalettePanelTest, TypedHexIsAppliedOrPutBack)
{
    struct Case
    {
        const char* name;
        const char* slot;
        const char* typed;
        juce::uint32 expected; // the slot's colour afterwards
        bool changed;
    };

    // The locked base300 case keeps its default derived value, #FFE3EB in the default JSON, and a
    // refused text costs no callback.
    const Case cases[] = {
        { "a slot that is not editable", "base300", "#123456", 0xFFFFE3EB, false },
        { "spaces and lower case", "brand", " #12ab34 ", 0xFF12AB34, true },
        { "no sign", "accent", "abcdef", 0xFFABCDEF, true },
        { "two signs", "error", "##000001", 0xFF000001, true },
        { "too short", "brand", "#12AB", 0xFF12AB34, false },
        { "not hex", "brand", "#12AB3G", 0xFF12AB34, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto slot = slotNamed (c.slot);
        select (slot);
        const auto callbacksBefore = callbacks;

        typeHex (c.typed);

        EXPECT_EQ (inForce (slot).getARGB(), c.expected);
        EXPECT_EQ (panel->getHexEditor().getText(), toColourText (juce::Colour (c.expected)));
        EXPECT_EQ (callbacks - callbacksBefore, c.changed ? 1 : 0);
    }

    // Typing into the locked slot did not switch its override on.
    EXPECT_EQ (sharedPaletteSettings().brand.getARGB(), 0xFF12AB34u);
    EXPECT_FALSE (sharedPaletteSettings().overrides[(size_t) slotNamed ("base300")].overridden);
}

TEST_F (PalettePanelTest, ColourSelectorChangesReachTheSelectedSlot)
{
    // The panel starts on brand. A half-transparent choice must be stored with full alpha, move
    // the derived slots and show up in the hex editor.
    auto& selector = panel->getColourSelector();
    const auto brandDarkBefore = inForce (slotNamed ("brandDark"));

    selector.setCurrentColour (juce::Colour (0x80123456), juce::sendNotification);
    nimbtest::dispatchPendingMessages();

    EXPECT_EQ (sharedPaletteSettings().brand.getARGB(), 0xFF123456u) << "stored opaque";
    EXPECT_EQ (currentPalette().brand.getARGB(), 0xFF123456u);
    EXPECT_NE (inForce (slotNamed ("brandDark")), brandDarkBefore) << "the derived slots follow";
    EXPECT_EQ (panel->getHexEditor().getText(), "#123456");
    EXPECT_EQ (callbacks, 1);

    // A derived slot without its override ignores the selector.
    const auto base500 = slotNamed ("base500");
    // base500 is derived and not overridden, so a selector change must leave the record alone and
    // fire no callback.
    select (base500);
    const auto before = sharedPaletteSettings();
    selector.setCurrentColour (juce::Colour (0xFF00FF00), juce::sendNotification);
    nimbtest::dispatchPendingMessages();
    EXPECT_TRUE (sameRecord (sharedPaletteSettings(), before));
    EXPECT_EQ (callbacks, 1);
}

// Reset brings the record and palette back to their defaults, keeps base100 selected (now derived
// from brand again), restores the copy label and counts as one change.
TEST_F (PalettePanelTest, ResetRestoresTheDefaultsAndCopyReadsCopiedUntilTheNextChange)
{
    typeHex ("#000000");
    select (slotNamed ("base100"));
    click (panel->getOverrideToggle());

    click (panel->getCopyButton());
    EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copied!");

    const auto callbacksBefore = callbacks;
    click (panel->getResetButton());

    EXPECT_TRUE (sameRecord (sharedPaletteSettings(), PaletteSettings {}));
    EXPECT_TRUE (samePalette (currentPalette(), Palette {}));
    EXPECT_EQ (panel->getSourceLabel().getText(), "From brand");
    EXPECT_FALSE (panel->getOverrideToggle().getToggleState());
    EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copy palette");
    EXPECT_EQ (callbacks, callbacksBefore + 1);
}

TEST_F (PalettePanelTest, CopyPutsExactlyThePaletteTextOnTheClipboard)
{
    if (! hasDisplay())
        GTEST_SKIP() << "The clipboard needs an X display; run under xvfb-run.";

    typeHex ("#0000FF");
    // Preset text ensures that a clipboard left over from earlier cannot pass the check.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    click (panel->getCopyButton());

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), paletteToJson (sharedPaletteSettings()));
    EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copied!");
    EXPECT_EQ (callbacks, 1) << "copying is not a palette change";
}

TEST_F (PalettePanelTest, PaintsBase0AndRecoloursItselfAfterAChange)
{
    typeHex ("#0000FF");
    const auto& p = currentPalette();
    ASSERT_NE (p.base0, Palette {}.base0);

    // The snapshot is taken after a brand change so the default base0 cannot pass; the pixel at
    // (2, 2) must show the new base0.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_TRUE (nimbtest::pixelIs (image, 2, 2, p.base0, 0));
    // The controls' colours come from the palette in force, and the hex editor shares the panel's
    // look-and-feel.
    EXPECT_EQ (panel->getHexEditor().findColour (juce::TextEditor::focusedOutlineColourId), p.brand);
    EXPECT_EQ (panel->getSourceLabel().findColour (juce::Label::textColourId), p.brandDarker);
    EXPECT_EQ (panel->getCopyButton().findColour (juce::TextButton::buttonColourId), p.base300);
    EXPECT_EQ (panel->getOverrideToggle().findColour (juce::ToggleButton::tickDisabledColourId), p.base500);
    EXPECT_EQ (panel->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), p.base0);
    EXPECT_EQ (&panel->getHexEditor().getLookAndFeel(), &panel->getLookAndFeel());
}

TEST_F (PalettePanelTest, EveryPanelEditsTheOneSharedRecord)
{
    typeHex ("#0000FF");

    // A second panel with an empty callback reads the same record, so it already shows the typed
    // brand.
    PaletteSettingsPanel second ({});
    EXPECT_EQ (second.getHexEditor().getText(), "#0000FF");
    EXPECT_EQ (&sharedPaletteSettings(), &sharedPaletteSettings());
}

// Adds a temporary folder and calls the static file-chosen handler the way a dialog would,
// returning its error text.
class PaletteFileTest : public PalettePanelTest
{
protected:
    nimbtest::TempFolder folder { "nimb-palette-files" };

    // A skip here also skips the test body, and TearDown still runs.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "Failures open a warning box, which needs an X display; run under xvfb-run.";
    }

    juce::String chosen (bool import, const juce::File& file)
    {
        return PaletteSettingsPanel::fileChosen (panel.get(), import, file);
    }

    // Settings unlike the defaults, with the copy button at "Copied!", to show that a refused
    // import touches none of it.
    void makeBusy()
    {
        typeHex ("#204060");
        select (slotNamed ("accentDark"));
        click (panel->getOverrideToggle());
        click (panel->getCopyButton());
        // Resetting the count lets expectUntouched demand that no change happened at all.
        callbacks = 0;
    }

    // A refused or cancelled file must leave the record, the palette, the selection on accentDark
    // and the Copied! label as makeBusy left them.
    void expectUntouched (const PaletteSettings& settings, const Palette& palette)
    {
        EXPECT_TRUE (sameRecord (sharedPaletteSettings(), settings));
        EXPECT_TRUE (samePalette (currentPalette(), palette));
        EXPECT_EQ (panel->getSelectedSlot(), slotNamed ("accentDark"));
        EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copied!");
        EXPECT_EQ (callbacks, 0);
    }

    void TearDown() override
    {
        // Dismiss the warning boxes the failures opened.
        nimbtest::dispatchPendingMessages();

        // Counting down keeps the remaining indices valid when a box leaves the desktop, and the
        // final dispatch lets those exits finish.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                box->exitModalState (0);

        nimbtest::dispatchPendingMessages();
    }
};

TEST_F (PaletteFileTest, ImportsUpTo64KBAndRefusesMoreOrBadFiles)
{
    const std::string document = R"({"brand": "#0000FF", "accent": "#FB6F6F", "overrides": {"accentDark": "#010203"}})";
    // padded (n) appends spaces until the text is exactly n bytes, so n must be at least the
    // document's length. 65536 bytes are accepted and 65537 refused, which makes the limit 64 KB
    // inclusive.
    auto padded = [&] (size_t size) { return document + std::string (size - document.size(), ' '); };

    makeBusy();
    const auto settings = sharedPaletteSettings();
    const auto palette = currentPalette();

    const auto fifo = folder.file ("pipe.json");
    // No writer ever opens this pipe, so the import must give up with an error rather than wait on
    // it.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* name;
        juce::File file;
        const char* error; // nullptr: any error text
    };

    // /dev/zero never ends, and the NUL case hides junk after a zero byte; both must be refused,
    // with any error text.
    const Case refused[] = {
        { "65537 bytes", folder.writeBytes ("big.json", padded (65537)), "Palette files must be smaller than 64 KB." },
        { "bad content", folder.writeBytes ("bad.json", std::string (R"({"brand": "#FFF"})")), "Missing or invalid colour: brand" },
        { "text after a NUL", folder.writeBytes ("nul.json", document + std::string ("\0 junk", 6)), nullptr },
        { "a device that never ends", juce::File ("/dev/zero"), nullptr },
        { "a named pipe", fifo, nullptr },
        { "a missing file", folder.file ("missing.json"), nullptr },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        const auto error = chosen (true, c.file);

        if (c.error != nullptr)
            EXPECT_EQ (error, c.error);
        else
            EXPECT_TRUE (error.isNotEmpty());

        expectUntouched (settings, palette);
    }

    // A cancelled dialog hands over an empty file.
    EXPECT_EQ (chosen (true, juce::File()), "");
    EXPECT_EQ (chosen (false, juce::File()), "");
    expectUntouched (settings, palette);

    // The document padded to the limit is imported: brand turns blue and accentDark, still
    // selected from makeBusy, shows its manual colour. The copy label is restored, and the import
    // counts as one callback.
    ASSERT_EQ (chosen (true, folder.writeBytes ("limit.json", padded (65536))), "");
    EXPECT_EQ (sharedPaletteSettings().brand.getARGB(), 0xFF0000FFu);
    EXPECT_EQ (currentPalette().accentDark.getARGB(), 0xFF010203u);
    EXPECT_EQ (panel->getSourceLabel().getText(), "Manual colour");
    EXPECT_EQ (panel->getHexEditor().getText(), "#010203");
    EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copy palette");
    EXPECT_EQ (callbacks, 1);
}

TEST_F (PaletteFileTest, ExportsOverAnExistingFileAndReadsItBack)
{
    makeBusy();
    const auto written = sharedPaletteSettings();
    // The 100000-byte target is longer than any palette text, so leftover bytes would show if the
    // export did not replace the whole file.
    const auto target = folder.writeBytes ("nimb-palette.json", std::string (100000, 'x'));

    ASSERT_EQ (chosen (false, target), "");
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), paletteToJson (written));
    // 0xEF is the first byte of the UTF-8 byte-order mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xEF) << "no byte-order mark";
    EXPECT_EQ (panel->getCopyButton().getButtonText(), "Copied!") << "an export is not a palette change";

    // Resetting first means the read-back has to restore every field from the file.
    click (panel->getResetButton());
    ASSERT_EQ (chosen (true, target), "");
    EXPECT_TRUE (sameRecord (sharedPaletteSettings(), written));
}

TEST_F (PaletteFileTest, AFailedWriteKeepsTheOldFile)
{
    const std::string old = R"({"brand": "#000000", "accent": "#000000"})";
    const auto target = folder.writeBytes ("nimb-palette.json", old);

    // A file-size limit stops the write part way while open, write and rename all work.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which terminates the process by default; ignoring it
    // makes the write fail instead. The limit and handler are both restored right after the call.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // 200 bytes is far below the length of the palette text, while the hard limit is kept so the
    // soft one can be raised again.
    const rlimit limited { 200, saved.rlim_max };
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    const auto error = chosen (false, target);

    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (error, "Could not save the palette file.");
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), juce::String (old));
    // Counting with and without hidden files checks that only the target remains, including any
    // hidden temporary file.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";

    // A target inside a folder that does not exist gives the same error.
    EXPECT_EQ (chosen (false, folder.file ("no-such-folder/nimb-palette.json")), "Could not save the palette file.");
}

TEST_F (PaletteFileTest, APanelGoneBeforeTheDialogEndsIsLeftAlone)
{
    const auto file = folder.writeBytes ("p.json", std::string (R"({"brand": "#0000FF", "accent": "#0000FF"})"));
    // The SafePointer turns null when the panel is deleted, as a dialog's callback would see it;
    // fileChosen must then neither import nor write.
    juce::Component::SafePointer<PaletteSettingsPanel> gone (panel.get());
    panel.reset();

    EXPECT_EQ (PaletteSettingsPanel::fileChosen (gone, true, file), "");
    EXPECT_EQ (PaletteSettingsPanel::fileChosen (gone, false, folder.file ("out.json")), "");
    EXPECT_FALSE (folder.file ("out.json").exists());
    EXPECT_TRUE (sameRecord (sharedPaletteSettings(), PaletteSettings {}));
    EXPECT_EQ (callbacks, 0);
}

TEST_F (PaletteFileTest, AFailureShowsTheWarningBox)
{
    ASSERT_EQ (chosen (true, folder.writeBytes ("bad.json", std::string ("[]"))), "Expected a JSON object.");
    // The warning box opens through the message queue, so it exists only after a dispatch.
    nimbtest::dispatchPendingMessages();

    juce::AlertWindow* box = nullptr;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            box = alert;

    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Palette JSON");
}

TEST (PaletteSettingsWindow, ClosingOnlyHidesTheWindowAndItsState)
{
    if (! hasDisplay())
        GTEST_SKIP() << "Desktop windows need an X display; run under xvfb-run.";

    const auto savedSettings = sharedPaletteSettings();
    const auto savedPalette = currentPalette();
    int callbacks = 0;

    {
        PaletteSettingsWindow window ([&] { ++callbacks; });
        auto& panel = window.getPanel();

        EXPECT_EQ (window.getName(), "Nimb palette settings");
        EXPECT_TRUE (window.isVisible());
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_FALSE (window.isResizable());
        EXPECT_EQ (window.getContentComponent()->getBounds().getWidth(), 440);
        EXPECT_EQ (window.getContentComponent()->getBounds().getHeight(), 560);

        panel.getSlotSelector().setSelectedId (slotNamed ("accentDarker") + 1, juce::sendNotificationSync);
        panel.getCopyButton().triggerClick();
        nimbtest::dispatchPendingMessages();

        // Closing only hides the window: the same panel, still on accentDarker and showing
        // Copied!, comes back when it is shown again.
        window.closeButtonPressed();
        EXPECT_FALSE (window.isVisible());
        window.setVisible (true);

        EXPECT_EQ (&window.getPanel(), &panel);
        EXPECT_EQ (panel.getSourceLabel().getText(), "From accent");
        EXPECT_EQ (panel.getCopyButton().getButtonText(), "Copied!");
    }

    // This test has no fixture, so pending messages from the destroyed window run here before the
    // shared record and palette are restored.
    nimbtest::dispatchPendingMessages();
    sharedPaletteSettings() = savedSettings;
    currentPalette() = savedPalette;
}
} // namespace
