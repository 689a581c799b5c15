#pragma once

// The three stereo symbols beside the stereo slider, in design units: the editor holds one
// record, paints from it and the stereo symbol settings window edits it in place.
struct StereoSymbolSettings
{
    float sliderGap = 12.0f;   // moves the single ring left and the ring pair right, away from the slider
    float pairSpacing = 13.0f; // horizontal offset between the two rings of the pair
    float strokeWidth = 3.0f;  // line thickness of all three rings
};
