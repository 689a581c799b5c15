#pragma once

#include <juce_graphics/juce_graphics.h>

// The fourteen colours every part of the editor draws with, in their fixed slot order.
// The slot names double as the keys of the palette file format.
struct Palette
{
    juce::Colour base0        { 0xFFFFFCFD };
    juce::Colour base100      { 0xFFFFFAFB };
    juce::Colour base200      { 0xFFFFF4F7 };
    juce::Colour base300      { 0xFFFFE3EB };
    juce::Colour base400      { 0xFFFFD6E3 };
    juce::Colour base500      { 0xFFFFACC9 };
    juce::Colour base600      { 0xFFE1A4B8 };
    juce::Colour brand        { 0xFFFF69AC };
    juce::Colour brandDark    { 0xFFC0447F };
    juce::Colour brandDarker  { 0xFF973262 };
    juce::Colour accent       { 0xFFFB6F6F };
    juce::Colour accentDark   { 0xFFE05A59 };
    juce::Colour accentDarker { 0xFFBB4645 };
    juce::Colour error        { 0xFFFF7B72 };
};

// The process-wide palette in force; starts at the defaults above. Read and written on the
// message thread only; the first call may come from any thread.
Palette& currentPalette();
