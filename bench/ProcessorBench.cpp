#include "BenchSupport.h"

#include "processor/PluginProcessor.h"

namespace
{
AudioProcessor& prepareEveryStageOn (AudioProcessor& processor, int blockSize)
{
    auto setHost = [&] (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    setHost ("nimbAmount", 1.0f);
    setHost ("microPitchMacro", 50.0f);
    processor.setRateAndBufferSizeDetails (bench::sampleRate, blockSize);
    processor.prepareToPlay (bench::sampleRate, blockSize);
    return processor;
}

// The whole processor at 48 kHz stereo with every stage on (defaults, full Mix, Stereo at 50).
void Processor_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AudioProcessor processor;
    prepareEveryStageOn (processor, blockSize);

    const auto source = bench::makeNoiseSource();
    juce::AudioBuffer<float> block (bench::channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    const bench::NsPerFrame timer (state);
    for (auto _ : state)
    {
        bench::copyNextBlock (source, block, position);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

// Silence after loud audio: every filter and smoother decays towards zero, where unflushed
// denormals would make each sample many times slower. Compare with Processor_ProcessBlock.
void Processor_ProcessSilenceAfterLoudAudio (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AudioProcessor processor;
    prepareEveryStageOn (processor, blockSize);

    const auto source = bench::makeNoiseSource();
    juce::AudioBuffer<float> block (bench::channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (int i = 0; i < 200; ++i)
    {
        bench::copyNextBlock (source, block, position);
        processor.processBlock (block, midi);
    }

    const bench::NsPerFrame timer (state);
    for (auto _ : state)
    {
        block.clear();
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (Processor_ProcessBlock)->Arg (32)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (Processor_ProcessSilenceAfterLoudAudio)->Arg (64)->Arg (512);
