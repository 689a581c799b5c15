/*
 * Implements a vertical juce::Slider that lays out and paints its own scale, track, fill, thumb,
 * readout and name, all sized from the track length. resized() measures the track between the
 * positions of the maximum and minimum values and derives the unit u = L / 480. It then rebuilds
 * the thumb and grip paths, restyles the shadows and picks the fonts. paint(), the drag zone and
 * the readout zone reuse the cached trackLength and trackCentreX, so nothing is drawn or
 * hit-tested until resized() has produced a positive length. The mouse handlers decide which
 * presses reach juce::Slider, send shift-clicks and stray double-clicks to reset-to-default, and
 * open or commit the NumberEditor for typed values.
 */
#include "editor/components/SliderComponent.h"

#include <cmath>

namespace
{
// Margins of the slider region, as fractions of the height (8/289 and 41/289).
constexpr float topMarginFraction = 0.027681662f;
constexpr float bottomMarginFraction = 0.14186852f;

// Drawing unit u = L / 480 for a track length L; sizes below are in u unless noted.
constexpr float unitsPerTrack = 480.0f;
// The mark column and the track form a group 170u wide, centred in the component's width.
constexpr float columnGroupWidth = 170.0f;
constexpr float trackOffset = 119.0f;
constexpr float markOffset = 73.0f;
constexpr float trackHalfWidth = 2.0f;
constexpr float trackOverhang = 8.0f;
constexpr float thumbRadius = 16.0f;
constexpr float gripHalfWidth = 6.0f;
constexpr float gripHalfHeight = 2.0f;
constexpr float tickLength = 22.0f;
constexpr float labelGap = 4.0f;
constexpr float readoutOffset = 24.0f;
constexpr float readoutZoneMargin = 4.0f;
constexpr float nameOffset = 40.0f;
constexpr float nameHalfWidth = 60.0f;
constexpr float nameHeight = 42.0f;

// Sizes as fractions of L.
constexpr float majorMarkHeight = 0.074375f;
constexpr float minorMarkHeight = 0.06125f;
constexpr float tickThickness = 0.004375f;
constexpr float minimumTickThickness = 0.5f;
constexpr float readoutHeight = 0.06325f;
constexpr float readoutBoxFactor = 1.2f;      // readout box height per font height
constexpr float readoutZoneHeight = 0.0759f;  // the readout box, as a fraction of L
constexpr float editorOffset = 0.05f;
constexpr float editorWidth = 1.0f / 6.0f;
constexpr float editorHeightFactor = 1.56f;

// The slack is in pixels, not in u, so it does not shrink with the slider.
constexpr float dragZoneSlackPixels = 4.0f;
constexpr int editorMaxCharacters = 6;

// The value is rounded through float to a whole number, so -3.6 opens the editor as "-4".
juce::String editorText (double value)
{
    return juce::String (juce::roundToInt ((float) value));
}
} // namespace

// The marks are listed from the top of the scale down. The ends and 0 are major, and ±6 are minor.
SliderSpec makeOutputSliderSpec()
{
    SliderSpec spec;
    spec.minimum = -12.0f;
    spec.maximum = 12.0f;
    spec.defaultValue = 0.0f;
    spec.interval = 0.1f;
    spec.name = "Output";
    spec.marks = { { 12.0f, "+12", true },
                   { 6.0f, "+6", false },
                   { 0.0f, "0", true },
                   { -6.0f, "-6", false },
                   { -12.0f, "-12", true } };
    return spec;
}

// At a height of 289, the top margin rounds to 8 and the bottom to 41, leaving a 240-pixel slider
// region. Both jmax calls keep the height non-negative when the component is tiny.
juce::Slider::SliderLayout SliderComponent::SliderLAF::getSliderLayout (juce::Slider& slider)
{
    const auto h = slider.getHeight();
    const auto top = juce::roundToInt ((float) h * topMarginFraction);
    const auto bottom = juce::roundToInt ((float) h * bottomMarginFraction);

    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, top, slider.getWidth(), juce::jmax (0, juce::jmax (0, h - top) - bottom) };
    return layout;
}

