/*
 * Scales a fixed design grid to the largest size that fits the window, centres it, and draws the
 * editor's static art and custom widget looks. resized() clears the cached background, sets
 * contentBounds and places every child from its design rectangle. paint() depends on that order:
 * it skips everything while contentBounds is empty and rebuilds the gradient image only when the
 * cache is null. The update button, bypass veil, menu dots, corner resizer and stereo slider each
 * draw their own chrome from the same design height.
 */
#include "editor/CompactAudioProcessorEditor.h"

namespace
{
// Float copies of the class's design size, so the scale ratios below are float divisions.
constexpr float designWidthUnits = (float) CompactAudioProcessorEditor::designWidth;
constexpr float designHeightUnits = (float) CompactAudioProcessorEditor::designHeight;

// Design rectangles, in units of the 1493 x 1068 grid.
constexpr float knobDesign[] { 416.5f, 180.0f, 660.0f, 660.0f };
constexpr float meterDesign[] { 0.0f, 256.0f, 298.0f, 594.0f };
constexpr float outputSliderDesign[] { 1102.0f, 268.0f, 391.0f, 571.0f };
constexpr float stereoRowDesign[] { 551.0f, 848.0f, 391.0f, 38.0f };
constexpr float stereoSliderDesign[] { 541.0f, 894.0f, 411.0f, 38.0f };
constexpr float menuButtonDesign[] { 1450.0f, 22.0f, 40.0f, 40.0f };

constexpr float labelFontHeightUnits = 29.0f;
// The value label takes the rightmost 110 units of the stereo row; at s = 0.5 that is 55 px.
constexpr float stereoValueWidthUnits = 110.0f;

// The update button sits left of the menu button, its text padded by 10 units on each side.
constexpr float updateFontHeightUnits = 20.0f;
constexpr float updateGapUnits = 20.0f;
// This is the total padding. paintButton splits it in half, 10 units per side, so the text area
// matches the width measured in resized().
constexpr float updatePaddingUnits = 20.0f;
// The update button's top sits 3.5 units above the menu button's top.
constexpr float updateRaiseUnits = 3.5f;
constexpr float updateHeightUnits = 30.0f;
constexpr float updateCornerUnits = 4.0f;
constexpr float updateOutlineUnits = 1.25f;
constexpr juce::uint8 updateHoverFillAlpha = 31;
constexpr juce::uint8 updateFillAlpha = 191;

// Background layers: a gradient from A to B, both stops' alphas scaled by the factor.
struct GradientLayer
{
    // Pointers to Palette members resolve against the palette in use when the cache is built. A
    // palette change therefore shows after the next rebuild.
    juce::Colour Palette::*from;
    juce::uint8 fromAlpha;
    juce::Colour Palette::*to;
    juce::uint8 toAlpha;
    // Multiplies both stop alphas, capped at 255. For example, 255 × 0.1 = 25.5, which rounds to
    // 26.
    float factor;
    // Stop positions can lie outside 0–1 (for example 1.3334 or -0.1402), which places the
    // gradient's ends beyond the image.
    float ax, ay, bx, by; // fractions of the image's width and height
};

// Painted in order over a base0 fill; each layer covers the whole image.
constexpr GradientLayer backgroundLayers[] {
    { &Palette::base0, 255, &Palette::base400, 255, 0.1f, 0.9894f, 0.0517f, 0.0161f, 0.9866f },
    { &Palette::base0, 0, &Palette::base500, 255, 0.5f, 0.7126f, 0.7422f, 1.3334f, 1.4795f },
    { &Palette::brand, 26, &Palette::base0, 0, 0.5f, 0.3137f, -0.1402f, 0.4555f, 0.5235f },
};

// Wordmark and stereo symbols, in design units.
constexpr const char* productWord = "NIMB";
constexpr float productFontHeightUnits = 82.0f;
constexpr float productTopUnits = 24.0f;
constexpr float productHeightUnits = 87.0f;

constexpr const char* makerWord = "QUORVANT";
constexpr float makerFontHeightUnits = 32.11f;
constexpr float makerSpacingUnits = 16.27f;
constexpr float makerTopUnits = 971.0f;
constexpr float makerHeightUnits = 97.0f;
// Darkens base600 by scaling each RGB channel and truncating; a channel of 200 becomes 188. Alpha
// is kept.
constexpr float makerShade = 0.9433963f;

constexpr juce::uint8 ringAlpha = 128;
constexpr float ringSizeUnits = 22.0f;
constexpr float ringTopUnits = 902.0f;
// Each ring's left edge is offset by sliderGap from these anchors. The second ring of the pair
// sits a further pairSpacing right.
constexpr float singleRingRightUnits = 529.0f; // left edge of the single ring before the gap
constexpr float ringPairLeftUnits = 942.0f;

// Bypass veil: a light dim, then a grey wash.
constexpr juce::uint8 veilDimAlpha = 51;
constexpr juce::uint8 veilWashAlpha = 115;

// Width of a line of text, whitespace included.
float lineWidth (const juce::Font& font, const juce::String& text)
{
    // Returns zero for empty text without building glyphs.
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Whitespace is included, so a lone space measured by paint() still has width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Font fontOfExactHeight (const qvui::EmbeddedFonts& fonts, const char* key, const char* family, float height)
{
    // The registry scales heights to the font's span; these texts are sized by the plain em.
    auto font = fonts.getFont (key, family, height);
    // Overrides the height the registry chose, so the em is exactly the requested height.
    font.setHeight (height);
    return font;
}
} // namespace

//==============================================================================================
void CompactAudioProcessorEditor::resized()
{
    // The next paint rebuilds the background at the new size.
    backgroundCache = {};

    const auto w = getWidth();
    const auto h = getHeight();
    // The smaller ratio keeps the whole design visible. For a 2000 × 1068 window, s = min(1.34,
    // 1.0) = 1, the content is 1493 × 1068, x0 = 1000 − 746 = 254 and y0 = 0.
    const auto s = juce::jmin ((float) w / designWidthUnits, (float) h / designHeightUnits);

    const auto contentWidth = juce::roundToInt (designWidthUnits * s);
    const auto contentHeight = juce::roundToInt (designHeightUnits * s);
    const auto x0 = w / 2 - contentWidth / 2;
    const auto y0 = h / 2 - contentHeight / 2;
    contentBounds = { x0, y0, contentWidth, contentHeight };

    // Each edge and size is rounded separately, so a placed width can differ by a pixel from the
    // gap between rounded edges.
    const auto place = [&] (const float (&design)[4])
    {
        return juce::Rectangle<int> (juce::roundToInt ((float) x0 + design[0] * s),
                                     juce::roundToInt ((float) y0 + design[1] * s),
                                     juce::roundToInt (design[2] * s),
                                     juce::roundToInt (design[3] * s));
    };

    sparkle.setBounds (contentBounds);
    amountKnob.setBounds (place (knobDesign));
    outputMeter.setBounds (place (meterDesign));
    outputSlider.setBounds (place (outputSliderDesign));
    stereoRowBounds = place (stereoRowDesign);
    stereoSlider.setBounds (place (stereoSliderDesign));
    menuButton.setBounds (place (menuButtonDesign));

    // This font comes from the registry's own height scaling, unlike the update button's
    // exact-height font.
    const auto labelFont = fonts->getFont ("ProximaNova-Regular", "Proxima Nova", labelFontHeightUnits * s);
    stereoLabel.setFont (labelFont);
    stereoValueLabel.setFont (labelFont);

    stereoLabel.setBounds (stereoRowBounds);
    const auto valueWidth = juce::roundToInt (stereoValueWidthUnits * s);
    // The value label overlaps the right end of stereoLabel, which spans the whole row.
    stereoValueLabel.setBounds (stereoRowBounds.getRight() - valueWidth, stereoRowBounds.getY(),
                                juce::jmax (valueWidth, 0), stereoRowBounds.getHeight());

    const auto updateFont = fontOfExactHeight (*fonts, "Rubik-Medium", "Rubik", updateFontHeightUnits * s);
    const auto buttonWidth = lineWidth (updateFont, updateButton.getButtonText()) + updatePaddingUnits * s;
    // The button's right edge sits 20 units left of the menu button's left edge. Its width is the
    // measured text plus 20 units, so longer text grows it leftwards.
    const juce::Rectangle<float> updateArea ((float) x0 + menuButtonDesign[0] * s - updateGapUnits * s - buttonWidth,
                                             (float) y0 + menuButtonDesign[1] * s - updateRaiseUnits * s,
                                             buttonWidth,
                                             updateHeightUnits * s);
    // Rounds outward, so the integer bounds fully contain the float area.
    updateButton.setBounds (updateArea.getSmallestIntegerContainer());

    // Must follow the contentBounds update, because the menu's offsets and scale derive from the
    // content height.
    positionMenu();

    // The veil covers the whole editor, including the margins outside the content.
    hostBypassOverlay.setBounds (0, 0, w, h);

    // Sizes are stored only once sizeRestored is set; layouts before that leave the stored values
    // unchanged.
    if (sizeRestored)
        storeWindowSize();
}

void CompactAudioProcessorEditor::storeWindowSize()
{
    userSettings->setValue ("windowWidth", getWidth());
    userSettings->setValue ("windowHeight", getHeight());
    // The scale factor is always written as 1.0.
    userSettings->setValue ("windowScaleFactor", 1.0);
    userSettings->saveIfNeeded();
}

//==============================================================================================
void CompactAudioProcessorEditor::buildBackgroundCache()
{
    const auto width = contentBounds.getWidth();
    const auto height = contentBounds.getHeight();
    // The image has no alpha and is not cleared; the base0 fill below makes it fully defined.
    backgroundCache = juce::Image (juce::Image::RGB, width, height, false);

    juce::Graphics g (backgroundCache);
    g.fillAll (palette.base0);

    const auto W = (float) width;
    const auto H = (float) height;

    for (const auto& layer : backgroundLayers)
    {
        const auto scaled = [&] (juce::Colour colour, juce::uint8 alpha)
        {
            return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) alpha * layer.factor)));
        };

        // Each layer's colours are read from the current palette through its member pointers.
        g.setGradientFill (juce::ColourGradient (scaled (palette.*layer.from, layer.fromAlpha), layer.ax * W, layer.ay * H,
                                                 scaled (palette.*layer.to, layer.toAlpha), layer.bx * W, layer.by * H,
                                                 false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, W, H));
    }
}

void CompactAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Covers the margins around the content area.
    g.fillAll (palette.base0);

    // Before the first layout there is no content area, so only the plain fill shows.
    if (contentBounds.isEmpty())
        return;

    if (backgroundCache.isNull())
        buildBackgroundCache();

    const auto x0 = (float) contentBounds.getX();
    const auto y0 = (float) contentBounds.getY();
    // Equals resized()'s s up to rounding, since contentHeight was rounded from 1068 × s.
    const auto k = (float) contentBounds.getHeight() / designHeightUnits;

    g.drawImageAt (backgroundCache, contentBounds.getX(), contentBounds.getY());

    g.setColour (palette.brand);
    g.setFont (fonts->getFont ("Glory-ExtraBold", "Glory", productFontHeightUnits * k));
    // The box spans the content width, so the word is centred horizontally on the content.
    g.drawText (productWord, juce::Rectangle<float> (x0, y0 + productTopUnits * k, designWidthUnits * k, productHeightUnits * k),
                juce::Justification::centred, false);

    // The maker word is set letter by letter to spread it wider than the font's own spacing.
    const auto makerFont = fonts->getFont ("ProximaNova-Regular", "Proxima Nova", makerFontHeightUnits * k);
    const auto spacing = makerSpacingUnits * k;
    const juce::String maker (makerWord);

    float advances[16] {};
    // At most 16 letters are laid out; longer text is cut. Eight letters give seven gaps of
    // spacing.
    const auto count = juce::jmin (maker.length(), (int) std::size (advances));
    auto total = spacing * (float) (count - 1);
    for (int i = 0; i < count; ++i)
    {
        advances[i] = lineWidth (makerFont, juce::String::charToString (maker[i]));
        total += advances[i];
    }

    const auto shade = palette.base600;
    g.setColour (juce::Colour ((juce::uint8) (int) ((float) shade.getRed() * makerShade),
                               (juce::uint8) (int) ((float) shade.getGreen() * makerShade),
                               (juce::uint8) (int) ((float) shade.getBlue() * makerShade),
                               shade.getAlpha()));
    g.setFont (makerFont);

    // Starts half the spread width left of the content centre, so the spaced word is centred.
    auto x = (float) (contentBounds.getX() + contentBounds.getWidth() / 2) - total * 0.5f;
    for (int i = 0; i < count; ++i)
    {
        g.drawText (juce::String::charToString (maker[i]),
                    juce::Rectangle<float> (x, y0 + makerTopUnits * k, advances[i] + 1.0f, makerHeightUnits * k),
                    juce::Justification::centredLeft, false);
        x += advances[i] + spacing;
    }

    g.setColour (palette.accent.withAlpha (ringAlpha));
    const auto ringSize = ringSizeUnits * k;
    const auto ringTop = y0 + ringTopUnits * k;
    // Stroke width and ring offsets come from stereoSymbols in design units, so edits from its
    // settings window show on the next repaint.
    const auto stroke = stereoSymbols.strokeWidth * k;
    for (const auto leftUnits : { singleRingRightUnits - stereoSymbols.sliderGap,
                                  ringPairLeftUnits + stereoSymbols.sliderGap,
                                  ringPairLeftUnits + stereoSymbols.sliderGap + stereoSymbols.pairSpacing })
        g.drawEllipse (x0 + leftUnits * k, ringTop, ringSize, ringSize, stroke);
}

