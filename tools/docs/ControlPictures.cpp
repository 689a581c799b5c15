/*
 * Registers five control pictures, each a static Picture whose constructor stores a rendering
 * lambda that the tool runs later. Knob, slider and meter are given a fixed size and state and
 * then go through snapshotOnBackground. The drop-down menu and particle field are painted into
 * their own RGB images filled with the palette's base colour.
 */
#include "Pictures.h"

#include "editor/components/DropdownMenuComponent.h"
#include "editor/components/KnobComponent.h"
#include "editor/components/MeterComponent.h"
#include "editor/components/SliderComponent.h"
#include "editor/components/SparkleComponent.h"

// The controls at their design sizes, each showing a typical state.
namespace
{
const nimbdocs::Picture knobPicture { "knob.png", []
{
    constexpr int designSize = 660;
    KnobComponent knob { Palette() };
    knob.setBounds (0, 0, designSize, designSize);
    // dontSendNotification sets the shown value without calling any listeners.
    knob.setValue (65.0, juce::dontSendNotification);
    return nimbdocs::snapshotOnBackground (knob);
} };

const nimbdocs::Picture sliderPicture { "output-slider.png", []
{
    SliderComponent slider { Palette(), makeOutputSliderSpec() };
    slider.setBounds (0, 0, 391, 571);
    slider.setValue (3.4, juce::dontSendNotification);
    return nimbdocs::snapshotOnBackground (slider);
} };

const nimbdocs::Picture meterPicture { "level-meter.png", []
{
    MeterComponent meter { Palette(), makeOutputMeterSpec() };
    meter.setBounds (0, 0, 298, 594);
    // The levels are written straight into the meter's fields, so the picture shows exactly these
    // values.
    meter.channel.levelDb = -9.0f;
    meter.channel.peakHoldDb = -5.0f;
    meter.channel.secondaryDb = -100.0f;
    meter.maxLevelDb = -3.2f;
    return nimbdocs::snapshotOnBackground (meter);
} };

// The open menu at twice its size, Wet Only ticked and the pointer over the second entry.
const nimbdocs::Picture dropdownPicture { "dropdown-menu.png", []
{
    constexpr float scale = 2.0f;
    constexpr float margin = 36.0f * scale;
    DropdownMenuComponent menu (true);
    // margin is 36 × 2 = 72, so the menu is laid out from a one-pixel anchor at the origin and
    // drawn at twice its size.
    menu.setBounds (menu.computeBoundsForAnchor ({ 0.0f, 0.0f, 1.0f, 1.0f }, { AnchorPlacement::topLeft, margin, margin, scale }));
    menu.setWetOnlyChecked (true);

    // The pointer sits at (172, 328), that is 72 + 100 across and 72 + 128 × 2 down.
    const juce::Point<float> pointer { margin + 100.0f, margin + 128.0f * scale };
    const auto now = juce::Time::getCurrentTime();
    // A synthetic mouse move sets the menu's hover state before it is painted.
    menu.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pointer, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &menu, &menu, now, pointer, now, 1, false));

    juce::Image picture (juce::Image::RGB, menu.getWidth(), menu.getHeight(), false);
    juce::Graphics g (picture);
    g.fillAll (currentPalette().base0);
    // The background is filled first, so any transparent parts of the menu show base0.
    menu.paintEntireComponent (g, false);
    return picture;
} };

// A full pool of particles at the editor's design size.
const nimbdocs::Picture particlePicture { "particle-field.png", []
{
    constexpr float frameTime = 1.0f / 30.0f;
    constexpr float loudLevelDb = -12.0f;
    const Palette palette;
    SparkleComponent field { palette };
    field.setBounds (0, 0, 1493, 1068);
    field.setVisible (true);
    field.particleSettings.density = 200.0f;

    // Ninety steps of 1/30 s make three seconds of simulated time at −12 dB, so the pool fills up
    // before it is painted.
    for (int i = 0; i < 90; ++i)
        field.advance (frameTime, loudLevelDb, 1.0f, 0.5f);

    juce::Image picture (juce::Image::RGB, 1493, 1068, false);
    juce::Graphics g (picture);
    g.fillAll (palette.base0);
    field.paint (g);
    return picture;
} };
} // namespace
