#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/HeadlessDesktop.h"

// A message manager for the whole run: components, parameter attachments and async
// callbacks need one, and none of it needs a display.
int main (int argc, char** argv)
{
    const nimbtest::WindowManagerAtoms windowManagerAtoms;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
