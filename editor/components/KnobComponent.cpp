/*
 * Draws and drives a rotary amount control with integer values from 0 to 100. resized caches the
 * centre, the radius and the disc, dot and shadow geometry that paint reuses on every frame, so
 * anything that changes colours or size must run it again. Mouse presses are filtered before they
 * reach the slider, and a double-click opens a digit-only editor whose committed number is clamped
 * and set as the value.
 */
#include "editor/components/KnobComponent.h"

#include <cmath>

namespace
{
constexpr double knobMaximum = 100.0;

// Proportions of the knob radius R.
constexpr float radiusFraction = 0.405f;      // R from the smaller side
// Each proportion is multiplied by the radius in resized or paint, so the drawing scales with the
// component.
constexpr float innerDiscRadius = 0.67195f;
constexpr float dotRadius = 0.06434f;
constexpr float dotOrbit = 0.53002f;
constexpr float arcRadius = 0.82919f;
constexpr float trackThickness = 0.04289f;
constexpr float valueArcThickness = 0.07148f;
constexpr float rimThickness = 0.01615f;
constexpr float discShadowSize = 0.0646f;
constexpr float dotShadowSize = 0.01615f;
constexpr float dotInnerShadowSize = 0.0143f;
constexpr float valueFontHeight = 0.52f;
constexpr float editorWidth = 0.94073f;
constexpr float editorHeight = 0.78f;

// At value 100 the value colour sits 18% of the way from brand towards brandDarker; at 50 it sits
// 9%.
constexpr float valueDarkening = 0.18f;
constexpr int editorMaxCharacters = 4;

juce::String valueText (double value)
{
    return juce::String (juce::roundToInt (value));
}
} // namespace

KnobComponent::KnobComponent (const Palette& editorPalette)
    : palette (editorPalette),
      fonts (getSharedEmbeddedFonts()),
      numberEditor (*this, { editorMaxCharacters, "0123456789", juce::Justification::centred },
                   [this] (double typed)
                   {
                       // A NaN from the editor becomes 0 and anything else is clamped, so typing
                       // 250 sets 100; listeners are told synchronously.
                       setValue (std::isnan (typed) ? 0.0 : juce::jlimit (0.0, knobMaximum, typed),
                                 juce::sendNotificationSync);
                   })
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The step of 1 keeps every value an integer, matching the text paint draws.
    setRange (0.0, knobMaximum, 1.0);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setTitle ("Nimb amount");
    setDescription ("Amount of processed Nimb signal, from zero to one hundred percent");
}

KnobComponent::~KnobComponent() = default;

void KnobComponent::setPalette (const Palette& newPalette)
{
    palette = newPalette;

    numberEditor.setBrandColour (palette.brand);

    // resized is called because the shadows are styled there from the palette colours.
    resized();
    repaint();
}

float KnobComponent::dotAngleForValue (double value) noexcept
{
    // Linear in the value without the clamp valueSweepForValue applies: the dot starts at
    // dotStartAngle and reaches dotStartAngle + sweepRadians at 100.
    return dotStartAngle + sweepRadians * ((float) value * 0.01f);
}

float KnobComponent::valueSweepForValue (double value) noexcept
{
    return juce::jmin ((float) value * 0.01f, 1.0f) * sweepRadians;
}

juce::Colour KnobComponent::valueColourForValue (double value) const noexcept
{
    return palette.brand.interpolatedWith (palette.brandDarker, valueDarkening * ((float) value * 0.01f));
}

void KnobComponent::resized()
{
    juce::Slider::resized();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    centreX = 0.5f * w;
    centreY = 0.5f * h;
    // The radius comes from the smaller side: a 200 x 160 knob gets R = 0.405 * 160 = 64.8.
    radius = radiusFraction * juce::jmin (w, h);
    const auto r = radius;

    outerDiscPath.clear();
    outerDiscPath.addEllipse (centreX - r, centreY - r, 2.0f * r, 2.0f * r);

    const auto inner = innerDiscRadius * r;
    innerDiscPath.clear();
    innerDiscPath.addEllipse (centreX - inner, centreY - inner, 2.0f * inner, 2.0f * inner);

    const auto dot = dotRadius * r;
    dotPath.clear();
    // The dot is built around the origin because paint translates it to its place on the orbit.
    dotPath.addEllipse (-dot, -dot, 2.0f * dot, 2.0f * dot);

    qvui::styleDropShadow (outerDiscShadow, palette.base400, discShadowSize * r, { 0.0f, discShadowSize * r });
    qvui::styleDropShadow (innerDiscShadow, palette.base300, discShadowSize * r, { 0.0f, discShadowSize * r });
    qvui::styleDropShadow (dotShadow, palette.base300, dotShadowSize * r, { 0.0f, dotShadowSize * r });
    qvui::styleInnerShadow (dotInnerShadow, palette.brandDark, dotInnerShadowSize * r, { 0.0f, dotInnerShadowSize * r });

    // The registry scales requested heights; the digits want exactly 0.52 R.
    valueFont = fonts->getFont ("Glory-ExtraBold", "Glory", valueFontHeight * r).withHeight (valueFontHeight * r);
}

