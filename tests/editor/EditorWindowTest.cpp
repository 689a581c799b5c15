/*
 * Checks the plugin editor's window through the editor test helpers: the size it opens at from
 * stored settings, when it writes the size back, its resize limits, the order and visibility of
 * its children, and the stored particle switch. Each test creates a ScopedConfigHome before
 * building an AudioProcessor and an editor with makeEditor. Any setting a test depends on is
 * stored before makeEditor runs, because the editor must already reflect it once it is built.
 * SizeRestore runs once per row of storedSizes, each instance named after its row.
 */
#include "support/EditorTools.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <optional>

using nimbtest::makeEditor;
using nimbtest::ScopedConfigHome;
using Access = EditorTestAccess;

namespace
{
// One row of the size-restore table: the name used as the test suffix, the width and height
// written to the settings beforehand, and the size the editor must open at.
struct StoredSize
{
    const char* name;
    std::optional<juce::Point<int>> stored; // nothing: no settings file
    juce::Point<int> expected;
};

// Lets googletest print a failing parameter by its name alone instead of dumping the struct's
// bytes.
void PrintTo (const StoredSize& c, std::ostream* os)
{
    *os << c.name;
}


// Parameterised fixture with no state of its own; each instance reads its StoredSize row through
// GetParam.
class SizeRestore : public ::testing::TestWithParam<StoredSize>
{
};

// The accept test's lower bounds sit one above the resize limits, its upper height is the
// tallest window the limits allow, and its ratio test runs in single precision.
const StoredSize storedSizes[] {
    { "NoFile", std::nullopt, { 800, 572 } },
    { "SmallestAccepted", juce::Point<int> { 350, 251 }, { 350, 251 } },
    { "AtResizeLimits", juce::Point<int> { 349, 250 }, { 800, 572 } },
    { "TallerThanLimits", juce::Point<int> { 1920, 1374 }, { 800, 572 } },
    { "WrongRatio", juce::Point<int> { 1000, 700 }, { 800, 572 } },
    { "LargestAccepted", juce::Point<int> { 1920, 1373 }, { 1920, 1373 } },
};
} // namespace

// A missing file or a rejected size must give the default 800 by 572. For example, 349 by 250
// equals the minimum resize limits and is rejected, while 350 by 251 is accepted; 1374 is one
// above the maximum height of 1373.
TEST_P (SizeRestore, OpensAtTheStoredSizeOnlyWhenItPassesTheTest)
{
    ScopedConfigHome config;
    const auto& row = GetParam();
    if (row.stored.has_value())
    {
        config.store ("windowWidth", row.stored->x);
        config.store ("windowHeight", row.stored->y);
    }
    // Taken before the editor exists, so the later comparison catches any write made while it is
    // being built.
    const auto fileBefore = config.settingsFile().loadFileAsString();

    AudioProcessor processor;
    auto editor = makeEditor (processor);

    EXPECT_EQ (editor->getWidth(), row.expected.x);
    EXPECT_EQ (editor->getHeight(), row.expected.y);

    // Construction resizes more than once, yet writes nothing.
    EXPECT_EQ (config.settingsFile().existsAsFile(), row.stored.has_value());
    EXPECT_EQ (config.settingsFile().loadFileAsString(), fileBefore);
}

// The name generator makes each instance read as SizeRestore/NoFile, SizeRestore/WrongRatio and so
// on.
INSTANTIATE_TEST_SUITE_P (Editor, SizeRestore, ::testing::ValuesIn (storedSizes),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (EditorWindow, FirstResizeAfterConstructionStoresTheSize)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    auto editor = makeEditor (processor);
    // Construction alone must leave no file, so the values read back below can only come from the
    // setSize call.
    ASSERT_FALSE (config.settingsFile().exists());

    // Both 1000 and 715 lie inside the resize limits, and the test expects them to be stored
    // exactly as given.
    editor->setSize (1000, 715);

    auto stored = config.reopen();
    EXPECT_EQ (stored->getIntValue ("windowWidth"), 1000);
    EXPECT_EQ (stored->getIntValue ("windowHeight"), 715);
    // The resize also stores a scale factor, which must be present and equal to 1.0 here.
    EXPECT_TRUE (stored->containsKey ("windowScaleFactor"));
    EXPECT_DOUBLE_EQ (stored->getDoubleValue ("windowScaleFactor"), 1.0);

    // The next editor opens where this one was left.
    editor.reset();
    // Same processor, new editor: with the old editor destroyed, the size must come from the
    // settings written above.
    auto reopened = makeEditor (processor);
    EXPECT_EQ (reopened->getBounds().getWidth(), 1000);
    EXPECT_EQ (reopened->getBounds().getHeight(), 715);
}

