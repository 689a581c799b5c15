// Needs an X display (run under xvfb-run): the frame tick works only on a window on screen.
#include <benchmark/benchmark.h>

#include "../tests/support/XDisplay.h"

#include "editor/CompactAudioProcessorEditor.h"
#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

#include "../tests/support/EditorTestAccess.h"
#include "../tests/support/MessagePump.h"

#include <memory>

namespace
{
constexpr double period = 1.0 / 30.0;

// Exists only to create the framework's shutdown list, which lives in a function-local static.
struct ShutdownListProbe : juce::DeletedAtShutdown {};

void ensureJuce()
{
    // The shutdown list must outlive the initialiser's destructor, which empties it at exit.
    static const auto juceInitialiser = []
    {
        delete new ShutdownListProbe();
        return std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }();
}

// A processor and its editor on screen at the default size, the frame tick driven only by the
// benchmark, the particle pool full, OpenGL settled (llvmpipe is turned away).
struct ShownEditor
{
    ShownEditor()
    {
        CompactAudioProcessorEditor::Services offline;
        offline.updateAddress = "https://127.0.0.1:9/nimb-latest-version";
        offline.launchUrl = [] (const juce::URL&) {};
        editor = std::make_unique<CompactAudioProcessorEditor> (processor, offline);

        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        nimbtest::pumpFor (500);
        EditorTestAccess::stopFrameCallback (*editor);

        processor.parameters.getParameter (ParameterIDs::nimbAmount)->setValueNotifyingHost (1.0f);
        processor.inputLevelDb = -12.0f;
        EditorTestAccess::sparkle (*editor).particleSettings.density = 2000.0f;

        for (int i = 0; i < 90; ++i)
            editor->handleVBlank (t += period);
    }

    ~ShownEditor()
    {
        editor.reset();
        nimbtest::pumpFor (50);
    }

    AudioProcessor processor;
    std::unique_ptr<CompactAudioProcessorEditor> editor;
    double t = 1000.0;
};

// The tick works only on a window on screen.
bool hasDisplay (const nimbtest::ScopedXErrorHandler& errorHandler, benchmark::State& state)
{
    if (errorHandler.getDisplay() != nullptr)
        return true;

    state.SkipWithError ("needs an X display (run under xvfb-run)");
    return false;
}

// Every call is due: the field advances with a full pool and the meter gets a new level.
void editorProcessedTick (benchmark::State& state)
{
    ensureJuce();
    nimbtest::ScopedXErrorHandler errorHandler;

    if (! hasDisplay (errorHandler, state))
        return;

    ShownEditor shown;
    int n = 0;

    for (auto _ : state)
    {
        shown.processor.outputLevelDb = (++n & 1) != 0 ? -6.0f : -18.0f;
        shown.editor->handleVBlank (shown.t += period);
    }

    state.counters["live"] = EditorTestAccess::sparkle (*shown.editor).getNumLiveParticles();
}

// A display tick between two updates: only the visibility check and the comparison.
void editorSkippedTick (benchmark::State& state)
{
    ensureJuce();
    nimbtest::ScopedXErrorHandler errorHandler;

    if (! hasDisplay (errorHandler, state))
        return;

    ShownEditor shown;
    shown.editor->handleVBlank (shown.t += period);
    const auto between = EditorTestAccess::nextFrameTime (*shown.editor) - 0.5 * period;

    for (auto _ : state)
        shown.editor->handleVBlank (between);
}

// The visibility check alone, which starts every tick: on X11 the framework asks the server
// whether the window is minimised, a round trip.
void editorIsShowing (benchmark::State& state)
{
    ensureJuce();
    nimbtest::ScopedXErrorHandler errorHandler;

    if (! hasDisplay (errorHandler, state))
        return;

    ShownEditor shown;

    for (auto _ : state)
        benchmark::DoNotOptimize (shown.editor->isShowing());
}
} // namespace

BENCHMARK (editorIsShowing)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorProcessedTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorSkippedTick)->Unit (benchmark::kMicrosecond);
