/*
 * Checks that the processor allocates no heap memory once it is warmed up. It replaces the global
 * new and delete operators so that they count allocations, but only on a thread that a
 * ScopedAllocationCounter has switched on. The test processes one block first, outside the
 * counter. It then processes 1000 blocks of varying length under the counter and expects the count
 * to be zero. The test runs once for each of three bus layouts.
 */
#include "processor/ParameterIDs.h"
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap allocation in this binary goes through these operators. Only the thread that asked
// for counting is counted, so the message thread or a JUCE timer can't spoil the figure.
namespace
{
// Reset to zero by each ScopedAllocationCounter; atomic because allocations can happen on any
// thread, even though only a flagged thread adds to it.
std::atomic<long> allocationCount { 0 };
// Starts false on every thread, so a thread counts nothing until a counter is constructed on it.
thread_local bool countingThisThread = false;

void* allocate (std::size_t size)
{
    if (countingThisThread)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    // Asking malloc for at least one byte keeps a zero-size new from getting a null result and
    // wrongly throwing bad_alloc.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    // Operator new must throw on failure; the nothrow variants below catch this and return nullptr
    // instead.
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingThisThread)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs the size to be a multiple of the alignment, so the size is rounded up:
    // 40 bytes at alignment 32 gives (40 + 31) / 32 * 32 = 64.
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

struct ScopedAllocationCounter
{
    // The reset comes before the flag is set, so the count covers only this counter's scope.
    ScopedAllocationCounter() { allocationCount = 0; countingThisThread = true; }
    // Counting stops but the total is kept, so count() must be read before this runs.
    ~ScopedAllocationCounter() { countingThisThread = false; }
    long count() const { return allocationCount.load(); }
};
} // namespace

// Every throwing, nothrow and aligned form routes through allocate or allocateAligned, so no heap
// request skips the count.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Blocks from malloc and from aligned_alloc are both released with free, whatever size or
// alignment the delete form passes.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
// The name appears in the failure message, and the channel counts are fed to canonicalChannelSet.
struct LayoutCase
{
    const char* name;
    int inputs, outputs;
};

class AudioThreadAllocation : public ::testing::TestWithParam<LayoutCase>
{
};

// Converts the plain value to the parameter's normalised 0 to 1 range, then sets it the way a host
// change would be reported.
void setParameter (juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    auto* parameter = tree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
}
} // namespace

TEST_P (AudioThreadAllocation, SteadyStateBlocksAllocateNothing)
{
    constexpr double sampleRate = 48000.0;
    constexpr int maximumBlockSize = 512;
    constexpr int blockCount = 1000;
    const auto layout = GetParam();

    AudioProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.inputs));
    buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.outputs));
    // An ASSERT stops the test here if the layout is rejected, so no blocks are processed on an
    // unsupported layout.
    ASSERT_TRUE (processor.setBusesLayout (buses));

    // Every stage on, the doubler audible.
    setParameter (processor.parameters, ParameterIDs::nimbAmount, 1.0f);
    setParameter (processor.parameters, ParameterIDs::microPitchMacro, 50.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor.prepareToPlay (sampleRate, maximumBlockSize);

    // Uses the wider side, so the mono-to-stereo case has two channels for the output.
    const int channels = juce::jmax (layout.inputs, layout.outputs);
    juce::AudioBuffer<float> source (channels, maximumBlockSize);
    juce::AudioBuffer<float> block (channels, maximumBlockSize);
    // A fixed seed gives the same noise on every run.
    juce::Random random (7);
    fillNoise (source, random);
    juce::MidiBuffer midi;

    // The first block may bind parameter lookups; everything after it is steady state.
    block.makeCopyOf (source, true);
    processor.processBlock (block, midi);

    long allocations = 0;
    {
        ScopedAllocationCounter counter;
        for (int i = 0; i < blockCount; ++i)
        {
            // Every third block uses the full 512 samples; the others use 1 + (i * 37) % 512, for
            // example 38 at i = 1, 75 at i = 2 and 7 at i = 14, so many short lengths are
            // processed too.
            const int n = i % 3 == 0 ? maximumBlockSize : 1 + (i * 37) % maximumBlockSize;
            // The last argument keeps the storage allocated at 512 samples, so resizing within
            // that does not add to the count from the test's own side.
            block.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, source, c, 0, n);
            processor.processBlock (block, midi);
        }
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0) << layout.name;
}

// The generator builds names such as MonoToStereo, because GoogleTest accepts only letters, digits
// and underscores in parameter names, so the spaced names cannot be used.
INSTANTIATE_TEST_SUITE_P (Layouts, AudioThreadAllocation,
                          ::testing::Values (LayoutCase { "mono to mono", 1, 1 },
                                             LayoutCase { "mono to stereo", 1, 2 },
                                             LayoutCase { "stereo to stereo", 2, 2 }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.inputs == 1 ? "Mono" : "Stereo")
                                                         + "To" + (caseInfo.param.outputs == 1 ? "Mono" : "Stereo"); });