//==============================================================================================
void CompactAudioProcessorEditor::UpdateButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // Sized by the editor's height, not the content's, like the rest of the button's chrome.
    const auto parentHeight = getParentComponent() != nullptr ? (float) getParentComponent()->getHeight() : (float) getHeight();
    // This matches the content scale only when the content fills the editor's height.
    const auto k = parentHeight / designHeightUnits;
    const auto corner = updateCornerUnits * k;
    // The outline is never thinner than one pixel.
    const auto outline = juce::jmax (updateOutlineUnits * k, 1.0f);
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    const auto textColour = findColour (juce::TextButton::textColourOffId);
    g.setColour (shouldDrawButtonAsHighlighted ? textColour.withAlpha (updateHoverFillAlpha)
                                               : findColour (juce::TextButton::buttonColourId).withAlpha (updateFillAlpha));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, corner);

    g.setColour (textColour);
    // Inset by half the outline, so the stroke stays inside the button's bounds.
    g.drawRoundedRectangle (outline * 0.5f, outline * 0.5f, juce::jmax (width - outline, 0.0f),
                            juce::jmax (height - outline, 0.0f), corner, outline);

    const auto fonts = getSharedEmbeddedFonts();
    g.setFont (fontOfExactHeight (*fonts, "Rubik-Medium", "Rubik", updateFontHeightUnits * k));
    const auto padding = 0.5f * updatePaddingUnits * k;
    g.drawText (getButtonText(),
                juce::Rectangle<float> (padding, 0.0f, juce::jmax (width - 2.0f * padding, 0.0f), juce::jmax (height, 0.0f)),
                juce::Justification::centred, true);
}

