/*
 * Opens, commits and discards the in-place TextEditor that a control shows over its readout. open
 * builds and styles a fresh editor, adds it to the owner and gives it focus. Return and focus loss
 * route to commit, which passes the parsed text to onCommit only when the text was edited or
 * differs from what was shown. Escape routes to discard, which passes nothing. isOpen and
 * getEditor follow the unique_ptr that owns the editor.
 */
#include "editor/components/NumberEditor.h"

namespace
{
constexpr juce::uint8 highlightAlpha = 51;  // 0.2 of 255
} // namespace

namespace qvui
{
NumberEditor::NumberEditor (juce::Component& ownerToUse, Input inputToUse, std::function<void (double)> commitFunction)
    : owner (ownerToUse), input (std::move (inputToUse)), onCommit (std::move (commitFunction))
{
}

NumberEditor::~NumberEditor() = default;

void NumberEditor::open (const juce::String& text, const juce::Font& font, juce::Colour brand, juce::Rectangle<int> bounds)
{
    editor.reset();

    auto newEditor = std::make_unique<juce::TextEditor>();
    newEditor->setJustification (input.justification);
    newEditor->setInputRestrictions (input.maxCharacters, input.allowedCharacters);
    newEditor->setFont (font);
    newEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    newEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    newEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    newEditor->setBorder (juce::BorderSize<int> (0));
    editor = std::move (newEditor);
    // setBrandColour acts only on an existing editor, so it has to come after the move into
    // editor.
    setBrandColour (brand);

    // edited is cleared, and the listener is added only after the initial text is set without
    // notification, so showing that text never counts as an edit.
    edited = false;
    initialText = text;
    editor->setText (initialText, false);
    editor->selectAll();
    editor->setBounds (bounds);
    editor->addListener (this);

    owner.addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();
    owner.repaint();
}

void NumberEditor::commit()
{
    if (editor == nullptr)
        return;

    // Released before the value is set: the owner then paints its readout again, and a focus
    // loss caused by the destruction finds nothing left to commit.
    const auto text = editor->getText();
    editor.reset();

    // Typed text "42" reaches onCommit as 42.0; retyping the shown text still commits, because
    // edited is set.
    if (edited || text != initialText)
        onCommit (text.getDoubleValue());

    owner.repaint();
}

void NumberEditor::discard()
{
    editor.reset();
    owner.repaint();
}

void NumberEditor::setBrandColour (juce::Colour brand)
{
    if (editor == nullptr)
        return;

    editor->setColour (juce::TextEditor::textColourId, brand);
    editor->applyColourToAllText (brand, true);
    editor->setColour (juce::TextEditor::highlightColourId, brand.withAlpha (highlightAlpha));
    editor->setColour (juce::TextEditor::highlightedTextColourId, brand);
}

void NumberEditor::textEditorReturnKeyPressed (juce::TextEditor&) { commit(); }
void NumberEditor::textEditorEscapeKeyPressed (juce::TextEditor&) { discard(); }
void NumberEditor::textEditorFocusLost (juce::TextEditor&)        { commit(); }
void NumberEditor::textEditorTextChanged (juce::TextEditor&)      { edited = true; }
} // namespace qvui
