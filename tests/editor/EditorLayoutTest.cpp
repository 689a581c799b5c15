/*
 * Checks where the editor places its controls and what it paints. One shared editor is resized for
 * each row of a table of window sizes and expected rectangles; rows cover the design size 1493 x
 * 1068, the default 800 x 572, and a 2000-wide window whose content is centred. Paint tests build
 * their own editor and check the scaled label font and update button position, the background
 * cache kept per size, the wordmark colours and the ring that follows the symbol settings, the
 * Stereo track fill, and that particles blended straight into the window image match the
 * framework's drawing byte for byte.
 */
#include "support/Controls.h"
#include "support/EditorTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using nimbtest::makeEditor;
using nimbtest::ScopedConfigHome;
using Access = EditorTestAccess;

namespace
{
// `bounds` reads one rectangle from the editor, in the editor's coordinates, to compare with
// `expected` at `windowSize`.
struct Placement
{
    juce::Point<int> windowSize;
    const char* control;
    std::function<juce::Rectangle<int> (CompactAudioProcessorEditor&)> bounds;
    juce::Rectangle<int> expected;
};

void PrintTo (const Placement& c, std::ostream* os)
{
    *os << c.control << " at " << c.windowSize.toString();
}


// The accessor is a non-type template parameter, so each table row names a control as
// boundsOf<&Access::knob>-style function pointer with no capture.
template <auto control>
juce::Rectangle<int> boundsOf (CompactAudioProcessorEditor& e)
{
    return control (e).getBounds();
}

// The content area is not one child's bounds, so it is read from the editor through the test
// access.
juce::Rectangle<int> contentOf (CompactAudioProcessorEditor& e)
{
    return Access::contentBounds (e);
}

// The design size, the default size (every rectangle rounded on its own, 416.5 to the even
// 416) and a window wider than the ratio, whose content is centred between base0 margins.
const Placement placements[] {
    { { 1493, 1068 }, "content", contentOf, { 0, 0, 1493, 1068 } },
    { { 1493, 1068 }, "sparkle", boundsOf<&Access::sparkle>, { 0, 0, 1493, 1068 } },
    { { 1493, 1068 }, "knob", boundsOf<&Access::amountKnob>, { 416, 180, 660, 660 } },
    { { 1493, 1068 }, "meter", boundsOf<&Access::outputMeter>, { 0, 256, 298, 594 } },
    { { 1493, 1068 }, "outputSlider", boundsOf<&Access::outputSlider>, { 1102, 268, 391, 571 } },
    { { 1493, 1068 }, "stereoLabel", boundsOf<&Access::stereoLabel>, { 551, 848, 391, 38 } },
    { { 1493, 1068 }, "stereoValue", boundsOf<&Access::stereoValueLabel>, { 832, 848, 110, 38 } },
    { { 1493, 1068 }, "stereoSlider", boundsOf<&Access::stereoSlider>, { 541, 894, 411, 38 } },
    { { 1493, 1068 }, "menuButton", boundsOf<&Access::menuButton>, { 1450, 22, 40, 40 } },
    { { 1493, 1068 }, "updateButton", boundsOf<&Access::updateButton>, { 1410, 18, 20, 31 } },
    { { 1493, 1068 }, "overlay", boundsOf<&Access::hostBypassOverlay>, { 0, 0, 1493, 1068 } },

    { { 800, 572 }, "content", contentOf, { 0, 0, 800, 572 } },
    { { 800, 572 }, "knob", boundsOf<&Access::amountKnob>, { 223, 96, 353, 353 } },
    { { 800, 572 }, "meter", boundsOf<&Access::outputMeter>, { 0, 137, 160, 318 } },
    { { 800, 572 }, "outputSlider", boundsOf<&Access::outputSlider>, { 590, 144, 209, 306 } },
    { { 800, 572 }, "stereoLabel", boundsOf<&Access::stereoLabel>, { 295, 454, 209, 20 } },
    { { 800, 572 }, "stereoValue", boundsOf<&Access::stereoValueLabel>, { 445, 454, 59, 20 } },
    { { 800, 572 }, "stereoSlider", boundsOf<&Access::stereoSlider>, { 290, 479, 220, 20 } },
    { { 800, 572 }, "menuButton", boundsOf<&Access::menuButton>, { 777, 12, 21, 21 } },
    { { 800, 572 }, "updateButton", boundsOf<&Access::updateButton>, { 755, 9, 11, 17 } },

    { { 2000, 1068 }, "content", contentOf, { 254, 0, 1493, 1068 } },
    { { 2000, 1068 }, "sparkle", boundsOf<&Access::sparkle>, { 254, 0, 1493, 1068 } },
    { { 2000, 1068 }, "knob", boundsOf<&Access::amountKnob>, { 670, 180, 660, 660 } },
    { { 2000, 1068 }, "meter", boundsOf<&Access::outputMeter>, { 254, 256, 298, 594 } },
    { { 2000, 1068 }, "outputSlider", boundsOf<&Access::outputSlider>, { 1356, 268, 391, 571 } },
    { { 2000, 1068 }, "stereoValue", boundsOf<&Access::stereoValueLabel>, { 1086, 848, 110, 38 } },
    { { 2000, 1068 }, "stereoSlider", boundsOf<&Access::stereoSlider>, { 795, 894, 411, 38 } },
    { { 2000, 1068 }, "menuButton", boundsOf<&Access::menuButton>, { 1704, 22, 40, 40 } },
    { { 2000, 1068 }, "updateButton", boundsOf<&Access::updateButton>, { 1664, 18, 20, 31 } },
    { { 2000, 1068 }, "overlay", boundsOf<&Access::hostBypassOverlay>, { 0, 0, 2000, 1068 } },
};

// One editor resized for every row: building one is the slow part.
class EditorLayout : public ::testing::TestWithParam<Placement>
{
protected:
    // Built once for the whole suite; the config home comes first so the editor is created with it
    // in place.
    static void SetUpTestSuite()
    {
        config = std::make_unique<ScopedConfigHome>();
        processor = std::make_unique<AudioProcessor>();
        sharedEditor = makeEditor (*processor);
    }