SliderComponent::SliderComponent (const Palette& editorPalette, const SliderSpec& sliderSpec)
    : palette (editorPalette),
      spec (sliderSpec),
      fonts (getSharedEmbeddedFonts()),
      numberEditor (*this, { editorMaxCharacters, "-0123456789.", juce::Justification::centredLeft },
                   [this] (double typed)
                   {
                       // A NaN typed value resets to the minimum. Any other value is clamped into
                       // the range and set as one gesture, so attachments see a complete edit.
                       const auto minimum = (double) spec.minimum;
                       const ScopedDragNotification gesture (*this);
                       setValue (std::isnan (typed) ? minimum : juce::jlimit (minimum, (double) spec.maximum, typed),
                                 juce::sendNotificationSync);
                   })
{
    setLookAndFeel (&lookAndFeel);
    setSliderStyle (juce::Slider::LinearVertical);
    // No text box is used because the readout is painted by paint().
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange ((double) spec.minimum, (double) spec.maximum, (double) spec.interval);
    // No notification is sent, so listeners are not told about the initial default.
    setValue ((double) spec.defaultValue, juce::dontSendNotification);
}

SliderComponent::~SliderComponent()
{
    // The member lookAndFeel is destroyed before the juce::Slider base, so the component must stop
    // referring to it first.
    setLookAndFeel (nullptr);
}

// The plus sign appears only for strictly positive rounded values. So 2.6 gives "+3 dB", 0.4 gives
// "0 dB", and -0.6 gives "-1 dB".
juce::String SliderComponent::readoutText (double value)
{
    const auto n = juce::roundToInt ((float) value);
    return (n > 0 ? "+" + juce::String (n) : juce::String (n)) + " dB";
}

void SliderComponent::setPalette (const Palette& newPalette)
{
    // Shadows are restyled only in resized(), so it is called again to pick up the new colours.
    palette = newPalette;

    numberEditor.setBrandColour (palette.brand);

    resized();
    repaint();
}

void SliderComponent::resized()
{
    juce::Slider::resized();

    const auto yTop = (float) getPositionOfValue ((double) spec.maximum);
    const auto yBottom = (float) getPositionOfValue ((double) spec.minimum);
    trackLength = yBottom - yTop;

    // A zero or negative length leaves trackLength non-positive, which makes paint, the hit zones
    // and the editor all bail out.
    if (trackLength <= 0.0f)
        return;

    const auto L = trackLength;
    const auto u = L / unitsPerTrack;
    // With a width of 200 and L = 480, u is 1. The group then starts at x = 15, the track centre
    // is at 134 and the marks are at 88.
    const auto groupX = ((float) getWidth() - columnGroupWidth * u) * 0.5f;
    trackCentreX = groupX + trackOffset * u;
    markX = groupX + markOffset * u;

    thumbPath.clear();
    // The thumb is centred on the origin, so paint only has to translate it to (trackCentreX,
    // thumb y).
    thumbPath.addEllipse (-thumbRadius * u, -thumbRadius * u, 2.0f * thumbRadius * u, 2.0f * thumbRadius * u);

    gripPath.clear();
    gripPath.addRoundedRectangle (-gripHalfWidth * u, -gripHalfHeight * u, 2.0f * gripHalfWidth * u,
                                  2.0f * gripHalfHeight * u, 2.0f * u, 2.0f * u, true, true, true, true);

    // The radius and offset are truncated by the styling functions. At u = 0.5, for example, this
    // gives radius 2 and a 2-pixel drop.
    qvui::styleDropShadow (fillShadow, palette.base400, 4.0f * u, { 0.0f, 4.0f * u });

    // Right, up, left, down: a rim of shade all round the thumb.
    const juce::Point<float> thumbShadowOffsets[] = { { 2.0f * u, 0.0f }, { 0.0f, -2.0f * u },
                                                      { -2.0f * u, 0.0f }, { 0.0f, 2.0f * u } };
    // Each of the four inner shadows gets one of the four offsets, in matching order.
    for (size_t i = 0; i < thumbInnerShadows.size(); ++i)
        qvui::styleInnerShadow (thumbInnerShadows[i], palette.accentDark, 2.0f * u, thumbShadowOffsets[i]);

    qvui::styleInnerShadow (gripInnerShadow, palette.base300, u, { 0.0f, -u });

    // The font heights scale with L, just like the drawn sizes.
    majorMarkFont = fonts->getFont ("Rubik-Regular", "Rubik", majorMarkHeight * L);
    minorMarkFont = fonts->getFont ("Rubik-Regular", "Rubik", minorMarkHeight * L);
    readoutFont = fonts->getFont ("Rubik-Medium", "Rubik", readoutHeight * L);
}

