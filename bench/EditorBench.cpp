#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/CompactAudioProcessorEditor.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <memory>

namespace
{
struct EditorShutdownListProbe : juce::DeletedAtShutdown {};

void ensureJuceForEditor()
{
    // The shutdown list must outlive the initialiser, which empties it at exit.
    static const auto juceInitialiser = []
    {
        delete new EditorShutdownListProbe();
        return std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }();
}

// The editor stores its size in the user's settings: keep the benchmark's in a folder of its own.
struct BenchSettingsFolder
{
    BenchSettingsFolder()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nimb-bench", "", false);
        root.createDirectory();
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~BenchSettingsFolder() { root.deleteRecursively(); }

    juce::File root;
};

// One software frame of the whole window: the editor and every child, as the framework's
// renderer draws them. Cold frames first drop the cached background, as a resize does.
void editorPaint (benchmark::State& state, bool coldBackground)
{
    ensureJuceForEditor();
    const BenchSettingsFolder settings;
    const auto width = (int) state.range (0);
    const auto height = (int) state.range (1);

    AudioProcessor processor;
    CompactAudioProcessorEditor::Services offline;
    offline.updateAddress = "https://127.0.0.1:9/nimb-latest-version";
    offline.launchUrl = [] (const juce::URL&) {};
    auto editor = std::make_unique<CompactAudioProcessorEditor> (processor, offline);
    editor->setSize (width, height);

    juce::Image target (juce::Image::ARGB, width, height, true);
    juce::Graphics g (target);
    editor->paintEntireComponent (g, false); // fills the buffered controls' images

    for (auto _ : state)
    {
        if (coldBackground)
            editor->resized();

        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (target.getPixelData());
    }

    editor.reset();
}

void editorPaintWarm (benchmark::State& state) { editorPaint (state, false); }
void editorPaintCold (benchmark::State& state) { editorPaint (state, true); }
} // namespace

BENCHMARK (editorPaintWarm)->Args ({ 800, 572 })->Args ({ 1493, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (editorPaintCold)->Args ({ 800, 572 })->Args ({ 1493, 1068 })->Unit (benchmark::kMillisecond);
