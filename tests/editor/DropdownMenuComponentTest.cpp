/*
 * Tests the dropdown menu component's layout, anchored placement, click routing and hover state
 * through its public accessors and raw mouse handlers. Each test builds a fresh menu and usually
 * lays it out with setBounds. It then drives mouseUp, mouseMove or mouseExit with events built by
 * mouseAt. A fixture wires every callback to a recorder, so a test can check which callback fired,
 * how often and with what value. Parameterised tables hold the expected geometry and click
 * outcomes as design-unit numbers.
 */
#include <gtest/gtest.h>

#include "editor/components/DropdownMenuComponent.h"
#include "editor/components/Palette.h"

#include <optional>

namespace
{
// Builds a single-click, undragged event at (x, y) in the target's coordinates, with the target as
// both event component and originator and the mouse-down position equal to the event position, so
// handlers see a plain click at that point.
juce::MouseEvent mouseAt (juce::Component& target, float x, float y)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, { x, y }, now, 1, false);
}

// Compares each edge within a thousandth of a unit because the layout arithmetic is floating
// point, and tags any failure with what so the failing table row can be found.
void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3f) << what;
}

// One expected layout in design units measured down from the panel's top; rows are 37 high with
// 8-unit gaps, e.g. with toggles the rows start at 8, 53, 110 and 155, and the 18-high footer at
// 220 leaves 22 below it in the 260 total.
struct LayoutCase
{
    bool showToggles;
    float designHeight;
    std::vector<float> rowTops;
    float toggleSeparatorY;
    float footerSeparatorY;
    float footerTop;
};

class DropdownMenuLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (DropdownMenuLayoutTest, RowsSeparatorsAndFooterSitWhereTheDesignPutsThem)
{
    const auto& c = GetParam();
    DropdownMenuComponent menu (c.showToggles);
    ASSERT_EQ (menu.getDesignHeight(), c.designHeight);

    // At scale 1 the panel's design units are pixels, 36 in from the component's corner.
    menu.setBounds (menu.computeBoundsForAnchor ({ 0.0f, 0.0f, 290.0f, 10.0f }, { AnchorPlacement::topLeft, 36.0f, 36.0f, 1.0f }));
    // The component is the panel plus a 36-pixel margin on every side: 218 + 72 = 290 wide and,
    // with toggles, 260 + 72 = 332 high.
    ASSERT_EQ (menu.getBounds(), juce::Rectangle<int> (0, 0, 290, juce::roundToInt (c.designHeight + 72.0f)));

    expectRect (menu.getPanelBounds(), { 36.0f, 36.0f, 218.0f, c.designHeight }, "panel");
    ASSERT_EQ (menu.getItems().size(), c.rowTops.size());

    for (size_t i = 0; i < c.rowTops.size(); ++i)
        expectRect (menu.getItems()[i].bounds, { 44.0f, 36.0f + c.rowTops[i], 202.0f, 37.0f }, menu.getItems()[i].label.toRawUTF8());

    EXPECT_FLOAT_EQ (menu.getToggleSeparatorY(), c.toggleSeparatorY);
    EXPECT_FLOAT_EQ (menu.getFooterSeparatorY(), c.footerSeparatorY);
    expectRect (menu.getFooterBounds(), { 52.0f, 36.0f + c.footerTop, 175.0f, 18.0f }, "footer");
}

// Without toggles two rows remain and the toggle separator reads 0; everything after it moves up
// by 102, so the footer separator goes from 202 to 100, the footer from 220 to 118 and the height
// from 260 to 158.
INSTANTIATE_TEST_SUITE_P (DropdownMenu, DropdownMenuLayoutTest,
                          ::testing::Values (LayoutCase { true, 260.0f, { 8.0f, 53.0f, 110.0f, 155.0f }, 102.0f, 202.0f, 220.0f },
                                             LayoutCase { false, 158.0f, { 8.0f, 53.0f }, 0.0f, 100.0f, 118.0f }));

TEST (DropdownMenu, RowsComeInMenuOrderWithTheirKindsAndActions)
{
    DropdownMenuComponent menu (true);
    const auto& items = menu.getItems();
    ASSERT_EQ (items.size(), 4u);

    EXPECT_EQ (items[0].label, "Wet Only");
    EXPECT_EQ (items[0].kind, DropdownItem::toggle);
    EXPECT_FALSE (items[0].checked);
    EXPECT_EQ (items[1].label, "Particle effects");
    EXPECT_TRUE (items[1].checked);
    EXPECT_EQ (items[2].label, "Official website");
    EXPECT_EQ (items[2].action, DropdownMenuComponent::officialWebsite);
    EXPECT_EQ (items[3].label, "User guide");
    EXPECT_EQ (items[3].action, DropdownMenuComponent::userGuide);

    // Rows carry no bounds until the component is laid out, which is why a click before setBounds
    // finds no row.
    for (const auto& item : items)
        EXPECT_TRUE (item.bounds.isEmpty());
}

struct AnchorCase
{
    // Kept as an int rather than the placement enum so the table can pass an out-of-range corner.
    int corner;
    float offsetX, offsetY, scale;
    juce::Rectangle<int> expected;
};