void SliderComponent::paint (juce::Graphics& g)
{
    const auto L = trackLength;
    if (L <= 0.0f)
        return;

    const auto u = L / unitsPerTrack;
    const auto width = (float) getWidth();
    const auto yTop = (float) getPositionOfValue ((double) spec.maximum);
    const auto yBottom = (float) getPositionOfValue ((double) spec.minimum);
    const auto yV = getThumbY();
    const auto trackX = trackCentreX - trackHalfWidth * u;

    // The track runs trackOverhang beyond both ends of the value range, so the thumb never hangs
    // past it.
    g.setColour (palette.base300);
    g.fillRoundedRectangle (trackX, yTop - trackOverhang * u, 2.0f * trackHalfWidth * u,
                            (yBottom - yTop) + 2.0f * trackOverhang * u, 2.0f * u);

    // The fill runs from the thumb centre down to the bottom of the overhang. At the minimum value
    // it is still 8u tall.
    const auto fillHeight = yBottom + trackOverhang * u - yV;
    if (fillHeight > 0.0f)
    {
        juce::Path fill;
        fill.addRoundedRectangle (trackX, yV, 2.0f * trackHalfWidth * u, fillHeight, 2.0f * u);
        // The shadow is drawn before the fill, so it appears behind it.
        fillShadow.render (g, fill);
        g.setColour (palette.accent);
        g.fillPath (fill);
    }

    {
        // Saving the graphics state keeps the thumb translation from shifting the marks and text
        // drawn after it.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (trackCentreX, yV));
        g.setColour (palette.accent);
        g.fillPath (thumbPath);
        // The inner shadows are drawn over the thumb fill, and the grip is then drawn on top of
        // them.
        for (auto& shadow : thumbInnerShadows)
            shadow.render (g, thumbPath);
        g.setColour (palette.base0);
        g.fillPath (gripPath);
        gripInnerShadow.render (g, gripPath);
    }

    // The tick width has a floor of half a pixel, so ticks stay visible on short tracks.
    const auto tickWidth = juce::jmax (tickThickness * L, minimumTickThickness);
    for (const auto& mark : spec.marks)
    {
        const auto yM = (float) getPositionOfValue ((double) mark.value);
        const auto size = (mark.major ? majorMarkHeight : minorMarkHeight) * L;
        // The label box is 1.2 × the font height, centred on the mark, and right-aligned to end
        // labelGap before the tick.
        drawTextLine (g, mark.text, 0.0f, yM - 0.6f * size, markX - labelGap * u, 1.2f * size,
                      mark.major ? majorMarkFont : minorMarkFont,
                      mark.major ? palette.base600 : palette.base500,
                      juce::Justification::centredRight);
        g.setColour (palette.base600);
        g.drawLine (markX, yM, markX + tickLength * u, yM, tickWidth);
    }

    // The readout is hidden while the number editor is open over the same place.
    if (! numberEditor.isOpen())
    {
        const auto f = readoutHeight * L;
        const auto x = trackCentreX + readoutOffset * u;
        drawTextLine (g, readoutText (getValue()), x, yV - 0.5f * readoutBoxFactor * f, width - x,
                      readoutBoxFactor * f, readoutFont, palette.brand, juce::Justification::centredLeft);
    }

    drawTextLine (g, spec.name, trackCentreX - nameHalfWidth * u, yBottom + nameOffset * u,
                  2.0f * nameHalfWidth * u, nameHeight * u, majorMarkFont, palette.base600,
                  juce::Justification::centred);
}

