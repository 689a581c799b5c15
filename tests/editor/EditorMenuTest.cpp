/*
 * Exercises the editor's dropdown menu and its update notice through the test access class. Menu
 * rows are clicked by label, parameter gestures are counted, and URLs are captured by the offline
 * services' launch callback instead of being opened. Settings are read back from a scoped config
 * home. The fixture builds one editor per test, and most tests open the menu with setMenuVisible
 * before acting. Window tests need an X display and click through the native peer. Update tests
 * serve the version text from a local HTTP server and pump the message loop until the answer
 * arrives or a timeout passes.
 */
#include "support/EditorWindow.h"

#include "support/Controls.h"
#include "support/LoopbackHttpServer.h"

#include "processor/ParameterIDs.h"

#include <functional>
#include <vector>

namespace
{
using nimbtest::GestureCounter;
using nimbtest::LocalHttpServer;
using nimbtest::okReply;
using nimbtest::pumpFor;
using nimbtest::pumpUntil;
using nimbtest::ScopedConfigHome;
using nimbtest::ScopedXErrorHandler;
using nimbtest::ShownEditor;
using Access = EditorTestAccess;

// Clicks the menu's row with this label, as the user would with the menu open.
void clickMenuItem (CompactAudioProcessorEditor& editor, const juce::String& label)
{
    // Rows come from the menu itself, so the label must match a row's label exactly, case
    // included.
    auto& menu = Access::menu (editor);

    for (const auto& item : menu.getItems())
    {
        if (item.label == label)
        {
            // An empty rectangle would send the click to a point no row owns; the fatal assertion
            // returns from this helper only, and the calling test goes on.
            ASSERT_FALSE (item.bounds.isEmpty()) << label << " has no place in the menu";
            nimbtest::click (menu, item.bounds.getCentre());
            return;
        }
    }

    // Reached only when no row carries the label; FAIL records a fatal failure and returns from
    // the helper.
    FAIL() << "no menu item " << label;
}

// Each test gets a fresh config home, processor and editor, so no menu state or stored setting
// leaks between tests.
class EditorMenu : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& wetOnly() { return *processor.parameters.getParameter (ParameterIDs::wetOnly); }
    DropdownMenuComponent& menu() { return Access::menu (*editor); }

    ScopedConfigHome config;
    AudioProcessor processor;
    // Collects every URL the editor's services are asked to launch, so tests can count and inspect
    // them.
    juce::Array<juce::URL> launched;
    // Declared after processor and launched, so it is built after them and destroyed before them;
    // the launch callback writes into launched for the editor's whole life.
    std::unique_ptr<CompactAudioProcessorEditor> editor = std::make_unique<CompactAudioProcessorEditor> (
        processor, nimbtest::offlineServices ([this] (const juce::URL& url) { launched.add (url); }));
};

//==============================================================================
TEST_F (EditorMenu, WetOnlyIsOneGestureAndLeavesTheMenuOpen)
{
    editor->setMenuVisible (true);
    GestureCounter gestures (wetOnly());

    // Two clicks toggle the parameter from off to 1.0 and back to 0.0. Each click must be exactly
    // one begin, one value and one end, so every count ends at 2.
    for (const float expected : { 1.0f, 0.0f })
    {
        clickMenuItem (*editor, "Wet Only");
        EXPECT_EQ (wetOnly().getValue(), expected);
        EXPECT_TRUE (menu().isVisible());
    }

    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_EQ (gestures.values, 2);
    // Zero means each value change came inside its own begin and end pair.
    EXPECT_EQ (gestures.valuesOutsideGesture, 0);
}

TEST_F (EditorMenu, WetOnlyTickFollowsTheHostOnlyAsTheMenuOpensOrCloses)
{
    editor->setMenuVisible (true);
    // The tick is taken from the parameter when the menu opens; host changes made while it stays
    // open do not move it.
    ASSERT_FALSE (menu().isWetOnlyChecked());

    wetOnly().setValueNotifyingHost (1.0f);   // host automation while the menu is open
    EXPECT_FALSE (menu().isWetOnlyChecked());

    // Closing refreshes the tick to the host's current value of 1.
    editor->setMenuVisible (false);
    EXPECT_TRUE (menu().isWetOnlyChecked());

    wetOnly().setValueNotifyingHost (0.0f);
    EXPECT_TRUE (menu().isWetOnlyChecked());

    // Opening through the button goes through its click handling, so the loop is pumped before
    // checking; the reopened menu picks up the 0 set while it was closed.
    Access::menuButton (*editor).triggerClick();
    pumpFor (20);
    ASSERT_TRUE (menu().isVisible());
    EXPECT_FALSE (menu().isWetOnlyChecked());
}

