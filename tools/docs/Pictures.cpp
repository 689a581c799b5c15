/*
 * Holds the list of registered pictures, which Picture constructors fill during static
 * initialisation.
 */
#include "Pictures.h"

#include "editor/components/Palette.h"

#include "PictureRegistry.h"

namespace nimbdocs
{
std::vector<RegisteredPicture>& registeredPictures()
{
    // A function-local static is built on first use, so registrations from other files find it
    // ready.
    static std::vector<RegisteredPicture> pictures;
    return pictures;
}

Picture::Picture (const char* fileName, std::function<juce::Image()> render)
{
    registeredPictures().push_back ({ fileName, std::move (render) });
}

juce::Image snapshotOnBackground (juce::Component& component)
{
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds());
    // The image starts cleared, then gets base0, then the snapshot on top.
    juce::Image picture (juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true);
    juce::Graphics g (picture);
    g.fillAll (Palette().base0);
    g.drawImageAt (snapshot, 0, 0);
    return picture;
}
} // namespace nimbdocs