void SliderComponent::valueChanged()
{
    repaint();
}

// The zone ends at the thumb's right edge plus slack. Presses further right, such as on the
// readout, never start a drag.
float SliderComponent::getDragZoneRight() const noexcept
{
    return trackCentreX + thumbRadius * trackLength / unitsPerTrack + dragZoneSlackPixels;
}

// The zone spans from just left of the readout to the component's right edge. It is centred on the
// thumb, with a half-height equal to half the readout box plus the margin.
juce::Rectangle<float> SliderComponent::getReadoutZone() const
{
    const auto u = trackLength / unitsPerTrack;
    const auto left = trackCentreX + (readoutOffset - readoutZoneMargin) * u;
    const auto halfHeight = 0.5f * readoutZoneHeight * trackLength + readoutZoneMargin * u;
    const auto yV = getThumbY();
    return juce::Rectangle<float>::leftTopRightBottom (left, yV - halfHeight, (float) getWidth(), yV + halfHeight);
}

void SliderComponent::mouseDown (const juce::MouseEvent& e)
{
    // The framework keeps its drag state from the previous press, so the drag and release of a
    // press that is not passed on must not reach it either.
    pressReachedSlider = false;

    // A press while the editor is open only commits the edit. It neither starts a drag nor resets
    // the value.
    if (numberEditor.isOpen())
    {
        commitValueEditor();
        return;
    }

    if (e.mods.isShiftDown())
    {
        setDefaultAsGesture();
        return;
    }

    // The trackLength check keeps a slider that has not been laid out from starting a drag.
    if (trackLength > 0.0f && e.position.x <= getDragZoneRight())
    {
        pressReachedSlider = true;
        juce::Slider::mouseDown (e);
    }
}

void SliderComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (pressReachedSlider)
        juce::Slider::mouseDrag (e);
}

void SliderComponent::mouseUp (const juce::MouseEvent& e)
{
    // The drag and release are forwarded only when the matching press was, and the flag is then
    // cleared for the next press.
    if (pressReachedSlider)
        juce::Slider::mouseUp (e);

    pressReachedSlider = false;
}

void SliderComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click on the readout opens the editor. Anywhere else, it resets the value to the
    // default.
    if (trackLength > 0.0f && getReadoutZone().contains (e.position))
        showValueEditor();
    else
        setDefaultAsGesture();
}

void SliderComponent::setDefaultAsGesture()
{
    // Only a drag opens a gesture on a slider, so attachments see this change as one of its own.
    const ScopedDragNotification gesture (*this);
    setValue ((double) spec.defaultValue, juce::sendNotificationSync);
}

void SliderComponent::showValueEditor()
{
    if (trackLength <= 0.0f)
        return;

    // At L = 480, the font height f is 30.36, so the editor sits 24 pixels right of the track
    // centre, is 80 wide and 47 tall, and is centred on the thumb.
    const auto L = trackLength;
    const auto f = readoutHeight * L;
    const auto yV = getThumbY();
    numberEditor.open (editorText (getValue()), readoutFont, palette.brand,
                      { juce::roundToInt (trackCentreX + editorOffset * L),
                        juce::roundToInt (yV - 0.5f * editorHeightFactor * f),
                        juce::roundToInt (editorWidth * L),
                        juce::roundToInt (editorHeightFactor * f) });
}

void SliderComponent::commitValueEditor()
{
    // Committing runs the callback given in the constructor, which clamps the value and sets it as
    // a gesture.
    numberEditor.commit();
}
