#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qvui
{
/** The number editor a control opens in place of its readout: borderless and transparent, in
    the brand colour, with its text selected. Return and focus loss commit, Escape discards.
    The control keeps its own rules: what may be typed, where the editor sits and what a typed
    number sets (it receives the parsed text through onCommit). An editor that was opened and
    left untouched commits nothing, so a readout that rounds the value never snaps it. */
class NumberEditor : private juce::TextEditor::Listener
{
public:
    struct Input
    {
        int maxCharacters = 0;
        juce::String allowedCharacters;
        juce::Justification justification = juce::Justification::centred;
    };

    NumberEditor (juce::Component& owner, Input input, std::function<void (double typed)> onCommit);
    ~NumberEditor() override;

    /** Replaces any open editor (without committing it) by a new one showing `text`. */
    void open (const juce::String& text, const juce::Font& font, juce::Colour brand, juce::Rectangle<int> bounds);
    void commit();
    void discard();
    void setBrandColour (juce::Colour brand);

    juce::TextEditor* getEditor() const noexcept { return editor.get(); }
    bool isOpen() const noexcept { return editor != nullptr; }

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    juce::Component& owner;
    const Input input;
    const std::function<void (double)> onCommit;
    std::unique_ptr<juce::TextEditor> editor;
    juce::String initialText;
    bool edited = false;

    JUCE_DECLARE_NON_COPYABLE (NumberEditor)
};
} // namespace qvui
