#include "editor/CompactAudioProcessorEditor.h"

#include "editor/OpenGLSupport.h"

namespace
{
// A context that has not come up after this long on screen never will (JUCE's
// render thread gives up silently when the driver refuses a context); the window would stay
// blank, so the editor goes back to drawing in software.
constexpr double contextWaitLimitMs = 2000.0;
} // namespace

void CompactAudioProcessorEditor::attachOpenGL()
{
    // The render thread makes a safe pointer to the editor when it rejects a software renderer.
    // Making one here first creates the editor's shared weak-reference record on this thread,
    // so the render thread only takes a reference to it.
    const juce::Component::SafePointer<CompactAudioProcessorEditor> weakReferenceMadeHere (this);

    openGLContext.setRenderer (this);
    openGLContext.setContinuousRepainting (false);

    // Where the display cannot give a context at all, JUCE 7's render thread would dereference
    // a missing frame-buffer configuration; such an editor simply draws in software.
    if (nimbgl::displayOffersOpenGL())
        openGLContext.attachTo (*this);
}

void CompactAudioProcessorEditor::watchOpenGLStart (double nowMs)
{
    if (! openGLContext.isAttached() || openGLContextCreated.load())
        return;

    if (openGLWaitStartMs <= 0.0)
    {
        openGLWaitStartMs = nowMs;
        return;
    }

    if (nowMs - openGLWaitStartMs >= contextWaitLimitMs)
        disableOpenGL (this);
}

void CompactAudioProcessorEditor::newOpenGLContextCreated()
{
    openGLContextCreated = true;

    const auto description = glString (juce::gl::GL_VENDOR) + " " + glString (juce::gl::GL_RENDERER);
    juce::Logger::writeToLog ("Nimb OpenGL renderer: " + description);

    if (! describesSoftwareRenderer (description.toLowerCase()))
        return;

    // Once per editor: a second context created while the first request waits posts nothing.
    if (openGLRejected.exchange (true))
        return;

    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<CompactAudioProcessorEditor> (this)]
                                     {
                                         disableOpenGL (editor);
                                     });
}

void CompactAudioProcessorEditor::renderOpenGL()
{
    // The particle field is message-thread state: touch it only while this thread holds the
    // message-manager lock (which the context takes to paint the components).
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr
        && (messageManager->isThisTheMessageThread() || messageManager->currentThreadHasLockedMessageManager()))
    {
        sparkle.renderWithOpenGL();
    }
}

void CompactAudioProcessorEditor::openGLContextClosing()
{
    sparkle.releaseGlFrame();
}

juce::String CompactAudioProcessorEditor::glString (GLenum name)
{
    if (const auto* text = juce::gl::glGetString (name))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (text));

    return {};
}

bool CompactAudioProcessorEditor::describesSoftwareRenderer (const juce::String& lowerCaseDescription)
{
    return nimbgl::findSoftwareRendererWord (lowerCaseDescription) >= 0;
}

void CompactAudioProcessorEditor::disableOpenGL (juce::Component::SafePointer<CompactAudioProcessorEditor> editor)
{
    if (auto* e = editor.getComponent())
    {
        e->openGLContext.detach();
        e->repaint();
    }
}
