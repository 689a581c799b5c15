#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <optional>

#include "support/HeadlessDesktop.h"

// Suites that show windows are built with this set; the others never touch the X display, so a
// display server that comes and goes cannot affect them.
constexpr bool opensDisplay = NIMB_TEST_OPENS_DISPLAY;

// A message manager for the whole run: components, parameter attachments and async
// callbacks need one, and none of it needs a display.
int main (int argc, char** argv)
{
    std::optional<nimbtest::WindowManagerAtoms> windowManagerAtoms;

    if constexpr (opensDisplay)
        windowManagerAtoms.emplace();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