TEST (EditorWindow, ResizeLimitsKeepTheRatioAndTheCornerDrawsNothing)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    auto editor = makeEditor (processor);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The minimums are one below the smallest accepted stored size, 350 by 251, and the maximum
    // height 1373 is the largest height SizeRestore accepts.
    EXPECT_EQ (constrainer->getMinimumWidth(), 349);
    EXPECT_EQ (constrainer->getMinimumHeight(), 250);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1373);
    // 1493 / 1068 is about 1.398, close to the default 800 / 572, about 1.399.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1493.0 / 1068.0);
    EXPECT_TRUE (editor->isResizable());

    auto* corner = Access::corner (*editor);
    ASSERT_NE (corner, nullptr);
    // The corner is compared by address with the editor's own look-and-feel object, and it must be
    // the last child, so it is painted above all the others.
    EXPECT_EQ (&corner->getLookAndFeel(), &Access::cornerLookAndFeel (*editor));
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), corner);
}

TEST (EditorWindow, ChildrenStackInTheirOrderWithTheMenuAndOverlayHidden)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    auto editor = makeEditor (processor);
    auto& e = *editor;

    // Expected order from bottom to top. In JUCE, child index order is also paint order, so the
    // overlay, the menu and the corner draw over the controls.
    const std::vector<juce::Component*> expected {
        &Access::sparkle (e),      &Access::amountKnob (e),       &Access::outputMeter (e),
        &Access::outputSlider (e), &Access::stereoLabel (e),      &Access::stereoValueLabel (e),
        &Access::stereoSlider (e), &Access::menuButton (e),       &Access::updateButton (e),
        &Access::hostBypassOverlay (e), &Access::menu (e),        Access::corner (e),
    };
    // ASSERT rather than EXPECT, so the loop below never asks for a child index that does not
    // exist.
    ASSERT_EQ ((size_t) e.getNumChildComponents(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (e.getChildComponent ((int) i), expected[i]) << "child " << i;

    EXPECT_FALSE (Access::menu (e).isVisible());
    EXPECT_FALSE (Access::hostBypassOverlay (e).isVisible());
    EXPECT_FALSE (Access::updateButton (e).isVisible());
    EXPECT_TRUE (Access::sparkle (e).isVisible());
    EXPECT_TRUE (e.isOpaque());

    // The overlay lets every click through to the controls under it.
    bool self = true, children = true;
    Access::hostBypassOverlay (e).getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (EditorWindow, StoredParticleSwitchHidesTheFieldAndUnticksTheMenu)
{
    ScopedConfigHome config;
    // Stored before the editor is built, because the editor must already show the switched-off
    // state once construction ends.
    config.store ("particleEffectsEnabled", false);
    AudioProcessor processor;
    auto editor = makeEditor (processor);

    EXPECT_FALSE (Access::sparkle (*editor).isVisible());
    EXPECT_FALSE (Access::menu (*editor).isParticleEffectsChecked());
}

TEST (EditorWindow, CreateEditorGivesThePluginsOwnEditor)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    // Goes through createEditor instead of makeEditor; the caller owns the returned pointer, hence
    // the unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // dynamic_cast gives null unless the object really is a CompactAudioProcessorEditor. With no
    // settings stored, it must open at the default 800 by 572.
    ASSERT_NE (dynamic_cast<CompactAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 572);
}
