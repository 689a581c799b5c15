#pragma once

// The asynchronous warning boxes a test opened: found by title, and dismissed before the test
// ends (a box still open when the framework shuts down crashes it).

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/Controls.h"

#include <vector>

namespace nimbtest
{
inline std::vector<juce::Component::SafePointer<juce::AlertWindow>> openAlertWindows()
{
    dispatchPendingMessages();
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> boxes;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            boxes.emplace_back (box);

    return boxes;
}

inline int countAlertWindows (const juce::String& title)
{
    int count = 0;

    for (auto& box : openAlertWindows())
        if (box != nullptr && box->getName() == title)
            ++count;

    return count;
}

// Collected first: dismissing a box reorders the desktop's list.
inline void dismissAlertWindows()
{
    for (auto& box : openAlertWindows())
        if (box != nullptr)
            box->exitModalState (0);

    dispatchPendingMessages();
}
} // namespace nimbtest
