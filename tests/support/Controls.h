#pragma once

// Shared by the knob, slider and meter tests: synthesised mouse events, the message pump for
// the text editors' asynchronous callbacks, pixel comparison and the docs pictures.

#include "editor/components/Palette.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"


namespace nimbtest
{
// Runs every message already posted (the text editor posts Return, Escape, focus loss and text
// changes to itself).
inline void dispatchPendingMessages()
{
   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
   #else
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
   #endif
}

inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                    juce::Point<float> downPosition, juce::ModifierKeys mods = {},
                                    int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, downPosition, now, clicks, dragged);
}

// A press, an optional drag to `to`, and the release, as the framework delivers them.
inline void click (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    target.mouseDown (mouseEvent (target, at, at, mods));
    target.mouseUp (mouseEvent (target, at, at, mods));
}

inline void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
{
    target.mouseDown (mouseEvent (target, from, from, mods));
    const auto middle = from + (to - from) * 0.5f;
    target.mouseDrag (mouseEvent (target, middle, from, mods, 1, true));
    target.mouseDrag (mouseEvent (target, to, from, mods, 1, true));
    target.mouseUp (mouseEvent (target, to, from, mods, 1, true));
}

// In the framework's order: the second release comes before the double-click, so whatever the
// second press opened (a slider's drag gesture) is closed by the time the double-click acts.
inline void doubleClick (juce::Component& target, juce::Point<float> at)
{
    click (target, at);
    target.mouseDown (mouseEvent (target, at, at, {}, 2));
    target.mouseUp (mouseEvent (target, at, at, {}, 2));
    target.mouseDoubleClick (mouseEvent (target, at, at, {}, 2));
}

inline void type (juce::TextEditor& editor, const juce::String& text)
{
    for (auto c : text)
        editor.keyPressed (juce::KeyPress ((int) c, {}, c));
}

inline void pressKey (juce::TextEditor& editor, int keyCode)
{
    editor.keyPressed (juce::KeyPress (keyCode));
    dispatchPendingMessages();
}

inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
         + std::abs (a.getBlue() - b.getBlue()) + std::abs (a.getAlpha() - b.getAlpha());
}

// True when the pixel is within a small tolerance of the colour (a blur tail or edge blend).
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 6)
{
    const auto actual = image.getPixelAt (x, y);
    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;
    return count;
}
} // namespace nimbtest