class DropdownMenuAnchorTest : public ::testing::TestWithParam<AnchorCase> {};

TEST_P (DropdownMenuAnchorTest, PlacesThePanelCornerAtTheAnchorCorner)
{
    const auto& c = GetParam();
    const DropdownMenuComponent menu (true);
    const juce::Rectangle<float> anchor { 1000.0f, 20.0f, 30.0f, 30.0f };

    // For topRight with offset (-12, 48), the panel's right edge goes to 1030 - 12 = 1018, so its
    // left is 800 and the component's is 800 - 36 = 764; its top goes to 20 + 48 = 68, so the
    // component starts at 32. Results round to whole pixels, e.g. at scale 0.01 the 2.9 x 3.32 box
    // becomes 3 x 3.
    EXPECT_EQ (menu.computeBoundsForAnchor (anchor, { c.corner, c.offsetX, c.offsetY, c.scale }), c.expected);
}

// Panel 218 x 260 design units with a 36-unit margin on every side.
INSTANTIATE_TEST_SUITE_P (DropdownMenu, DropdownMenuAnchorTest,
                          ::testing::Values (
                              // right edge 12 left of the anchor's right, top 48 below its top
                              AnchorCase { AnchorPlacement::topRight, -12.0f, 48.0f, 1.0f, { 764, 32, 290, 332 } },
                              AnchorCase { AnchorPlacement::bottomLeft, 0.0f, 0.0f, 2.0f, { 928, -542, 580, 664 } },
                              // a corner value out of range places like topLeft
                              AnchorCase { 7, 0.0f, 0.0f, 1.0f, { 964, -16, 290, 332 } },
                              // scale 0 and below act as 0.01
                              AnchorCase { AnchorPlacement::topLeft, 0.0f, 0.0f, 0.0f, { 1000, 20, 3, 3 } },
                              AnchorCase { AnchorPlacement::bottomRight, 0.0f, 0.0f, -4.0f, { 1027, 47, 3, 3 } }));

TEST (DropdownMenu, BoundsFromAnAnchorLayOutAtThatScale)
{
    DropdownMenuComponent menu (true);
    constexpr float scale = 1.37f;
    menu.setBounds (menu.computeBoundsForAnchor ({ 500.0f, 10.0f, 20.0f, 20.0f }, { AnchorPlacement::topRight, -8.0f, 30.0f, scale }));

    const auto panel = menu.getPanelBounds();
    // Integer bounds round the scaled box, so the panel's width and origin only approximate 218 x
    // scale and 36 x scale.
    EXPECT_NEAR (panel.getWidth() / 218.0f, scale, 0.01f);
    EXPECT_NEAR (panel.getX(), 36.0f * scale, 0.5f);
    EXPECT_NEAR (panel.getY(), 36.0f * scale, 0.5f);
}

// Records what each callback heard.
class DropdownMenuClickTest : public ::testing::Test
{
protected:
    DropdownMenuClickTest()
    {
        // Each callback appends to its own recorder, so tests can check both the order of values
        // and how many calls arrived.
        menu.onWetOnlyChanged = [this] (bool on) { wetOnly.push_back (on); };
        menu.onParticleEffectsChanged = [this] (bool on) { particleEffects.push_back (on); };
        menu.onAction = [this] (DropdownMenuComponent::Action a) { actions.push_back (a); };
        menu.onClickOutside = [this] { ++outside; };
        // Made visible so tests can show that no click, not even one outside the panel, hides the
        // menu.
        menu.setVisible (true);
    }

    void layOutAtScaleOne()
    {
        // Same box that computeBoundsForAnchor gives at scale 1 with toggles shown.
        menu.setBounds (0, 0, 290, 332);   // the panel's design units are pixels, panel at (36, 36)
    }

    void clickAt (float panelX, float panelY)
    {
        // Adds the 36-pixel margin so tables can give points relative to the panel's top-left
        // corner.
        menu.mouseUp (mouseAt (menu, 36.0f + panelX, 36.0f + panelY));
    }

    bool nothingHeard() const
    {
        return wetOnly.empty() && particleEffects.empty() && actions.empty() && outside == 0;
    }

    DropdownMenuComponent menu { true };
    std::vector<bool> wetOnly, particleEffects;
    std::vector<DropdownMenuComponent::Action> actions;
    int outside = 0;
};

struct ClickCase
{
    const char* where;
    float panelX, panelY;
    int outsideCalls;
    // Empty when no action should fire; the vectors list, in order, the values each toggle
    // callback should receive.
    std::optional<DropdownMenuComponent::Action> action;
    std::vector<bool> wetOnly;
    std::vector<bool> particleEffects;
};

class DropdownMenuClickTableTest : public DropdownMenuClickTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P (DropdownMenuClickTableTest, MouseUpReachesTheRightCallback)
{
    const auto& c = GetParam();
    layOutAtScaleOne();
    clickAt (c.panelX, c.panelY);