    // Torn down in reverse order of creation: the editor goes before the processor it was made
    // from.
    static void TearDownTestSuite()
    {
        sharedEditor.reset();
        processor.reset();
        config.reset();
    }

    // setSize calls resized only when the size changes. Example from the table: at 2000 x 1068 the
    // content keeps 1493 wide and sits (2000 - 1493) / 2 = 253.5, so 254, from the left, which
    // moves the knob from x 416 to 670.
    static CompactAudioProcessorEditor& editorAt (juce::Point<int> size)
    {
        sharedEditor->setSize (size.x, size.y);
        return *sharedEditor;
    }

    static inline std::unique_ptr<ScopedConfigHome> config;
    static inline std::unique_ptr<AudioProcessor> processor;
    static inline std::unique_ptr<CompactAudioProcessorEditor> sharedEditor;
};

// Calls paint directly, so only the editor's own background is drawn, not its children; the image
// starts transparent.
juce::Image paintEditorOnly (CompactAudioProcessorEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}
} // namespace

TEST_P (EditorLayout, PlacesEachControlOnTheScaledGrid)
{
    const auto& row = GetParam();
    auto& editor = editorAt (row.windowSize);
    EXPECT_EQ (row.bounds (editor), row.expected) << row.control << " at " << row.windowSize.toString();
}

INSTANTIATE_TEST_SUITE_P (Editor, EditorLayout, ::testing::ValuesIn (placements),
                          [] (const auto& testCase)
                          {
                              // For example "knobAt800"; rows of one control at different widths
                              // get distinct names.
                              return std::string (testCase.param.control) + "At" + std::to_string (testCase.param.windowSize.x);
                          });

