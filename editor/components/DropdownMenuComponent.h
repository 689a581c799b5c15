#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/Shadows.h"

#include <functional>
#include <vector>

// Where the menu panel goes relative to its anchor: the anchor corner the panel's matching
// corner is placed at, an offset in pixels and the pixels per design unit.
struct AnchorPlacement
{
    enum Corner : int
    {
        topLeft = 0,
        topRight = 1,
        bottomLeft = 2,
        bottomRight = 3
    };

    int corner = topLeft;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scale = 1.0f;
};

// The panel that drops down below the editor's menu button: two switches, two links and the
// version footer. It only reports clicks; the editor acts on them, shows, hides and places it.
class DropdownMenuComponent : public juce::Component
{
public:
    enum Action : int
    {
        officialWebsite = 0,
        userGuide = 1,
        openParticleSettings = 4,
        openPaletteSettings = 5,
        openStereoSymbolSettings = 6
    };

    struct DropdownItem
    {
        enum Kind : int
        {
            toggle = 0,
            link = 1
        };

        juce::String label;
        Kind kind = toggle;
        Action action = officialWebsite;
        bool checked = false;
        juce::Rectangle<float> bounds;   // component coordinates; empty until the first layout
    };

    static constexpr float designWidth = 218.0f;
    static constexpr float shadowMargin = 36.0f;

    explicit DropdownMenuComponent (bool showToggles);
    ~DropdownMenuComponent() override;

    juce::Rectangle<int> computeBoundsForAnchor (juce::Rectangle<float> anchor, AnchorPlacement placement) const;
    float getDesignHeight() const;

    // Both leave the callbacks alone.
    void setWetOnlyChecked (bool shouldBeChecked);
    void setParticleEffectsChecked (bool shouldBeChecked);

    const std::vector<DropdownItem>& getItems() const noexcept { return items; }
    juce::Rectangle<float> getPanelBounds() const noexcept { return panelBounds; }
    juce::Rectangle<float> getFooterBounds() const noexcept { return footerBounds; }
    float getToggleSeparatorY() const noexcept { return toggleSeparatorY; }
    float getFooterSeparatorY() const noexcept { return footerSeparatorY; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    bool isWetOnlyChecked() const noexcept { return wetOnlyChecked; }
    bool isParticleEffectsChecked() const noexcept { return particleEffectsChecked; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (bool)> onWetOnlyChanged;
    std::function<void (bool)> onParticleEffectsChanged;
    std::function<void (Action)> onAction;
    std::function<void()> onClickOutside;

private:
    // What paint needs of a row, computed by the layout.
    struct RowGeometry
    {
        juce::Rectangle<float> labelArea;
        juce::Rectangle<float> markerArea;   // the check box or the icon
        juce::Path tick;
        juce::Path icon;
    };

    void rebuildItems();
    void layoutItems();
    int itemIndexAt (juce::Point<float> position) const noexcept;
    void setToggleChecked (const juce::String& label, bool shouldBeChecked);
    juce::Rectangle<float> separatorBounds (float designY) const noexcept;
    void paintCheckbox (juce::Graphics&, const RowGeometry&, bool checked) const;

    std::vector<DropdownItem> items;
    qvui::DropShadow panelShadow;
    juce::Rectangle<float> panelBounds;
    juce::Rectangle<float> footerBounds;
    float toggleSeparatorY = 0.0f;
    float footerSeparatorY = 0.0f;
    bool showToggles = false;
    bool wetOnlyChecked = false;
    bool particleEffectsChecked = true;
    int hoverIndex = -1;

    // Built once; the layout sizes them.
    juce::Typeface::Ptr labelTypeface;
    juce::Typeface::Ptr footerTypeface;

    // Cached by the layout for paint.
    float unit = 0.0f;
    juce::Path panelPath;
    juce::Font labelFont;
    juce::Font footerFont;
    std::vector<RowGeometry> rowGeometry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownMenuComponent)
};

using DropdownItem = DropdownMenuComponent::DropdownItem;
