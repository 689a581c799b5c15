/*
 * Provides the shared settings-window pieces. A DocumentWindow owns its panel and only hides when
 * closed. A panel base paints itself from currentPalette and recolours from it. Free helpers let a
 * panel run an asynchronous JSON file dialog, read or replace the file and report errors. The
 * dialog's completion gets only a File, so each panel decides what import or export means for its
 * own settings.
 */
#include "editor/settings/SettingsWindow.h"

#include "editor/settings/JsonFiles.h"

namespace qvui
{
SettingsWindow::SettingsWindow (const juce::String& title, std::unique_ptr<juce::Component> content)
    : juce::DocumentWindow (title, currentPalette().base0, juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    // Passing true sizes the window to the content, so this must come before centreWithSize, which
    // reuses that size.
    setContentOwned (content.release(), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
}

void SettingsWindow::closeButtonPressed()
{
    setVisible (false);
}

SettingsPanel::SettingsPanel()
{
    setLookAndFeel (&lookAndFeel);
}

SettingsPanel::~SettingsPanel()
{
    setLookAndFeel (nullptr);
}

void SettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette().base0);
}

void SettingsPanel::applyLookAndFeelColours()
{
    const auto& p = currentPalette();
    // The LookAndFeel_V4 scheme order is window background, widget background, menu background,
    // outline, default text, default fill, highlighted text, highlighted fill and menu text.
    lookAndFeel.setColourScheme ({ p.base0, p.base100, p.base100, p.base400, p.brandDarker,
                                   p.brand, p.base0, p.brand, p.brandDarker });
    // Tells this panel and its children that the look-and-feel changed, so they repaint with the
    // new scheme.
    sendLookAndFeelChange();
}

void showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}

void launchJsonFileChooser (std::unique_ptr<juce::FileChooser>& chooser, bool import,
                            const juce::String& title, const juce::File& initialFile,
                            std::function<void (const juce::File&)> onChosen)
{
    // Replaces any earlier dialog; the caller holds the chooser so it outlives this call while the
    // asynchronous dialog is open.
    chooser = std::make_unique<juce::FileChooser> (title, initialFile, "*.json", true);

    const auto flags = import ? juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              : juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting;

    chooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
    {
        onChosen (finished.getResult());
    });
}

juce::String importJsonFile (const juce::File& file, const juce::String& tooLargeText,
                             const std::function<juce::String (const juce::String&)>& apply)
{
    const auto read = readJsonFile (file);

    switch (read.status)
    {
        // Only a file that was read successfully reaches apply, so its result is the error text or
        // an empty string on success.
        case JsonFileRead::Status::ok:         return apply (read.text);
        case JsonFileRead::Status::tooLarge:   return tooLargeText;
        case JsonFileRead::Status::unreadable: break;
    }

    return read.error;
}

juce::String exportJsonFile (const juce::File& file, const juce::String& text, const juce::String& failedText)
{
    // An empty string means the file was written.
    return replaceFileWithText (file, text) ? juce::String() : failedText;
}
} // namespace qvui
