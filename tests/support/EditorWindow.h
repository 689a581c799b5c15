#pragma once

// Editors on a real desktop window (Xvfb), and mouse events delivered through the window's
// peer, so hit-testing and mouse listeners work as for a user's click. Include it after
// GoogleTest and before any JUCE header (see support/XDisplay.h).

#include <gtest/gtest.h>

#include "support/XDisplay.h"

#include "support/EditorTools.h"
#include "support/MessagePump.h"

#include <memory>

namespace nimbtest
{
// An editor of the given processor in a desktop window of its own, deleted (window first) at
// the end of the scope.
class ShownEditor
{
public:
    explicit ShownEditor (AudioProcessor& processor, CompactAudioProcessorEditor::Services services = offlineServices(),
                          juce::Point<int> topLeft = {})
        : editor (std::make_unique<CompactAudioProcessorEditor> (processor, std::move (services)))
    {
        editor->setTopLeftPosition (topLeft);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpUntil ([this] { return editor->isShowing(); }, 2000);
    }

    ~ShownEditor() { close(); }

    void close()
    {
        editor.reset();
        pumpFor (20);
    }

    CompactAudioProcessorEditor& operator*() const { return *editor; }
    CompactAudioProcessorEditor* operator->() const { return editor.get(); }
    CompactAudioProcessorEditor* get() const { return editor.get(); }

private:
    std::unique_ptr<CompactAudioProcessorEditor> editor;
};

// A press and release at a point of the window, delivered through its peer. Successive calls
// are a second apart on the mouse's clock, so no two of them make a double-click.
inline void clickThroughPeer (juce::Component& window, juce::Point<float> position)
{
    static juce::int64 eventTime = juce::Time::currentTimeMillis();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto press = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    eventTime += 1000;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, press,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime + 50);
}

// The centre of a child, in the coordinates of the window that holds it.
inline juce::Point<float> centreIn (juce::Component& window, juce::Component& child)
{
    return window.getLocalArea (&child, child.getLocalBounds()).getCentre().toFloat();
}
} // namespace nimbtest
