#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/EmbeddedFonts.h"
#include "editor/components/NumberEditor.h"
#include "editor/components/Palette.h"
#include "editor/components/ScaleMark.h"
#include "editor/components/Shadows.h"

#include <array>
#include <memory>
#include <vector>

struct SliderSpec
{
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float interval = 0.0f;
    juce::String name;
    std::vector<ScaleMark> marks;
};

// -12..+12 dB in tenths, default 0 dB, named "Output".
SliderSpec makeOutputSliderSpec();

// A vertical fader that paints itself: scale, track with its filled part, thumb, whole-dB
// readout and name. Attachments drive it through the ordinary juce::Slider interface
// (value, listeners, onDragStart / onDragEnd).
class SliderComponent : public juce::Slider
{
public:
    // Lays the slider region out with fixed top and bottom margins and no thumb indent, so the
    // range maps exactly onto it; draws nothing itself.
    class SliderLAF : public juce::LookAndFeel_V4
    {
    public:
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
        void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                               juce::Slider::SliderStyle, juce::Slider&) override {}
    };

    SliderComponent (const Palette& editorPalette, const SliderSpec& sliderSpec);
    ~SliderComponent() override;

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

    // "+3 dB", "0 dB", "-7 dB": the value in whole decibels.
    static juce::String readoutText (double value);

    juce::TextEditor* getValueEditor() const noexcept { return numberEditor.getEditor(); }
    float getTrackLength() const noexcept { return trackLength; }
    float getTrackCentreX() const noexcept { return trackCentreX; }
    float getThumbY() const { return (float) getPositionOfValue (getValue()); }
    juce::Rectangle<float> getReadoutZone() const;
    float getDragZoneRight() const noexcept;

private:
    void setDefaultAsGesture();

    SliderLAF lookAndFeel;
    Palette palette;
    SliderSpec spec;
    qvui::DropShadow fillShadow;
    std::array<qvui::InnerShadow, 4> thumbInnerShadows;
    qvui::InnerShadow gripInnerShadow;
    juce::Path thumbPath, gripPath;
    float trackLength = 0.0f;
    float trackCentreX = 0.0f;
    float markX = 0.0f;
    juce::Font majorMarkFont, minorMarkFont, readoutFont;
    bool pressReachedSlider = false;
    std::shared_ptr<qvui::EmbeddedFonts> fonts;
    qvui::NumberEditor numberEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderComponent)
};
