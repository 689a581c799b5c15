/*
 * A popup panel of rows: the two toggle rows when showToggles is set, then two link rows, followed
 * by a version footer. All sizes are in design units and are scaled by one uniform factor to fit
 * the component. layoutItems, run from resized, computes every rectangle, font, tick path and icon
 * ahead of time, so paint only draws them. paint draws nothing until that geometry matches the
 * current items. Mouse handlers hit-test the stored row bounds. mouseUp reports clicks outside the
 * panel, sends link actions and flips toggles, reporting each through its callback.
 */
#include "editor/components/DropdownMenuComponent.h"

#include "editor/UpdateChecker.h"
#include "editor/components/EmbeddedFonts.h"
#include "editor/components/Palette.h"

namespace
{
constexpr const char* wetOnlyLabel = "Wet Only";
constexpr const char* particleEffectsLabel = "Particle effects";

// Design units of the panel.
constexpr float rowPitch = 45.0f;
constexpr float rowInset = 8.0f;
constexpr float rowWidth = 202.0f;
constexpr float rowHeight = 37.0f;
constexpr float topInset = 8.0f;
constexpr float toggleGap = 12.0f;
constexpr float belowRows = 60.0f;
constexpr float footerGap = 20.0f;
constexpr float footerX = 16.0f;
constexpr float footerWidth = 175.0f;
constexpr float footerHeight = 18.0f;
// computeBoundsForAnchor uses this as a floor on the scale, so a zero or negative scale still
// gives a tiny panel and not one of zero or negative size.
constexpr float minimumScale = 0.01f;

// A pointer arrow with four click strokes around its tip, filling a 15.19-unit square.
const juce::String& websiteIconPath()
{
    static const juce::String path {
        "M6.02 5.35 L14.05 8.4 C14.6 8.61 14.6 9.39 14.05 9.6 L11.35 10.55 L14.45 13.65 "
        "C14.72 13.92 14.72 14.36 14.45 14.63 L14.15 14.93 C13.88 15.19 13.44 15.19 13.17 14.93 "
        "L10.07 11.83 L9.12 14.53 C8.91 15.08 8.13 15.08 7.92 14.53 L4.87 6.5 C4.6 5.78 5.3 5.08 6.02 5.35 Z "
        "M4.62 1 L4.62 3 C4.62 3.376 4.924 3.68 5.3 3.68 C5.676 3.68 5.98 3.376 5.98 3 L5.98 1 "
        "C5.98 0.624 5.676 0.32 5.3 0.32 C4.924 0.32 4.62 0.624 4.62 1 Z "
        "M8.881 3.581 L10.381 2.081 C10.646 1.815 10.646 1.385 10.381 1.119 C10.115 0.854 9.685 0.854 9.419 1.119 "
        "L7.919 2.619 C7.654 2.885 7.654 3.315 7.919 3.581 C8.185 3.846 8.615 3.846 8.881 3.581 Z "
        "M1 5.98 L3 5.98 C3.376 5.98 3.68 5.676 3.68 5.3 C3.68 4.924 3.376 4.62 3 4.62 L1 4.62 "
        "C0.624 4.62 0.32 4.924 0.32 5.3 C0.32 5.676 0.624 5.98 1 5.98 Z "
        "M2.619 7.919 L1.119 9.419 C0.854 9.685 0.854 10.115 1.119 10.381 C1.385 10.646 1.815 10.646 2.081 10.381 "
        "L3.581 8.881 C3.846 8.615 3.846 8.185 3.581 7.919 C3.315 7.654 2.885 7.654 2.619 7.919 Z"
    };
    return path;
}

// A lifebuoy ring 14.625 units across: thick side segments, thinner top and bottom ones.
const juce::String& userGuideIconPath()
{
    static const juce::String path {
        "M1.752 12.062 A7.312 7.312 0 0 1 1.752 2.563 L4.347 4.78 A3.9 3.9 0 0 0 4.347 9.845 Z "
        "M12.873 2.563 A7.312 7.312 0 0 1 12.873 12.062 L10.278 9.845 A3.9 3.9 0 0 0 10.278 4.78 Z "
        "M2.563 1.752 A7.312 7.312 0 0 1 12.062 1.752 L10.917 3.092 A5.55 5.55 0 0 0 3.708 3.092 Z "
        "M12.062 12.873 A7.312 7.312 0 0 1 2.563 12.873 L3.708 11.533 A5.55 5.55 0 0 0 10.917 11.533 Z"
    };
    return path;
}

// Parsed once per process; the layout places copies.
const juce::Path& parsedIcon (bool website)
{
    static const juce::Path websiteIcon = juce::Drawable::parseSVGPath (websiteIconPath());
    static const juce::Path userGuideIcon = juce::Drawable::parseSVGPath (userGuideIconPath());
    return website ? websiteIcon : userGuideIcon;
}

// When the embedded typeface failed to load, the fallback looks the font up by family name and
// style, with the height given directly.
juce::Font makeFont (const juce::Typeface::Ptr& typeface, const juce::String& style, float height)
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font ("Rubik", style, height);
}

