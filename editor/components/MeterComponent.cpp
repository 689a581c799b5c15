/*
 * Lays out and paints a segmented level meter from a MeterSpec and the channel values the editor
 * writes into it. resized derives every size from one segment size S, rebuilds the dot shadows,
 * fonts and the four per-state dot sprites, and clears the segment cache. paint then stamps one
 * sprite per segment in two columns beside the scale marks. segmentState decides each dot from the
 * channel values and markerIndex places the single-dot markers. updateSegments compares the states
 * and the readout with the cache, so the caller can skip repaints that would change nothing, and a
 * click resets the readout's maximum.
 */
#include "editor/components/MeterComponent.h"

#include <cmath>

namespace
{
constexpr float noLevelDb = -100.0f;
// Maxima at or below -50 dB show as -inf and all cache as noReadoutTenths, so movement below the
// floor never counts as a change.
constexpr float readoutFloorDb = -50.0f;
// -1000 tenths is -100 dB, below the floor, so it cannot equal any real readout, which is always
// above -500 tenths.
constexpr int noReadoutTenths = -1000;

// Geometry in segment sizes S.
constexpr float segmentGap = 0.25f;
constexpr float extraHeight = 8.55f;          // scale readout above, caption below
// Caps S by the width, so S is the smaller of the height-based and the width-based size.
constexpr float maximumWidthFraction = 0.151351348f;
constexpr float topMargin = 3.8f;
constexpr float captionGap = 2.125f;
constexpr float columnInset = 13.4375f;       // columnX from the right edge
constexpr float leftColumn = 6.5f;
constexpr float rightColumn = 7.75f;
constexpr float labelRight = 4.125f;
constexpr float tickStart = 4.625f;
constexpr float tickEnd = 6.0f;
constexpr float tickThickness = 0.0625f;
constexpr float minimumTickThickness = 0.5f;
constexpr float captionLeft = 5.625f;
constexpr float captionWidth = 4.0f;
constexpr float captionHeight = 2.625f;
constexpr float readoutAbove = 4.0f;
constexpr float readoutWidth = 6.0f;
constexpr float readoutHeight = 2.6f;
constexpr float majorFontHeight = 2.23f;
constexpr float minorFontHeight = 1.84f;
constexpr float readoutFontHeight = 2.2f;
constexpr float labelBoxFactor = 1.2f;

// Four inner shadows of one colour and blur, offset by the same distance to the right, up, left
// and down.
qvui::InnerShadow makeDotShadow (juce::Colour colour, int radius, int offset)
{
    return { { colour, radius, { offset, 0 }, 0 },
             { colour, radius, { 0, -offset }, 0 },
             { colour, radius, { -offset, 0 }, 0 },
             { colour, radius, { 0, offset }, 0 } };
}
} // namespace

// Range 24 dB over 24 steps gives 1 dB per dot, so segment s, counted from the top, has the
// threshold -s dB.
MeterSpec makeOutputMeterSpec()
{
    MeterSpec spec;
    spec.segmentCount = 25;
    spec.minimumDb = -24.0f;
    spec.maximumDb = 0.0f;
    spec.overSegments = 0;
    spec.overRangeDb = 6.0f;
    spec.marks = { { 0.0f, "0", true },
                   { -6.0f, "-6", false },
                   { -12.0f, "-12", true },
                   { -18.0f, "-18", false },
                   { -24.0f, "-24", true } };
    return spec;
}

// segmentColours is indexed by SegmentState (off, lit, secondary, peak); it is built from palette,
// which is declared and so initialised before it.
MeterComponent::MeterComponent (const Palette& editorPalette, const MeterSpec& meterSpec)
    : palette (editorPalette),
      spec (meterSpec),
      segmentColours { palette.base300, palette.accent, palette.accentDark, palette.brand },
      fonts (getSharedEmbeddedFonts())
{
}

MeterComponent::~MeterComponent() = default;

// resized rebuilds the shadows and sprites in the new colours and clears the cache, so the next
// updateSegments reports a change.
void MeterComponent::setPalette (const Palette& newPalette)
{
    palette = newPalette;
    segmentColours = { palette.base300, palette.accent, palette.accentDark, palette.brand };
    resized();
    repaint();
}

int MeterComponent::getTotalSegments() const noexcept
{
    return spec.segmentCount + spec.overSegments;
}

float MeterComponent::getTopDb() const noexcept
{
    // Over segments extend the scale above maximumDb by overRangeDb; without them overRangeDb is
    // ignored.
    return spec.overSegments > 0 ? spec.maximumDb + spec.overRangeDb : spec.maximumDb;
}