TEST_F (EditorMenu, ParticleSwitchIsStoredAtOnceAndOpensTheNextEditorThatWay)
{
    // Particle effects start enabled in a fresh config home.
    ASSERT_TRUE (Access::sparkle (*editor).isVisible());
    editor->setMenuVisible (true);

    clickMenuItem (*editor, "Particle effects");
    EXPECT_FALSE (Access::sparkle (*editor).isVisible());
    EXPECT_TRUE (menu().isVisible());
    // The default of true means a missing key would fail this check, so the value must already be
    // in the file.
    EXPECT_FALSE (config.reopen()->getBoolValue ("particleEffectsEnabled", true)) << "not written at once";

    // The old editor is destroyed before a new one is built over the same config home, so the new
    // one reads the setting the old one stored.
    editor.reset();
    editor = nimbtest::makeEditor (processor);
    EXPECT_FALSE (Access::sparkle (*editor).isVisible());
    EXPECT_FALSE (menu().isParticleEffectsChecked());

    editor->setMenuVisible (true);
    clickMenuItem (*editor, "Particle effects");
    EXPECT_TRUE (Access::sparkle (*editor).isVisible());
    // The default here is false, the opposite of above, so only a written true passes.
    EXPECT_TRUE (config.reopen()->getBoolValue ("particleEffectsEnabled", false));
}

TEST_F (EditorMenu, SitsUnderItsButtonAtEverySize)
{
    struct Case
    {
        int width, height;
        float panelRight, panelTop, panelWidth;   // pixels of the editor
    };

    // Right edge 12 design units left of the button's right edge, top 48 units below its top,
    // 218 menu units wide at 48/29 menu units per design unit.
    const Case cases[] = {
        { 800, 572, 798.0f - 12.0f * 572.0f / 1068.0f, 12.0f + 48.0f * 572.0f / 1068.0f, 218.0f * 48.0f / 29.0f * 572.0f / 1068.0f },
        { 1493, 1068, 1478.0f, 70.0f, 218.0f * 48.0f / 29.0f },
    };

    // At 1493 x 1068 the scale is 1 and the panel is 218 × 48 / 29 ≈ 360.8 pixels wide. At 800 x
    // 572 every design length is scaled by 572 / 1068 ≈ 0.536, which gives a width of about 193.3
    // and a top of 12 + 25.7 ≈ 37.7.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);
        editor->setMenuVisible (true);

        // Panel bounds are in the menu's own coordinates; adding the menu's position moves them
        // into editor pixels to match the expected values.
        const auto panel = menu().getPanelBounds() + menu().getPosition().toFloat();
        EXPECT_NEAR (panel.getRight(), c.panelRight, 1.0f);
        EXPECT_NEAR (panel.getY(), c.panelTop, 1.0f);
        EXPECT_NEAR (panel.getWidth(), c.panelWidth, 1.0f);
        // The panel must also lie wholly inside the editor at each size.
        EXPECT_TRUE (editor->getLocalBounds().toFloat().contains (panel));
        // Closed again so the next size opens the menu afresh and lays it out for that size.
        editor->setMenuVisible (false);
    }
}

