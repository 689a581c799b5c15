#pragma once

#include "editor/components/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What the three settings windows share: a desktop window that only hides when closed, a panel
// filled with base0 whose look-and-feel follows the palette, the warning box for a failed import
// or export, and the file dialog with its completion handed to a function tests can call.
namespace qvui
{
/** A settings window: native title bar, close button only, not resizable, owning its content
    and taking its size, centred on the screen. Closing only hides it, so the owner can show the
    same window, with all its state, again. It is not made visible here. */
class SettingsWindow : public juce::DocumentWindow
{
public:
    SettingsWindow (const juce::String& title, std::unique_ptr<juce::Component> content);

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};

/** A settings window's content: fills itself with base0 of the palette in force and gives its
    children a look-and-feel of its own, recoloured from the palette by applyLookAndFeelColours. */
class SettingsPanel : public juce::Component
{
public:
    SettingsPanel();
    ~SettingsPanel() override;

    void paint (juce::Graphics& g) override;

protected:
    // Sets the look-and-feel's colour scheme from currentPalette and tells the panel and its
    // children that their look-and-feel changed.
    void applyLookAndFeelColours();

    juce::LookAndFeel_V4 lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};

/** Shows a failed import or export in the framework's asynchronous warning box. */
void showWarning (const juce::String& title, const juce::String& message);

/** Replaces `chooser` with a new dialog for importing (open mode) or exporting (save mode,
    warning before overwriting) a "*.json" file and launches it asynchronously. `onChosen`
    gets the chosen file, or an empty File when the user cancelled. */
void launchJsonFileChooser (std::unique_ptr<juce::FileChooser>& chooser, bool import,
                            const juce::String& title, const juce::File& initialFile,
                            std::function<void (const juce::File&)> onChosen);

/** Reads `file` and hands its text to `apply`. Returns the error text: `tooLargeText` for a
    file over maxJsonFileBytes, the reader's text for one that cannot be read, else whatever
    `apply` returns. */
juce::String importJsonFile (const juce::File& file, const juce::String& tooLargeText,
                             const std::function<juce::String (const juce::String&)>& apply);

/** Replaces `file` with `text`; returns `failedText` when that fails (the old file is kept). */
juce::String exportJsonFile (const juce::File& file, const juce::String& text, const juce::String& failedText);
} // namespace qvui
