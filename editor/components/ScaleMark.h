#pragma once

#include <juce_core/juce_core.h>

// One labelled mark of a slider or meter scale, at a value in the scale's own unit.
struct ScaleMark
{
    float value = 0.0f;
    juce::String text;
    bool major = false;
};