    // JUCE rectangles contain their left and top edges but not their right and bottom, so x = 218
    // falls outside the panel and y = 45 falls just below the first row, while y = 8 hits Wet
    // Only; points inside the panel but off every row fire nothing and do not count as outside.
    EXPECT_EQ (outside, c.outsideCalls) << c.where;
    EXPECT_EQ (actions.size(), c.action.has_value() ? 1u : 0u) << c.where;

    // Guarded so a missing action, already reported by the size check, does not read from an empty
    // vector.
    if (c.action.has_value() && ! actions.empty())
    {
        EXPECT_EQ (actions.front(), *c.action) << c.where;
    }

    EXPECT_EQ (wetOnly, c.wetOnly) << c.where;
    EXPECT_EQ (particleEffects, c.particleEffects) << c.where;
    EXPECT_TRUE (menu.isVisible()) << c.where;
}

INSTANTIATE_TEST_SUITE_P (DropdownMenu, DropdownMenuClickTableTest,
                          ::testing::Values (
                              ClickCase { "shadow margin", -20.0f, -20.0f, 1, {}, {}, {} },
                              ClickCase { "right edge of the panel", 218.0f, 20.0f, 1, {}, {}, {} },
                              ClickCase { "gap above the first row", 100.0f, 4.0f, 0, {}, {}, {} },
                              ClickCase { "bottom edge of the first row", 100.0f, 45.0f, 0, {}, {}, {} },
                              ClickCase { "toggle separator", 100.0f, 102.0f, 0, {}, {}, {} },
                              ClickCase { "footer", 100.0f, 225.0f, 0, {}, {}, {} },
                              ClickCase { "top edge of Wet Only", 100.0f, 8.0f, 0, {}, { true }, {} },
                              ClickCase { "Particle effects", 100.0f, 70.0f, 0, {}, {}, { false } },
                              ClickCase { "Official website", 100.0f, 128.0f, 0, DropdownMenuComponent::officialWebsite, {}, {} },
                              ClickCase { "User guide icon", 200.0f, 173.0f, 0, DropdownMenuComponent::userGuide, {}, {} }));

TEST_F (DropdownMenuClickTest, WetOnlyTogglesBackAndForthAndTheMenuStaysOpen)
{
    layOutAtScaleOne();
    // y = 20 lies in the first row (8 to 45); starting unchecked, the first click reports true and
    // the second reports false.
    clickAt (100.0f, 20.0f);
    clickAt (100.0f, 20.0f);

    EXPECT_EQ (wetOnly, (std::vector<bool> { true, false }));
    EXPECT_FALSE (menu.getItems()[0].checked);
    EXPECT_FALSE (menu.isWetOnlyChecked());
    EXPECT_TRUE (particleEffects.empty());
    EXPECT_TRUE (menu.isVisible());
}

TEST_F (DropdownMenuClickTest, SettersTickTheRowsWithoutCallingBack)
{
    menu.setWetOnlyChecked (true);
    menu.setParticleEffectsChecked (false);

    EXPECT_TRUE (menu.getItems()[0].checked);
    EXPECT_FALSE (menu.getItems()[1].checked);
    EXPECT_TRUE (nothingHeard());

    // A click then flips from the state the setter left.
    layOutAtScaleOne();
    clickAt (100.0f, 20.0f);
    // The setter left Wet Only ticked, so the click reports false.
    EXPECT_EQ (wetOnly, (std::vector<bool> { false }));
}

TEST_F (DropdownMenuClickTest, BeforeTheFirstLayoutNoClickFindsARow)
{
    // Without a layout the panel is empty, so the click counts as outside it.
    menu.mouseUp (mouseAt (menu, 100.0f, 60.0f));
    // With no row bounds the move finds nothing to hover.
    menu.mouseMove (mouseAt (menu, 100.0f, 60.0f));

    EXPECT_TRUE (wetOnly.empty());
    EXPECT_TRUE (particleEffects.empty());
    EXPECT_TRUE (actions.empty());
    EXPECT_EQ (outside, 1);
    EXPECT_EQ (menu.getHoverIndex(), -1);
    EXPECT_FALSE (menu.getItems()[0].checked);
}

TEST_F (DropdownMenuClickTest, HoverFollowsTheRowUnderTheMouseAndClearsOnExit)
{
    layOutAtScaleOne();
    // x = 136 is 100 into the panel and y = 128 falls in row 2 (110 to 147), which shows the
    // pointing hand.
    menu.mouseMove (mouseAt (menu, 136.0f, 36.0f + 128.0f));
    EXPECT_EQ (menu.getHoverIndex(), 2);
    EXPECT_EQ (menu.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // y = 102 is the toggle separator between rows 1 and 2, so hover clears and the normal cursor
    // returns.
    menu.mouseMove (mouseAt (menu, 136.0f, 36.0f + 102.0f));
    EXPECT_EQ (menu.getHoverIndex(), -1);
    EXPECT_EQ (menu.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    menu.mouseMove (mouseAt (menu, 136.0f, 36.0f + 60.0f));
    EXPECT_EQ (menu.getHoverIndex(), 1);

    // Leaving the component clears the hover index.
    menu.mouseExit (mouseAt (menu, 0.0f, 0.0f));
    EXPECT_EQ (menu.getHoverIndex(), -1);
}
} // namespace