int MeterComponent::markerIndex (float db) const noexcept
{
    const auto n = getTotalSegments();
    const auto topDb = getTopDb();
    const auto range = topDb - spec.minimumDb;

    if (! (range > 0.0f))
        return 0;

    // Segment 0 is topDb and segment n-1 is minimumDb: on the output meter -6 dB gives (0 + 6) /
    // 24 * 24 = 6. Values outside the range clamp to the end segments, and a zero, negative or NaN
    // range puts every marker at 0.
    return juce::jlimit (0, juce::jmax (0, n - 1), juce::roundToInt ((topDb - db) / range * (float) (n - 1)));
}

int MeterComponent::segmentState (int segment) const
{
    const auto n = getTotalSegments();
    const auto topDb = getTopDb();
    // Thresholds run linearly from topDb at segment 0 to minimumDb at segment n-1; a lone segment
    // uses maximumDb.
    const auto threshold = n > 1 ? topDb - (topDb - spec.minimumDb) * (float) segment / (float) (n - 1)
                                 : spec.maximumDb;

    // Over segments take the peak colour once the level reaches them and never carry markers.
    if (threshold > spec.maximumDb)
        return channel.levelDb >= threshold ? segmentPeak : segmentOff;

    // The peak-hold marker wins over the secondary marker, which wins over a lit dot; a value at
    // or below minimumDb shows no marker.
    if (channel.peakHoldDb > spec.minimumDb && segment == markerIndex (channel.peakHoldDb))
        return segmentPeak;

    if (channel.secondaryDb > spec.minimumDb && segment == markerIndex (channel.secondaryDb))
        return segmentSecondary;

    return channel.levelDb >= threshold ? segmentLit : segmentOff;
}

bool MeterComponent::updateSegments()
{
    const auto n = (size_t) juce::jmax (0, getTotalSegments());
    auto changed = false;

    // A size change, including the one after clearSegmentCache empties the vector, counts as a
    // change; new entries start off and are set in the loop below.
    if (segmentCache.states.size() != n)
    {
        segmentCache.states.resize (n, segmentOff);
        changed = true;
    }

    for (size_t s = 0; s < n; ++s)
    {
        const auto state = segmentState ((int) s);
        if (segmentCache.states[s] != state)
        {
            segmentCache.states[s] = state;
            changed = true;
        }
    }

    // Compared in tenths, the unit the readout shows: -12.34 dB gives -123 and -12.36 dB gives
    // -124.
    const auto tenths = maxLevelDb > readoutFloorDb ? juce::roundToInt (maxLevelDb * 10.0f) : noReadoutTenths;
    if (tenths != segmentCache.readoutTenths)
    {
        segmentCache.readoutTenths = tenths;
        changed = true;
    }

    return changed;
}

void MeterComponent::clearSegmentCache() noexcept
{
    // With at least one segment, the emptied vector no longer matches the segment count, so the
    // next updateSegments reports a change.
    segmentCache.states.clear();
    segmentCache.readoutTenths = noReadoutTenths;
}

void MeterComponent::resetPeaks()
{
    // Only the readout maximum is reset; the channel values stay as the editor last wrote them.
    maxLevelDb = noLevelDb;
    clearSegmentCache();
    repaint();
}

void MeterComponent::mouseDown (const juce::MouseEvent&)
{
    resetPeaks();
}

juce::String MeterComponent::readoutText (float maxLevel)
{
    // One decimal place: -3.04 shows as "-3.0", and exactly -50 already shows as "-inf".
    return maxLevel > readoutFloorDb ? juce::String ((double) maxLevel, 1) : juce::String ("-inf");
}

void MeterComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto n = getTotalSegments();
    // d is the meter's height in units of S: for 25 segments, 25 + 0.25 * 24 + 8.55 = 39.55.
    const auto d = (float) n + segmentGap * (float) (n - 1) + extraHeight;

    const auto S = juce::jmin (h / d, maximumWidthFraction * w);
    segmentSize = S;
    segmentPitch = (1.0f + segmentGap) * S;
    // Centres the whole d * S block vertically, then skips topMargin sizes, which leaves room for
    // the readout.
    segmentsTop = (h - S * d) * 0.5f + topMargin * S;
    // The caption sits captionGap sizes below the bottom of the last dot.
    captionY = segmentsTop + ((float) n + captionGap) * S + segmentGap * S * (float) (n - 1);
    columnX = w - columnInset * S;

    // Shadow blur and offset scale with S but stay at least one pixel: S = 16 gives a radius of 4
    // and an offset of 2.
    const auto radius = juce::jmax (1, juce::roundToInt (S / 4.0f));
    const auto offset = juce::jmax (1, juce::roundToInt (S / 8.0f));
    litShadow = makeDotShadow (palette.accentDark, radius, offset);
    secondaryShadow = makeDotShadow (palette.accentDarker, radius, offset);
    peakShadow = makeDotShadow (palette.brandDark, radius, offset);

    majorMarkFont = fonts->getFont ("Rubik-Regular", "Rubik", majorFontHeight * S);
    minorMarkFont = fonts->getFont ("Rubik-Regular", "Rubik", minorFontHeight * S);
    captionFont = majorMarkFont;
    readoutFont = fonts->getFont ("Rubik-Regular", "Rubik", readoutFontHeight * S);

    // Every dot's pixels changed, so the sprites are redrawn and the cache is cleared.
    renderSegmentSprites();
    clearSegmentCache();
}

