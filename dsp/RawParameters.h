#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The raw values a stage reads from a parameter tree once per block, named by the stage's own
    enumeration `Index` (which ends in `count`) and looked up through `idOf`, a function that
    gives each name its parameter ID. Names and IDs are paired by that function, never by their
    position in a list, so reordering the enumeration cannot make a stage read the wrong value.

    The IDs are looked up the first time the stage meets a tree and kept from then on: a tree
    never gains or loses a parameter after construction, so the pointers stay valid for the
    tree's lifetime. Only the first block with a new tree does the lookups (and may allocate);
    every later block reads plain atomics. */
template <typename Index>
class RawParameters
{
public:
    static constexpr size_t size = (size_t) Index::count;
    using IdFunction = const char* (*) (Index) noexcept;

    explicit constexpr RawParameters (IdFunction idFunction) : idOf (idFunction) {}

    /** Looks the IDs up when `tree` is not the one seen last. Every ID must exist in the tree. */
    void bind (juce::AudioProcessorValueTreeState& tree)
    {
        if (&tree == boundTree)
            return;

        for (size_t i = 0; i < size; ++i)
        {
            values[i] = tree.getRawParameterValue (idOf ((Index) i));
            jassert (values[i] != nullptr);
        }
        boundTree = &tree;
    }

    float operator[] (Index index) const noexcept { return values[(size_t) index]->load (std::memory_order_relaxed); }

private:
    IdFunction idOf;
    std::array<std::atomic<float>*, size> values {};
    const juce::AudioProcessorValueTreeState* boundTree = nullptr;
};
