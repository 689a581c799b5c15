#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/components/EmbeddedFonts.h"
#include "editor/components/Palette.h"
#include "editor/components/ScaleMark.h"
#include "editor/components/Shadows.h"

#include <array>
#include <memory>
#include <vector>

struct MeterSpec
{
    int segmentCount = 0;
    float minimumDb = 0.0f;
    float maximumDb = 0.0f;
    int overSegments = 0;
    float overRangeDb = 0.0f;  // counts only while overSegments > 0
    std::vector<ScaleMark> marks;
};

// 25 dots of 1 dB from -24 to 0 dB, no over segments.
MeterSpec makeOutputMeterSpec();

struct MeterChannel
{
    float levelDb = -100.0f;
    float secondaryDb = -100.0f;  // at or below minimumDb: no marker
    float peakHoldDb = -100.0f;
};

struct SegmentCache
{
    std::vector<int> states;
    int readoutTenths = -1000;  // -1000: no readout value
};

// The segmented output meter. It computes nothing from audio: the editor writes `channel` and
// raises `maxLevelDb`, then repaints only when `updateSegments` reports a visible change.
class MeterComponent : public juce::Component
{
public:
    enum SegmentState
    {
        segmentOff = 0,
        segmentLit = 1,
        segmentSecondary = 2,
        segmentPeak = 3
    };

    MeterComponent (const Palette& editorPalette, const MeterSpec& meterSpec);
    ~MeterComponent() override;

    void setPalette (const Palette& newPalette);

    // True when a dot's state or the readout's tenth of a dB changed since the last call.
    bool updateSegments();
    void resetPeaks();
    int segmentState (int segment) const;
    void renderSegmentSprites();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // "-12.3", or "-inf" at -50 dB and below.
    static juce::String readoutText (float maxLevelDb);

    int getTotalSegments() const noexcept;
    float getTopDb() const noexcept;
    juce::Rectangle<float> getSegmentBounds (int segment, bool rightColumn) const noexcept;
    juce::Colour getSegmentColour (int state) const noexcept { return segmentColours[(size_t) state]; }
    const juce::Image& getSegmentSprite (int state) const noexcept { return segmentSprites[(size_t) state]; }
    float getSegmentSize() const noexcept { return segmentSize; }

    MeterChannel channel;
    float maxLevelDb = -100.0f;

private:
    int markerIndex (float db) const noexcept;
    void clearSegmentCache() noexcept;

    Palette palette;
    MeterSpec spec;
    std::array<juce::Colour, 4> segmentColours;
    qvui::InnerShadow litShadow, secondaryShadow, peakShadow;
    std::array<juce::Image, 4> segmentSprites;
    SegmentCache segmentCache;
    float segmentSize = 0.0f, segmentPitch = 0.0f, segmentsTop = 0.0f, columnX = 0.0f, captionY = 0.0f;
    juce::Font majorMarkFont, minorMarkFont, captionFont, readoutFont;
    std::shared_ptr<qvui::EmbeddedFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
