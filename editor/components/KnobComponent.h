#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/Drawing.h"
#include "editor/components/EmbeddedFonts.h"
#include "editor/components/NumberEditor.h"
#include "editor/components/Palette.h"
#include "editor/components/Shadows.h"

#include <memory>

// The large rotary amount control, 0..100 in whole numbers, painted completely by itself.
// Attach through the slider's own hooks: onDragStart / onValueChange / onDragEnd (a drag is one
// gesture; shift-click and a typed value arrive as value changes outside a drag).
class KnobComponent : public juce::Slider
{
public:
    explicit KnobComponent (const Palette& editorPalette);
    ~KnobComponent() override;

    void setPalette (const Palette& newPalette);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void valueChanged() override;

    void showValueEditor();
    void commitValueEditor();

    juce::TextEditor* getValueEditor() const noexcept { return numberEditor.getEditor(); }
    juce::Point<float> getCentre() const noexcept { return { centreX, centreY }; }
    float getRadius() const noexcept { return radius; }

    // The dot's angle (clockwise from 3 o'clock) and the value arc's sweep, for a value 0..100.
    static float dotAngleForValue (double value) noexcept;
    static float valueSweepForValue (double value) noexcept;
    juce::Colour valueColourForValue (double value) const noexcept;

    static constexpr float sweepRadians = 5.7602f;
    static constexpr float dotStartAngle = 1.8319f;
    static constexpr float minimumDrawnSweep = 0.01f;

private:
    Palette palette;
    qvui::DropShadow outerDiscShadow;
    qvui::DropShadow innerDiscShadow;
    qvui::DropShadow dotShadow;
    qvui::InnerShadow dotInnerShadow;
    juce::Path outerDiscPath, innerDiscPath, dotPath;
    float centreX = 0.0f, centreY = 0.0f, radius = 0.0f;
    juce::Font valueFont;
    bool pressReachedSlider = false;
    std::shared_ptr<qvui::EmbeddedFonts> fonts;
    qvui::NumberEditor numberEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobComponent)
};
