#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The raw values a stage reads from a parameter tree once per block, looked up by ID the first
    time the stage meets that tree and kept from then on: a tree never gains or loses a
    parameter after construction, so the pointers stay valid for the tree's lifetime.

    Only the first block with a new tree does the lookups (and may allocate); every later block
    reads N atomics. */
template <size_t N>
class RawParameters
{
public:
    explicit constexpr RawParameters (const std::array<const char*, N>& parameterIds) : ids (parameterIds) {}

    /** Looks the IDs up when `tree` is not the one seen last. Every ID must exist in the tree. */
    void bind (juce::AudioProcessorValueTreeState& tree)
    {
        if (&tree == boundTree)
            return;

        for (size_t i = 0; i < N; ++i)
        {
            values[i] = tree.getRawParameterValue (ids[i]);
            jassert (values[i] != nullptr);
        }
        boundTree = &tree;
    }

    float operator[] (size_t index) const noexcept { return values[index]->load (std::memory_order_relaxed); }

private:
    std::array<const char*, N> ids;
    std::array<std::atomic<float>*, N> values {};
    const juce::AudioProcessorValueTreeState* boundTree = nullptr;
};