TEST_F (EditorMenu, LinksOpenTheMakersPagesOverHttps)
{
    // The update checker's address supplies the domain that every link must share.
    const juce::URL versionText (UpdateChecker::latestVersionAddress());

    struct Case
    {
        std::function<void()> click;
        const char* path;
        bool closesMenu;
    };

    // The official website is the domain's root, hence an empty sub-path; the update button is
    // outside the menu, so clicking it leaves the menu open.
    const Case cases[] = {
        { [&] { clickMenuItem (*editor, "Official website"); }, "", true },
        { [&] { clickMenuItem (*editor, "User guide"); }, "nimb-manual", true },
        { [&] { Access::updateButton (*editor).triggerClick(); }, "downloads/nimb/", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        launched.clear();
        editor->setMenuVisible (true);
        c.click();
        // The loop is pumped in case the launch is posted rather than made during the click.
        pumpFor (20);

        ASSERT_EQ (launched.size(), 1);
        // toString (false) leaves out URL parameters, so only the address itself is checked for
        // the scheme.
        EXPECT_TRUE (launched[0].toString (false).startsWith ("https://")) << launched[0].toString (false);
        EXPECT_EQ (launched[0].getDomain(), versionText.getDomain());
        EXPECT_EQ (launched[0].getSubPath(), c.path);
        EXPECT_EQ (menu().isVisible(), ! c.closesMenu);
    }
}

TEST_F (EditorMenu, ActionsWithoutAWindowOnlyCloseTheMenu)
{
    // Covers one named action and two values cast from numbers; each must close the menu, and none
    // may launch a link.
    for (const auto action : { DropdownMenuComponent::openParticleSettings, (DropdownMenuComponent::Action) 3,
                               (DropdownMenuComponent::Action) 42 })
    {
        editor->setMenuVisible (true);
        editor->handleMenuAction (action);
        EXPECT_FALSE (menu().isVisible());
    }

    EXPECT_TRUE (launched.isEmpty());
}

//==============================================================================
// A mouse-up on the editor's own surface or on the knob, the meter or either slider closes the
// menu; the menu button toggles it.
TEST (EditorMenuWindow, ClickOnTheWindowClosesTheMenu)
{
    // Owns the X connection and its error handler for the test; a null display means no X server,
    // and the test is skipped.
    ScopedXErrorHandler errorHandler;

    if (errorHandler.getDisplay() == nullptr)
        GTEST_SKIP() << "No X display; run under xvfb-run.";

    ScopedConfigHome config;
    AudioProcessor processor;
    // The editor is shown in a window so clicks can pass through its peer as a real mouse-up
    // would.
    ShownEditor editor (processor);
    auto& menu = Access::menu (*editor);

    // The open menu hangs over the top of the output slider: a point of the control's middle
    // column below the menu.
    const auto below = [&] (juce::Component& control)
    {
        const auto area = editor->getLocalArea (&control, control.getLocalBounds()).toFloat();
        // Takes the control's vertical centre unless it lies under the menu, otherwise the point 4
        // pixels below the menu's bottom. For example, a centre at y 90 with the menu ending at
        // 120 gives y 124.
        const auto y = std::max (area.getCentreY(), (float) Access::menu (*editor).getBottom() + 4.0f);
        return juce::Point<float> (area.getCentreX(), y);
    };

    // Each point except the background's is computed when called, after the menu has opened,
    // because below reads the open menu's bottom.
    const std::pair<const char*, std::function<juce::Point<float>()>> places[] = {
        { "background", [&] { return juce::Point<float> (400.0f, 30.0f); } },
        { "knob", [&] { return below (Access::amountKnob (*editor)); } },
        { "meter", [&] { return below (Access::outputMeter (*editor)); } },
        { "output slider", [&] { return below (Access::outputSlider (*editor)); } },
        { "stereo slider", [&] { return below (Access::stereoSlider (*editor)); } },
    };

    for (const auto& [name, place] : places)
    {
        SCOPED_TRACE (name);
        editor->setMenuVisible (true);
        // Both checks guard the premise that the click lands on the named place and not on the
        // menu.
        ASSERT_FALSE (menu.getBounds().toFloat().contains (place())) << "the open menu covers the place";
        ASSERT_NE (editor->getComponentAt (place()), &menu);
        nimbtest::clickThroughPeer (*editor, place());
        EXPECT_FALSE (menu.isVisible());
    }

    // The button's centre in editor coordinates; the first click opens the menu and the second
    // closes it.
    const auto button = nimbtest::centreIn (*editor, Access::menuButton (*editor));
    nimbtest::clickThroughPeer (*editor, button);
    EXPECT_TRUE (menu.isVisible());
    nimbtest::clickThroughPeer (*editor, button);
    EXPECT_FALSE (menu.isVisible());
}

//==============================================================================
constexpr int answerTimeoutMs = 5000;

// Starts from the offline services and points only the update address at the local server, so the
// editor's version check requests that path.
CompactAudioProcessorEditor::Services servicesFor (const LocalHttpServer& server, const std::string& path)
{
    auto services = nimbtest::offlineServices();
    services.updateAddress = server.url (path);
    return services;
}

TEST (EditorUpdateNotice, NewerVersionShowsTheButtonLeftOfTheMenuButton)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    // The reply ends in CRLF, so the exact button text below shows the version is trimmed before
    // use.
    LocalHttpServer server ({ { "/nimb-latest-version", { okReply ("1.0.2\r\n") } } });
    ASSERT_TRUE (server.isListening());

    CompactAudioProcessorEditor editor (processor, servicesFor (server, "/nimb-latest-version"));
    auto& button = Access::updateButton (editor);
    // The answer arrives asynchronously: the button is hidden when the editor is built and appears
    // only after pumping.
    EXPECT_FALSE (button.isVisible());

    ASSERT_TRUE (pumpUntil ([&] { return button.isVisible(); }, answerTimeoutMs));
    EXPECT_EQ (button.getButtonText(), "Update to version 1.0.2");

    const auto menuButton = Access::menuButton (editor).getBounds();
    // The update button must end left of the menu button, be wider than 20 pixels, and have its
    // centre within half the menu button's height of the menu button's centre.
    EXPECT_LE (button.getRight(), menuButton.getX());
    EXPECT_GT (button.getWidth(), 20);
    EXPECT_LT (std::abs (button.getBounds().getCentreY() - menuButton.getCentreY()), menuButton.getHeight() / 2);
    // Exactly one request is made for the version.
    EXPECT_EQ (server.requestsFor ("/nimb-latest-version"), 1);
}

