#include "BenchSupport.h"

#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr int loudBlocksBeforeSilence = 200;

/** The whole processor at 48 kHz stereo with every stage on (defaults, full Mix, Stereo at 50),
    prepared for the case's block size. */
struct EveryStageOn
{
    explicit EveryStageOn (const benchmark::State& state) : blockSize ((int) state.range (0))
    {
        auto setHost = [this] (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        setHost (ParameterIDs::nimbAmount, 1.0f);
        setHost (ParameterIDs::microPitchMacro, 50.0f);
        processor.setRateAndBufferSizeDetails (bench::sampleRate, blockSize);
        processor.prepareToPlay (bench::sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); }

    const int blockSize;
    AudioProcessor processor;
    juce::MidiBuffer midi;
};

void Processor_ProcessBlock (benchmark::State& state)
{
    EveryStageOn chain (state);
    bench::timeBlocks (state, bench::makeNoiseSource(), [&] (auto& block) { chain.process (block); });
}

// Silence after loud audio: every filter and smoother decays towards zero, where unflushed
// denormals would make each sample many times slower. Compare with Processor_ProcessBlock.
void Processor_ProcessSilenceAfterLoudAudio (benchmark::State& state)
{
    EveryStageOn chain (state);
    const auto source = bench::makeNoiseSource();
    juce::AudioBuffer<float> block (bench::channels, chain.blockSize);
    int position = 0;
    for (int i = 0; i < loudBlocksBeforeSilence; ++i)
    {
        bench::copyNextBlock (source, block, position);
        chain.process (block);
    }

    const bench::NsPerFrame timer (state);
    for (auto _ : state)
    {
        block.clear();
        chain.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}
} // namespace

BENCHMARK (Processor_ProcessBlock)->Arg (32)->Arg (64)->Arg (512)->Arg (2048);
BENCHMARK (Processor_ProcessSilenceAfterLoudAudio)->Arg (64)->Arg (512);
