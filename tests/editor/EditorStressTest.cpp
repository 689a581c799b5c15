/*
 * Opens and closes a hundred editors on the message thread while one thread runs audio blocks and
 * another automates four parameters. Gesture and value counts come from thread-safe listeners.
 * They are attached before either thread starts and removed only after both threads have joined.
 * Some cycles close the editor in the middle of a knob drag or with its menu open. Afterwards
 * every parameter must have as many gesture ends as begins, and the desktop must hold as many
 * components as it did before the first window.
 */
#include "support/EditorWindow.h"

#include "support/Controls.h"

#include "processor/ParameterIDs.h"

#include <array>
#include <atomic>
#include <thread>

namespace
{
using nimbtest::pumpFor;
using nimbtest::ScopedConfigHome;
using nimbtest::ScopedXErrorHandler;
using Access = EditorTestAccess;

// Gesture and value counts of one parameter, from whichever thread reports them.
class ThreadSafeGestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers on construction and unregisters on destruction, so the counter must outlive every
    // thread that changes the parameter.
    explicit ThreadSafeGestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ThreadSafeGestureCounter() override { parameter.removeListener (this); }

    // Atomic because callbacks arrive from the audio, automation and message threads at once.
    std::atomic<int> begins { 0 }, ends { 0 }, values { 0 };

private:
    void parameterValueChanged (int, float) override { ++values; }
    // Begins and ends are counted separately, so a gesture left open shows as more begins than
    // ends.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
};

// Editors open and close on the message thread while the audio thread processes and another
// thread automates the four automatable host parameters, as a host does all at once.
TEST (EditorStress, HundredWindowsOpenAndCloseWhileTheHostWorks)
{
    ScopedXErrorHandler errorHandler;

    if (errorHandler.getDisplay() == nullptr)
        GTEST_SKIP() << "No X display; run under xvfb-run.";

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int numCycles = 100;

    ScopedConfigHome config;
    AudioProcessor processor;
    // Two inputs and two outputs at 48 kHz in blocks of 256, prepared before the audio thread
    // calls processBlock.
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const std::array<const char*, 4> automated { ParameterIDs::nimbAmount, ParameterIDs::microPitchMacro,
                                                 ParameterIDs::wetOnly, ParameterIDs::outputTrimDb };
    std::vector<std::unique_ptr<ThreadSafeGestureCounter>> counters;

    for (const auto* id : automated)
        counters.push_back (std::make_unique<ThreadSafeGestureCounter> (*processor.parameters.getParameter (id)));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, automationSteps { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // Fixed seeds give each thread the same samples and parameter picks on every run.
        juce::Random random (7);

        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            // Now and then the host bypasses the plug-in, which the editor's veil follows.
            if (blocks % 64 < 8)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            ++blocks;
            std::this_thread::yield();
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (11);

        while (! stop)
        {
            auto* parameter = processor.parameters.getParameter (automated[(size_t) random.nextInt ((int) automated.size())]);
            parameter->setValueNotifyingHost (random.nextFloat());
            ++automationSteps;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Counted before the first window, so a window left on the desktop shows as a higher count at
    // the end.
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();

    for (int cycle = 0; cycle < numCycles; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto& ours = dynamic_cast<CompactAudioProcessorEditor&> (*editor);

        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        // Pumps 10, 20, 30 or 40 ms by cycle, so the editor is closed at different stages of its
        // startup.
        pumpFor (10 + cycle % 4 * 10);

        // Some windows close in the middle of a knob drag or with the menu open.
        if (cycle % 3 == 0)
        {
            auto& knob = Access::amountKnob (ours);
            const auto from = knob.getLocalBounds().getCentre().toFloat();
            // A press at the knob's centre and a drag 30 pixels up begin a gesture with no
            // mouse-up. The editor is then destroyed mid-drag, so the final balance check needs
            // that gesture to have been ended.
            knob.mouseDown (nimbtest::mouseEvent (knob, from, from));
            knob.mouseDrag (nimbtest::mouseEvent (knob, from.translated (0.0f, -30.0f), from, {}, 1, true));
        }

        if (cycle % 5 == 0)
            ours.setMenuVisible (true);

        pumpFor (5);
        // Destroying the editor must also clear the processor's active editor, which is checked
        // next.
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    pumpFor (50);
    // The threads stop only after the last editor is gone, so every close happened under load.
    stop = true;
    audio.join();
    automation.join();
    processor.releaseResources();

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents) << "a window outlived its editor";
    EXPECT_GT (blocks.load(), numCycles);
    EXPECT_GT (automationSteps.load(), numCycles);

    for (size_t i = 0; i < automated.size(); ++i)
    {
        SCOPED_TRACE (automated[i]);
        EXPECT_EQ (counters[i]->begins.load(), counters[i]->ends.load()) << "a gesture was left open";
    }

    // Index 0 is nimbAmount, the parameter the knob drags move.
    EXPECT_GT (counters[0]->begins.load(), 0) << "no knob drag reached the host";
}
} // namespace
