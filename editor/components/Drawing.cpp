/*
 * Free drawing helpers that take a centre point and a radius rather than a rectangle, and set the
 * context's colour before drawing a filled circle, a ring or a value arc.
 */
#include "editor/components/Drawing.h"

namespace
{
constexpr float arcStartAngle = 3.4026964f;  // framework arc angle, clockwise from 12 o'clock
constexpr float minimumArcSweep = 0.001f;
} // namespace

namespace qvui
{
void fillCircle (juce::Graphics& g, float x, float y, float r, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
}

void strokeRing (juce::Graphics& g, float x, float y, float r, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    // The stroke is centred on this radius, so the ring lies wholly inside r: for r = 10 and
    // thickness 4 the path has radius 8 and the ring covers 6 to 10.
    const auto middle = r - 0.5f * thickness;
    juce::Path ring;
    ring.addEllipse (x - middle, y - middle, 2.0f * middle, 2.0f * middle);
    g.strokePath (ring, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void strokeValueArc (juce::Graphics& g, float x, float y, float r, float sweep, float thickness, juce::Colour colour)
{
    g.setColour (colour);

    // The colour is already set on the context when this returns, even though nothing is drawn.
    if (! (sweep >= minimumArcSweep))
        return;

    juce::Path arc;
    arc.addCentredArc (x, y, r, r, 0.0f, arcStartAngle, arcStartAngle + sweep, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace qvui
