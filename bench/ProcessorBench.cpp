#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

namespace
{
constexpr double benchSampleRate = 48000.0;

// The whole processor at 48 kHz stereo with every stage on; reported per stereo frame.
void processBlockPerFrame (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, benchSampleRate, blockSize);
    processor.getParameters()[0]->setValueNotifyingHost (1.0f); // nimbAmount at full
    processor.getParameters()[1]->setValueNotifyingHost (0.5f); // microPitchMacro at 50
    processor.prepareToPlay (benchSampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (processBlockPerFrame)->Arg (32)->Arg (64)->Arg (512)->Arg (2048);