TEST (EditorUpdateNotice, RunningVersionShowsNothing)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    // The server answers with the version the editor itself runs.
    LocalHttpServer server ({ { "/v", { okReply (UpdateChecker::runningVersionText) } } });
    ASSERT_TRUE (server.isListening());

    CompactAudioProcessorEditor editor (processor, servicesFor (server, "/v"));
    // After the reply is sent, 300 ms more of pumping gives the posted result time to be handled
    // before the button is checked.
    ASSERT_TRUE (pumpUntil ([&] { return server.finishedReplying(); }, answerTimeoutMs));
    pumpFor (300);
    EXPECT_FALSE (Access::updateButton (editor).isVisible());
}

TEST (EditorUpdateNotice, ResultArrivingAfterTheEditorClosedDoesNothing)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    LocalHttpServer server ({ { "/v", { okReply ("1.0.2") } } });
    ASSERT_TRUE (server.isListening());

    auto editor = std::make_unique<CompactAudioProcessorEditor> (processor, servicesFor (server, "/v"));

    // The answer is read and its message posted while no message is dispatched.
    const auto end = juce::Time::getMillisecondCounter() + answerTimeoutMs;

    // Sleeps instead of pumping, so the result of the check stays queued.
    while (! server.finishedReplying() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    ASSERT_TRUE (server.finishedReplying());
    // Extra time for the check to post its message after the reply has been read.
    juce::Thread::sleep (300);

    editor.reset();
    pumpFor (300);   // delivers the result, now without an editor
    // Passing means the queued result was delivered with no editor left and nothing failed.
    SUCCEED();
}

TEST (EditorUpdateNotice, ClosingDuringAStalledRequestReturnsPromptly)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    // This route sends no reply and sets its flag, so the request stays pending while the editor
    // is closed.
    LocalHttpServer server ({ { "/stall", { {}, true } } });
    ASSERT_TRUE (server.isListening());

    auto editor = std::make_unique<CompactAudioProcessorEditor> (processor, servicesFor (server, "/stall"));
    // The close is timed only once the request has reached the server, so it meets a pending
    // request.
    ASSERT_TRUE (pumpUntil ([&] { return server.requestsFor ("/stall") == 1; }, answerTimeoutMs));

    // Destruction must finish within 2.5 seconds while the server still holds the request open.
    constexpr double maxCloseMs = 2500.0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, maxCloseMs);
}
} // namespace