void MeterComponent::renderSegmentSprites()
{
    const auto S = segmentSize;

    // A zero, negative or NaN size leaves every sprite invalid, and paint skips invalid sprites.
    if (! (S > 0.0f))
    {
        for (auto& sprite : segmentSprites)
            sprite = {};
        return;
    }

    // The image is rounded up to whole pixels while the dot keeps diameter S; paint stretches the
    // whole image into S-by-S bounds.
    const auto pixels = juce::jmax (1, (int) std::ceil (S));
    // Indexed like segmentColours; the off dot gets no shadow.
    qvui::InnerShadow* const shadows[] = { nullptr, &litShadow, &secondaryShadow, &peakShadow };

    for (size_t i = 0; i < segmentSprites.size(); ++i)
    {
        juce::Image sprite (juce::Image::ARGB, pixels, pixels, true);
        {
            // The Graphics is scoped so that it is destroyed before the image is stored.
            juce::Graphics g (sprite);
            juce::Path dot;
            dot.addEllipse (0.0f, 0.0f, S, S);
            g.setColour (segmentColours[i]);
            g.fillPath (dot);

            if (shadows[i] != nullptr)
                shadows[i]->render (g, dot);
        }
        segmentSprites[i] = sprite;
    }
}

juce::Rectangle<float> MeterComponent::getSegmentBounds (int segment, bool right) const noexcept
{
    // Both columns share a row position; only the offset from columnX differs.
    return { columnX + (right ? rightColumn : leftColumn) * segmentSize,
             segmentsTop + (float) segment * segmentPitch,
             segmentSize, segmentSize };
}

void MeterComponent::paint (juce::Graphics& g)
{
    const auto S = segmentSize;
    const auto n = getTotalSegments();
    const auto topDb = getTopDb();
    const auto range = topDb - spec.minimumDb;

    // Ticks stay at least half a pixel thick at small sizes.
    const auto tickWidth = juce::jmax (tickThickness * S, minimumTickThickness);
    for (const auto& mark : spec.marks)
    {
        // ym is the centre of the dot whose threshold equals the mark: -6 dB on the output meter
        // lands at segmentsTop + 0.5 S + 6 pitches, the centre of segment 6.
        const auto ym = range > 0.0f
                          ? segmentsTop + 0.5f * S + (float) (n - 1) * segmentPitch * (topDb - mark.value) / range
                          : segmentsTop;
        const auto boxHeight = labelBoxFactor * (mark.major ? majorFontHeight : minorFontHeight) * S;
        // The label is right-aligned in a box that ends labelRight sizes past columnX and is
        // centred vertically on the tick.
        drawTextLine (g, mark.text, 0.0f, ym - 0.5f * boxHeight, columnX + labelRight * S, boxHeight,
                      mark.major ? majorMarkFont : minorMarkFont,
                      mark.major ? palette.base600 : palette.base500,
                      juce::Justification::centredRight);
        g.setColour (palette.base600);
        g.drawLine (columnX + tickStart * S, ym, columnX + tickEnd * S, ym, tickWidth);
    }

    for (int s = 0; s < n; ++s)
    {
        // Both columns show the same state, taken from the one channel.
        const auto& sprite = segmentSprites[(size_t) segmentState (s)];
        if (! sprite.isValid())
            continue;

        g.drawImage (sprite, getSegmentBounds (s, false), juce::RectanglePlacement::stretchToFit);
        g.drawImage (sprite, getSegmentBounds (s, true), juce::RectanglePlacement::stretchToFit);
    }

    drawTextLine (g, "Out", columnX + captionLeft * S, captionY, captionWidth * S, captionHeight * S,
                  captionFont, palette.base600, juce::Justification::centred);

    // The readout takes the accent colour once the held maximum goes above 0 dB.
    drawTextLine (g, readoutText (maxLevelDb), columnX + labelRight * S, segmentsTop - readoutAbove * S,
                  readoutWidth * S, readoutHeight * S, readoutFont,
                  maxLevelDb > 0.0f ? palette.accent : palette.base600, juce::Justification::centred);
}