// Takes the left and top edges but not the right and bottom ones, so two rectangles sharing an
// edge never both claim the same point.
bool containsHalfOpen (juce::Rectangle<float> r, juce::Point<float> p) noexcept
{
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}
} // namespace

DropdownMenuComponent::DropdownMenuComponent (bool shouldShowToggles)
    : showToggles (shouldShowToggles),
      labelTypeface (loadEmbeddedTypeface ("Rubik-Regular")),
      footerTypeface (loadEmbeddedTypeface ("Rubik-Medium"))
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // Items must exist before the first layout, because layoutItems and getDesignHeight both read
    // them.
    rebuildItems();
}

DropdownMenuComponent::~DropdownMenuComponent() = default;

void DropdownMenuComponent::rebuildItems()
{
    // Toggle rows take their ticks from the stored flags, so a rebuild keeps the state set through
    // setWetOnlyChecked and setParticleEffectsChecked.
    items.clear();

    if (showToggles)
    {
        items.push_back ({ wetOnlyLabel, DropdownItem::toggle, officialWebsite, wetOnlyChecked, {} });
        items.push_back ({ particleEffectsLabel, DropdownItem::toggle, officialWebsite, particleEffectsChecked, {} });
    }

    items.push_back ({ "Official website", DropdownItem::link, officialWebsite, false, {} });
    items.push_back ({ "User guide", DropdownItem::link, userGuide, false, {} });
}

float DropdownMenuComponent::getDesignHeight() const
{
    // With toggles there are four rows: 4 × 45 + 8 + 12 + 60 = 260 units. Without toggles: 2 × 45
    // + 8 + 60 = 158 units.
    return (float) items.size() * rowPitch + (showToggles ? topInset + toggleGap : topInset) + belowRows;
}

juce::Rectangle<int> DropdownMenuComponent::computeBoundsForAnchor (juce::Rectangle<float> anchor, AnchorPlacement placement) const
{
    const auto a = std::max (placement.scale, minimumScale);
    const auto w = designWidth * a;
    const auto h = getDesignHeight() * a;

    auto left = anchor.getX() + placement.offsetX;
    auto top = anchor.getY() + placement.offsetY;

    // The corner picks which panel edge lines up with the same anchor edge plus the offset.
    // Top-left is the default: for topRight the panel's right edge lands on anchor.getRight() +
    // offsetX.
    switch (placement.corner)
    {
        case AnchorPlacement::topRight:
            left = anchor.getRight() + placement.offsetX - w;
            break;
        case AnchorPlacement::bottomLeft:
            top = anchor.getBottom() + placement.offsetY - h;
            break;
        case AnchorPlacement::bottomRight:
            left = anchor.getRight() + placement.offsetX - w;
            top = anchor.getBottom() + placement.offsetY - h;
            break;
        default:
            break;
    }

    // The returned bounds grow by the scaled shadow margin on every side, so the drop shadow fits
    // inside the component. The width and height are never negative.
    const auto margin = shadowMargin * a;
    return { juce::roundToInt (left - margin), juce::roundToInt (top - margin),
             juce::roundToInt (std::max (w + 2.0f * margin, 0.0f)), juce::roundToInt (std::max (h + 2.0f * margin, 0.0f)) };
}

