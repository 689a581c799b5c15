#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The pictures in docs/ are rendered by the NimbDocs tool, one registration per picture:
//
//     static const nimbdocs::Picture knobPicture { "knob.png", [] { ...; return image; } };
//
// Each source file in tools/docs/ registers its own pictures; `NimbDocs <docs folder>` renders
// every registered picture into that folder.
namespace nimbdocs
{
struct Picture
{
    Picture (const char* fileName, std::function<juce::Image()> render);
};

// A component's snapshot over the editor's base colour, as the pictures show controls.
juce::Image snapshotOnBackground (juce::Component& component);
} // namespace nimbdocs