TEST (EditorPaint, LabelsTakeTheScaledFontAndTheUpdateButtonGrowsWithItsText)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    auto editor = makeEditor (processor);
    // Default height over design height, about 0.5356, the scale of every design unit at the
    // default size.
    const auto s = 572.0f / 1068.0f;

    // 29 design units scale to about 15.5 at the default size.
    const auto expected = getSharedEmbeddedFonts()->getFont ("ProximaNova-Regular", "Proxima Nova", 29.0f * s);
    EXPECT_FLOAT_EQ (Access::stereoLabel (*editor).getFont().getHeight(), expected.getHeight());
    EXPECT_FLOAT_EQ (Access::stereoValueLabel (*editor).getFont().getHeight(), expected.getHeight());
    EXPECT_EQ (Access::stereoLabel (*editor).getText(), "Stereo");

    auto& button = Access::updateButton (*editor);
    button.setButtonText ("Update to version 1.0.2");
    // Lays the editor out again so the button's width takes up the longer text.
    editor->resized();
    const auto right = button.getRight();
    EXPECT_GT (button.getWidth(), 100);
    // Right edge 20 units left of the menu button whatever the text.
    EXPECT_NEAR ((float) right, (1450.0f - 20.0f) * s, 1.0f);
}

TEST (EditorPaint, BackgroundIsCachedPerSizeAndMarginsStayBase0)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    auto editor = makeEditor (processor);
    // 2000 wide gives margins of about 254 on each side of the content.
    editor->setSize (2000, 1068);
    // No cache exists before the first paint.
    ASSERT_TRUE (Access::backgroundCache (*editor).isNull());

    const auto first = paintEditorOnly (*editor);
    const auto cache = Access::backgroundCache (*editor);
    ASSERT_TRUE (cache.isValid());
    // The cache covers the content only, not the margins, and is opaque.
    EXPECT_EQ (cache.getBounds(), juce::Rectangle<int> (0, 0, 1493, 1068));
    EXPECT_FALSE (cache.hasAlphaChannel());

    paintEditorOnly (*editor);
    // juce::Image equality compares the shared pixel data, so this holds only if the second paint
    // kept the same image.
    EXPECT_TRUE (Access::backgroundCache (*editor) == cache) << "a second paint rebuilt the cache";

    const auto base0 = Palette().base0;
    // x 100 and x 1900 both fall in the margins, which must be exactly base0 with no tolerance.
    EXPECT_TRUE (nimbtest::pixelIs (first, 100, 500, base0, 0));
    EXPECT_TRUE (nimbtest::pixelIs (first, 1900, 500, base0, 0));
    // The base500 layer darkens the content's lower right corner.
    EXPECT_GT (nimbtest::colourDistance (first.getPixelAt (254 + 1480, 1060), base0), 20);

    editor->setSize (1493, 1068);
    // A new size drops the cache until the next paint rebuilds it.
    EXPECT_TRUE (Access::backgroundCache (*editor).isNull());
}

TEST (EditorPaint, WordmarkColoursAndRingsFollowTheSymbolSettings)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    auto editor = makeEditor (processor);
    // At the design size, pixel coordinates equal design units.
    editor->setSize (1493, 1068);

    const auto picture = paintEditorOnly (*editor);
    // base600 darkened by 0.9433963 with truncation: FFD49AAD for the default palette.
    EXPECT_GT (nimbtest::countPixelsNear (picture, { 500, 971, 500, 97 }, juce::Colour (0xFFD49AAD), 0), 20);
    // The top band must hold the brand colour, exactly, in more than 100 pixels.
    EXPECT_GT (nimbtest::countPixelsNear (picture, { 500, 24, 500, 87 }, Palette().brand, 0), 100);

    // The single ring's left stroke crosses (517, 913) by default; a wider gap moves it away.
    const auto ringContrast = [] (const juce::Image& image)
    { return nimbtest::colourDistance (image.getPixelAt (517, 913), image.getPixelAt (510, 913)); };
    EXPECT_GT (ringContrast (picture), 60);

    Access::stereoSymbols (*editor).sliderGap = 30.0f;
    // With a 30-unit gap the stroke no longer crosses the test point, so the two pixels nearly
    // match.
    EXPECT_LT (ringContrast (paintEditorOnly (*editor)), 6);
}

