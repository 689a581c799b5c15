#pragma once

#include "Pictures.h"

#include <vector>

namespace nimbdocs
{
struct RegisteredPicture
{
    juce::String fileName;
    std::function<juce::Image()> render;
};

// Every picture registered so far, in the order the registrations ran.
std::vector<RegisteredPicture>& registeredPictures();
} // namespace nimbdocs