void KnobComponent::paint (juce::Graphics& g)
{
    const auto cx = centreX;
    const auto cy = centreY;
    const auto r = radius;
    const auto value = getValue();
    const auto valueColour = valueColourForValue (value);

    // Painted back to front, each shape covering the ones before: outer disc and rim, track and
    // value arc, inner disc, the dot with its shadows, then the digits.
    outerDiscShadow.render (g, outerDiscPath);
    qvui::fillCircle (g, cx, cy, r, palette.base100);
    qvui::strokeRing (g, cx, cy, r, rimThickness * r, palette.base400);

    qvui::strokeValueArc (g, cx, cy, arcRadius * r, sweepRadians, trackThickness * r, palette.base400);

    const auto sweep = valueSweepForValue (value);
    // Skipped for a sweep at or below minimumDrawnSweep, as at value 0 where the sweep is 0.
    if (sweep > minimumDrawnSweep)
        qvui::strokeValueArc (g, cx, cy, arcRadius * r, sweep, valueArcThickness * r, palette.brand);

    innerDiscShadow.render (g, innerDiscPath);
    qvui::fillCircle (g, cx, cy, innerDiscRadius * r, palette.base0);
    qvui::strokeRing (g, cx, cy, innerDiscRadius * r, rimThickness * r, palette.base400);

    const auto theta = dotAngleForValue (value);
    {
        juce::Graphics::ScopedSaveState state (g);
        // The dot's centre sits dotOrbit * R from the knob centre at angle theta.
        g.addTransform (juce::AffineTransform::translation (cx + dotOrbit * r * std::cos (theta),
                                                            cy + dotOrbit * r * std::sin (theta)));
        dotShadow.render (g, dotPath);
        qvui::fillCircle (g, 0.0f, 0.0f, dotRadius * r, valueColour);
        dotInnerShadow.render (g, dotPath);
    }

    // The digits are left out while the editor is open, so they don't show under it.
    if (! numberEditor.isOpen())
    {
        const auto d = innerDiscRadius * r;
        drawTextLine (g, valueText (value), cx - d, cy - 0.5f * d, 2.0f * d, d,
                      valueFont, valueColour, juce::Justification::centred);
    }
}

void KnobComponent::valueChanged()
{
    repaint();
}

void KnobComponent::mouseDown (const juce::MouseEvent& e)
{
    // The framework keeps its drag state from the previous press, so the drag and release of a
    // press that is not passed on must not reach it either.
    pressReachedSlider = false;

    // A press while the editor is open only commits the edit and is not passed on.
    if (numberEditor.isOpen())
    {
        commitValueEditor();
        return;
    }

    if (e.mods.isShiftDown())
    {
        setValue (0.0, juce::sendNotificationSync);
        return;
    }

    pressReachedSlider = true;
    juce::Slider::mouseDown (e);
}

void KnobComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (pressReachedSlider)
        juce::Slider::mouseDrag (e);
}

void KnobComponent::mouseUp (const juce::MouseEvent& e)
{
    if (pressReachedSlider)
        juce::Slider::mouseUp (e);

    pressReachedSlider = false;
}

void KnobComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    showValueEditor();
}

// The editor rectangle is centred on the knob and sized from R: with R = 64.8 it is 61 x 51
// pixels.
void KnobComponent::showValueEditor()
{
    const auto r = radius;
    numberEditor.open (valueText (getValue()), valueFont, palette.brand,
                      { juce::roundToInt (centreX - 0.5f * editorWidth * r),
                        juce::roundToInt (centreY - 0.5f * editorHeight * r),
                        juce::roundToInt (editorWidth * r),
                        juce::roundToInt (editorHeight * r) });
}

void KnobComponent::commitValueEditor()
{
    numberEditor.commit();
}