void DropdownMenuComponent::setToggleChecked (const juce::String& label, bool shouldBeChecked)
{
    // Matches toggles by label, so every toggle row with that label takes the new state. The call
    // does nothing visible while toggles are hidden.
    for (auto& item : items)
        if (item.kind == DropdownItem::toggle && item.label == label)
            item.checked = shouldBeChecked;

    repaint();
}

void DropdownMenuComponent::setWetOnlyChecked (bool shouldBeChecked)
{
    // The flag is stored as well as the row, so the state survives a later rebuildItems.
    wetOnlyChecked = shouldBeChecked;
    setToggleChecked (wetOnlyLabel, shouldBeChecked);
}

void DropdownMenuComponent::setParticleEffectsChecked (bool shouldBeChecked)
{
    particleEffectsChecked = shouldBeChecked;
    setToggleChecked (particleEffectsLabel, shouldBeChecked);
}

void DropdownMenuComponent::resized()
{
    layoutItems();
}

void DropdownMenuComponent::layoutItems()
{
    constexpr float panelCorner = 8.0f;
    constexpr float shadowRadius = 24.0f;
    constexpr float shadowOffsetX = 2.0f;
    constexpr float shadowOffsetY = 6.0f;
    constexpr float labelInsetLeft = 8.0f;
    constexpr float labelInsetRight = 40.0f;
    constexpr float labelHeight = 20.0f;
    constexpr float checkboxSize = 16.0f;
    constexpr float checkboxFromRight = 24.0f;
    constexpr float iconSize = 17.0f;
    constexpr float iconFromRight = 25.0f;
    constexpr float websiteIconScale = 0.065837555f;   // 1 / 15.19
    constexpr float userGuideInset = 1.6875f;
    constexpr float userGuideIconScale = 0.08f;

    const auto designHeight = getDesignHeight();
    // The smaller of the two ratios keeps the panel's shape and fits it, with its shadow margin,
    // inside both dimensions. A component twice the design size plus margins in each direction
    // gives s = 2.
    const auto s = std::min ((float) getHeight() / (designHeight + 2.0f * shadowMargin),
                             (float) getWidth() / (designWidth + 2.0f * shadowMargin));

    panelBounds = { shadowMargin * s, shadowMargin * s, designWidth * s, designHeight * s };
    // The shadow colour is forced fully opaque whatever alpha the palette holds.
    qvui::styleDropShadow (panelShadow, currentPalette().base600.withAlpha ((juce::uint8) 255),
                           shadowRadius * s, { shadowOffsetX * s, shadowOffsetY * s });

    const auto toPanel = [this, s] (float x, float y, float w, float h)
    {
        return juce::Rectangle<float> (panelBounds.getX() + s * x, panelBounds.getY() + s * y, s * w, s * h);
    };

    // y advances in design units. With toggles, the rows start at 8, 53, 110 and 155, with a
    // separator at 102 and the footer at 220 to 238. Without toggles, the rows start at 8 and 53,
    // with the footer at 118.
    auto y = topInset;
    toggleSeparatorY = 0.0f;

    for (size_t i = 0; i < items.size(); ++i)
    {
        items[i].bounds = toPanel (rowInset, y, rowWidth, rowHeight);
        y += rowPitch;

        // The toggle separator and its extra gap come only after the second row, which is the last
        // toggle.
        if (showToggles && i == 1)
        {
            toggleSeparatorY = y + 4.0f;
            y += toggleGap;
        }
    }

    y += footerGap;
    footerSeparatorY = y - footerHeight;
    footerBounds = toPanel (footerX, y, footerWidth, footerHeight);

    // Everything paint draws, sized by the same unit it would derive from the panel.
    unit = designHeight > 0.0f ? std::min (panelBounds.getHeight() / designHeight, panelBounds.getWidth() / designWidth) : 0.0f;
    const auto m = unit;

    panelPath.clear();
    panelPath.addRoundedRectangle (panelBounds, panelCorner * m);

    labelFont = makeFont (labelTypeface, "Regular", labelHeight * m);
    footerFont = makeFont (footerTypeface, "Medium", footerHeight * m);

    // Every row's geometry is reset here because the tick is built by appending sub-paths. Without
    // the reset, each resize would add another tick to the old one.
    rowGeometry.assign (items.size(), {});

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto& row = item.bounds;
        auto& geometry = rowGeometry[i];

        // The label stops 40 units short of the row's right edge, leaving room for the checkbox or
        // icon. Its width is never negative.
        geometry.labelArea = { row.getX() + labelInsetLeft * m, row.getY(),
                               std::max (row.getWidth() - (labelInsetLeft + labelInsetRight) * m, 0.0f), row.getHeight() };

        if (item.kind == DropdownItem::toggle)
        {
            const juce::Rectangle<float> box (row.getRight() - checkboxFromRight * m, row.getY() + (row.getHeight() - checkboxSize * m) * 0.5f,
                                              checkboxSize * m, checkboxSize * m);
            geometry.markerArea = box;
            // The tick points are in the 16-unit checkbox's own units, offset from its corner and
            // scaled by m.
            geometry.tick.startNewSubPath (box.getX() + 4.0f * m, box.getY() + 8.0f * m);
            geometry.tick.lineTo (box.getX() + 7.5f * m, box.getY() + 11.3f * m);
            geometry.tick.lineTo (box.getX() + 12.5f * m, box.getY() + 5.2f * m);
            continue;
        }

        const juce::Rectangle<float> icon (row.getRight() - iconFromRight * m, row.getY() + (row.getHeight() - iconSize * m) * 0.5f,
                                           iconSize * m, iconSize * m);
        geometry.markerArea = icon;

        if (item.action == officialWebsite)
        {
            // A copy of the shared parsed path is transformed. At m = 1 the icon box is 17 units,
            // so the 15.19-unit path is scaled by about 1.12.
            geometry.icon = parsedIcon (true);
            geometry.icon.applyTransform (juce::AffineTransform::scale (websiteIconScale * icon.getWidth(), websiteIconScale * icon.getHeight())
                                              .translated (icon.getX(), icon.getY()));
        }
        else
        {
            // The guide icon is first inset by 1.6875 units on every side and then scaled to 0.08
            // of that inner box. At m = 1 the inner box is 13.625 units and the scale is 1.09.
            const juce::Rectangle<float> r (icon.getX() + userGuideInset * m, icon.getY() + userGuideInset * m,
                                            std::max (icon.getWidth() - 2.0f * userGuideInset * m, 0.0f),
                                            std::max (icon.getHeight() - 2.0f * userGuideInset * m, 0.0f));
            geometry.icon = parsedIcon (false);
            geometry.icon.applyTransform (juce::AffineTransform::scale (userGuideIconScale * r.getWidth(), userGuideIconScale * r.getHeight())
                                              .translated (r.getX(), r.getY()));
        }
    }
}