TEST (EditorPaint, StereoTrackFillStopsAtTheThumb)
{
    // The look and feel draws on a bare slider, with no editor or palette set up by the test.
    CompactAudioProcessorEditor::StereoLookAndFeel lookAndFeel;
    juce::Slider slider;
    const auto accent = currentPalette().accent;

    const auto draw = [&] (float thumb)
    {
        juce::Image image (juce::Image::ARGB, 220, 20, true);
        juce::Graphics g (image);
        // The track runs from x 10 for 200 pixels in a 220-pixel image; `thumb` is the thumb's
        // pixel position.
        lookAndFeel.drawLinearSlider (g, 10, 0, 200, 20, thumb, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        return image;
    };

    // A thumb at the track's start fills nothing; its circle (radius 4.4) is still drawn.
    const auto atStart = draw (10.0f);
    EXPECT_TRUE (nimbtest::pixelIs (atStart, 10, 10, accent));
    // The thumb circle, radius 4.4 around x 10, ends before x 20, so any accent from there on
    // would be fill.
    EXPECT_EQ (nimbtest::countPixelsNear (atStart, { 20, 0, 200, 20 }, accent), 0);
    EXPECT_TRUE (nimbtest::pixelIs (atStart, 100, 10, currentPalette().base300));

    const auto halfway = draw (110.0f);
    // With the thumb at 110, x 60 lies on the filled part and x 160 on the empty track.
    EXPECT_TRUE (nimbtest::pixelIs (halfway, 60, 10, accent));
    EXPECT_TRUE (nimbtest::pixelIs (halfway, 160, 10, currentPalette().base300));
}

// The particle field blends its frame straight into a software renderer's image, inside the
// editor's own origin and clip (the opaque controls cut out of it). Painted through the
// framework's drawing instead (a clip path keeps the direct blend out), the window must come
// out the same to the byte, whether the frame is painted for the first time or again.
TEST (EditorPaint, ParticlesBlendedStraightIntoTheWindowImageLookAsTheFrameworkDrawsThem)
{
    ScopedConfigHome config;
    AudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->setSize (1001, 716);   // odd, so the field's frame reaches past the window

    auto& field = Access::sparkle (*editor);
    ASSERT_TRUE (field.isVisible());
    // A high density so that many particles are live when the frames are compared.
    field.particleSettings.density = 200.0f;

    const auto paintWindow = [&editor] (bool throughFramework)
    {
        // An opaque RGB image, as a window's image would be, so every byte is a result of
        // painting.
        juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);

        if (throughFramework)
        {
            juce::Path whole;
            whole.addRectangle (image.getBounds().toFloat());
            g.reduceClipRegion (whole);
        }

        editor->paintEntireComponent (g, false);
        return image;
    };

    const auto bytesOf = [] (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        // Copies whole rows including any padding, lineStride bytes per row.
        return std::vector<juce::uint8> (data.data, data.data + data.lineStride * data.height);
    };

    // Forty frames of 1/30 s, so the field is populated before painting.
    for (int frame = 0; frame < 40; ++frame)
        field.advance (1.0f / 30.0f, -12.0f, 1.0f, 0.5f);

    ASSERT_GT (field.getNumLiveParticles(), 10);
    paintWindow (false);   // the controls' caches

    // One more frame, so the first compared paint shows a frame never painted before.
    field.advance (1.0f / 30.0f, -12.0f, 1.0f, 0.5f);
    const auto firstPaint = bytesOf (paintWindow (false));
    const auto throughFramework = bytesOf (paintWindow (true));
    // The same frame painted a second time, to compare a repaint as well.
    const auto repaint = bytesOf (paintWindow (false));

    EXPECT_TRUE (firstPaint == throughFramework);
    EXPECT_TRUE (repaint == throughFramework);
}
