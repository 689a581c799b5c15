#include "BenchSupport.h"

#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

namespace
{
/** A stored state of `entries` entries: first half with IDs no parameter knows, then half
    repeating one parameter's ID (only the first of those counts). A state is outside input, so
    a crafted one must cost the host's message thread no more than its size. */
juce::MemoryBlock stateWithRepeatedIds (int entries)
{
    juce::XmlElement root ("Parameters");

    for (int i = 0; i < entries; ++i)
    {
        auto* entry = root.createNewChildElement ("PARAM");
        entry->setAttribute ("id", i < entries / 2 ? juce::String ("unknown") + juce::String (i) : juce::String (ParameterIDs::eq1GainDb));
        entry->setAttribute ("value", 1.0);
    }

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (root, state);
    return state;
}

// Reports the time per stored entry; compare the two sizes: equal figures mean a linear restore.
void Processor_RestoreStateWithRepeatedIds (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    const auto stored = stateWithRepeatedIds (entries);
    AudioProcessor processor;

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
        processor.setStateInformation (stored.getData(), (int) stored.getSize());

    // A plain number: a rate counter would print it with a seconds unit.
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["us_per_entry"] = elapsed.count() / ((double) state.iterations() * entries);
}
} // namespace

BENCHMARK (Processor_RestoreStateWithRepeatedIds)->Arg (1600)->Arg (16000)->Unit (benchmark::kMillisecond);
