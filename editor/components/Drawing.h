#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shape drawing shared by the controls.
namespace qvui
{
void fillCircle (juce::Graphics& g, float x, float y, float r, juce::Colour colour);

// A ring whose outer edge lies on r.
void strokeRing (juce::Graphics& g, float x, float y, float r, float thickness, juce::Colour colour);

// An arc clockwise from just left of the bottom (the knob's start angle); sweeps below 0.001
// rad (or NaN) draw nothing.
void strokeValueArc (juce::Graphics& g, float x, float y, float r, float sweep, float thickness, juce::Colour colour);
} // namespace qvui