CompactAudioProcessorEditor::HostBypassOverlay::HostBypassOverlay()
{
    // Neither the veil nor any child takes clicks.
    setInterceptsMouseClicks (false, false);
}

void CompactAudioProcessorEditor::HostBypassOverlay::paint (juce::Graphics& g)
{
    // Two stacked fills: black at 51/255, then grey at 115/255.
    g.fillAll (juce::Colours::black.withAlpha (veilDimAlpha));
    g.fillAll (juce::Colour (0xFF808080).withAlpha (veilWashAlpha));
}

// Draws nothing, so the menu button has no background.
void CompactAudioProcessorEditor::MenuButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&,
                                                                               const juce::Colour&, bool, bool)
{
}

void CompactAudioProcessorEditor::MenuButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Three dots down the middle; the first starts just above the button's top edge.
    constexpr float unitPerHeight = 0.025f;
    constexpr float dotDiameterUnits = 5.0f;
    constexpr float dotPitchUnits = 10.0f;
    // One unit is 1/40 of the button height. On a 40 px button the dots are 5 px wide, with tops
    // at -1, 9 and 19.
    constexpr float firstDotTopUnits = -1.0f;

    const auto u = unitPerHeight * (float) button.getHeight();
    // Centres the dots horizontally.
    const auto left = (float) button.getWidth() * 0.5f - 0.5f * dotDiameterUnits * u;

    g.setColour (currentPalette().accentDarker);
    for (int i = 0; i < 3; ++i)
        g.fillEllipse (left, (dotPitchUnits * (float) i + firstDotTopUnits) * u, dotDiameterUnits * u, dotDiameterUnits * u);
}

// Draws nothing, so the corner resizer is invisible.
void CompactAudioProcessorEditor::InvisibleCorner::drawCornerResizer (juce::Graphics&, int, int, bool, bool)
{
}

// Draws a base300 track across the full width and an accent fill from the left edge to sliderPos.
// The thumb is centred on sliderPos. On a 38 px slider the track is 4.18 px thick and the thumb
// radius is 8.36 px. The minimums keep very short sliders visible.
void CompactAudioProcessorEditor::StereoLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                       float sliderPos, float, float,
                                                                       juce::Slider::SliderStyle, juce::Slider&)
{
    constexpr float trackPerHeight = 0.11f;
    constexpr float minimumTrack = 2.0f;
    constexpr float thumbPerHeight = 0.22f;
    constexpr float minimumThumbRadius = 4.0f;

    const auto& inForce = currentPalette();
    const auto track = juce::jmax (trackPerHeight * (float) height, minimumTrack);
    const auto centreY = (float) y + (float) height * 0.5f;
    const auto left = (float) x;

    g.setColour (inForce.base300);
    g.fillRoundedRectangle (left, centreY - track * 0.5f, (float) width, track, track * 0.5f);

    g.setColour (inForce.accent);
    // Clamped at zero when sliderPos lies left of x.
    g.fillRoundedRectangle (left, centreY - track * 0.5f, juce::jmax (sliderPos - left, 0.0f), track, track * 0.5f);

    const auto radius = juce::jmax (thumbPerHeight * (float) height, minimumThumbRadius);
    g.fillEllipse (sliderPos - radius, centreY - radius, 2.0f * radius, 2.0f * radius);
}
