/*
 * Renders every registered picture to PNG in the folder given as the one argument. A failed
 * picture is reported and skipped, and the exit code then becomes 1.
 */
#include "PictureRegistry.h"

#include <iostream>

// Renders every registered picture into the folder named on the command line.
int main (int argc, char** argv)
{
    // Any argument count other than one exits with code 2.
    if (argc != 2)
    {
        std::cerr << "usage: NimbDocs <docs folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A relative path is resolved against the working directory, and an absolute path is used as
    // given.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;

    for (const auto& picture : nimbdocs::registeredPictures())
    {
        const auto image = picture.render();
        const auto file = folder.getChildFile (picture.fileName);
        juce::MemoryOutputStream png;

        // Short-circuiting stops at the first step that fails: an invalid image, PNG encoding or
        // writing the file.
        if (! image.isValid() || ! juce::PNGImageFormat().writeImageToStream (image, png)
            || ! file.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cerr << "failed: " << file.getFullPathName() << "\n";
            ++failures;
            continue;
        }

        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    }

    // Returns 0 only if every picture was written.
    return failures == 0 ? 0 : 1;
}