juce::Rectangle<float> DropdownMenuComponent::separatorBounds (float designY) const noexcept
{
    const auto designHeight = getDesignHeight();
    // x and width are taken as fractions of the drawn panel, and y is mapped through the ratio of
    // panel height to design height. The line is always at least one pixel tall.
    return { panelBounds.getX() + panelBounds.getWidth() * (rowInset / designWidth),
             panelBounds.getY() + designY * panelBounds.getHeight() / designHeight,
             panelBounds.getWidth() * (rowWidth / designWidth),
             std::max (unit, 1.0f) };
}

void DropdownMenuComponent::paintCheckbox (juce::Graphics& g, const RowGeometry& geometry, bool checked) const
{
    constexpr float corner = 3.0f;
    constexpr float tickThickness = 1.3f;
    const auto& palette = currentPalette();
    const auto m = unit;

    // The outline is drawn at no less than one pixel, so it stays visible at small scales.
    g.setColour (checked ? palette.brand : palette.base300);
    g.fillRoundedRectangle (geometry.markerArea, corner * m);
    g.setColour (palette.brandDarker);
    g.drawRoundedRectangle (geometry.markerArea, corner * m, std::max (m, 1.0f));

    if (checked)
    {
        g.setColour (palette.base0);
        g.strokePath (geometry.tick, juce::PathStrokeType (tickThickness * m, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void DropdownMenuComponent::paint (juce::Graphics& g)
{
    constexpr float hoverCorner = 4.0f;
    const auto& palette = currentPalette();

    // After rebuildItems and before the next layout, the geometry count can differ from the item
    // count. Painting then waits until the layout has run.
    if (panelBounds.isEmpty() || rowGeometry.size() != items.size())
        return;

    // The shadow is rendered first so the filled panel covers its inner part.
    panelShadow.render (g, panelPath);
    g.setColour (palette.base100);
    g.fillPath (panelPath);

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        const auto& geometry = rowGeometry[i];

        // Only the row under the mouse gets the rounded hover fill, drawn before its label.
        if ((int) i == hoverIndex)
        {
            g.setColour (palette.base200);
            g.fillRoundedRectangle (item.bounds, hoverCorner * unit);
        }

        g.setColour (palette.brandDarker);
        g.setFont (labelFont);
        g.drawText (item.label, geometry.labelArea, juce::Justification::centredLeft, false);

        if (item.kind == DropdownItem::toggle)
        {
            paintCheckbox (g, geometry, item.checked);
        }
        else
        {
            g.setColour (palette.brandDarker);
            g.fillPath (geometry.icon);
        }
    }

    g.setColour (palette.base400);

    // The toggle separator exists only when toggles are shown. The footer separator is always
    // drawn.
    if (showToggles)
        g.fillRect (separatorBounds (toggleSeparatorY));

    g.fillRect (separatorBounds (footerSeparatorY));

    g.setColour (palette.brand);
    g.setFont (footerFont);
    g.drawText ("v" + juce::String (UpdateChecker::runningVersionText), footerBounds, juce::Justification::centred, false);
}

int DropdownMenuComponent::itemIndexAt (juce::Point<float> position) const noexcept
{
    // Returns the first row containing the point. Points in the 8-unit gaps between rows, or
    // outside every row, give -1.
    for (size_t i = 0; i < items.size(); ++i)
        if (containsHalfOpen (items[i].bounds, position))
            return (int) i;

    return -1;
}

void DropdownMenuComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto index = itemIndexAt (e.position);

    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }

    // The cursor is updated on every move, not only when the hovered row changes.
    setMouseCursor (index >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void DropdownMenuComponent::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void DropdownMenuComponent::mouseUp (const juce::MouseEvent& e)
{
    // A release in the shadow margin counts as outside, because the test uses the panel and not
    // the component's bounds.
    if (! containsHalfOpen (panelBounds, e.position))
    {
        if (onClickOutside)
            onClickOutside();

        return;
    }

    const auto index = itemIndexAt (e.position);

    if (index < 0)
        return;

    auto& item = items[(size_t) index];

    if (item.kind == DropdownItem::link)
    {
        if (onAction)
            onAction (item.action);

        return;
    }

    // A toggle is flipped on the row first. Its stored flag is then matched by label and updated
    // before the callback hears the new state.
    item.checked = ! item.checked;

    if (item.label == particleEffectsLabel)
    {
        particleEffectsChecked = item.checked;

        if (onParticleEffectsChanged)
            onParticleEffectsChanged (item.checked);
    }
    else if (item.label == wetOnlyLabel)
    {
        wetOnlyChecked = item.checked;

        if (onWetOnlyChanged)
            onWetOnlyChanged (item.checked);
    }

    repaint();
}
