// The processor's output, byte for byte, over long varied runs: a hash of every output sample
// and every meter reading. Any change to the arithmetic of the wet chain, however small, moves
// the hash; speed work must leave it where it is.

#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Sanitizer and debug builds run the suites too, many times slower. They run only the first
// `shortRunBlocks` blocks of every run and check that prefix's hash; an optimised build checks
// both hashes. A sanitizer build whose compiler announces nothing (UBSan on GCC) defines
// NIMB_SHORT_GOLDEN_RUN to get the short run.
#if defined(NDEBUG) && ! defined(NIMB_SHORT_GOLDEN_RUN) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #if defined(__has_feature)
  #if ! __has_feature(address_sanitizer) && ! __has_feature(thread_sanitizer) && ! __has_feature(memory_sanitizer) \
      && ! __has_feature(undefined_behavior_sanitizer)
constexpr bool fullLengthRun = true;
  #else
constexpr bool fullLengthRun = false;
  #endif
 #else
constexpr bool fullLengthRun = true;
 #endif
#else
constexpr bool fullLengthRun = false;
#endif

constexpr int fullRunBlocks = 8000;
constexpr int shortRunBlocks = 600;
constexpr int maximumBlockSize = 512;

constexpr std::uint64_t expectedFullHash = 0xc18bb60c58863b90ull;
constexpr std::uint64_t expectedShortHash = 0x3d18e5f2170ff9daull;

/** FNV-1a over raw bytes: any changed bit of any sample changes it. */
class Hash
{
public:
    void add (const void* data, size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3ull;
    }

    void add (float x) noexcept { add (&x, sizeof (x)); }

    std::uint64_t value = 0xcbf29ce484222325ull;
};

enum class Signal { noise, sweep, silence, bursts, nearMono, hotWithOffset, numSignals };

/** The input of one run: a signal that changes kind every few dozen blocks, continuous across
    block boundaries within a kind. */
class InputGenerator
{
public:
    InputGenerator (double rate, int seed) : sampleRate (rate), random (seed) {}

    void nextKind()
    {
        kind = (Signal) random.nextInt ((int) Signal::numSignals);
        blocksLeft = 8 + random.nextInt (40);
        phase = 0.0;
        amplitude = 0.05f + random.nextFloat() * 0.9f;
    }

    void fill (juce::AudioBuffer<float>& block)
    {
        if (--blocksLeft <= 0)
            nextKind();

        const int n = block.getNumSamples();
        const int channels = block.getNumChannels();

        for (int i = 0; i < n; ++i, ++sampleIndex)
        {
            float left = 0.0f, right = 0.0f;

            switch (kind)
            {
                case Signal::noise:
                    left = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
                    right = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
                    break;
                case Signal::sweep:
                {
                    // 20 Hz to 0.45 of the rate and back, about once a second.
                    const double position = std::fmod ((double) sampleIndex / sampleRate, 1.0);
                    const double frequency = 20.0 * std::pow (0.45 * sampleRate / 20.0, position < 0.5 ? 2.0 * position : 2.0 - 2.0 * position);
                    phase += 6.283185307179586 * frequency / sampleRate;
                    left = amplitude * (float) std::sin (phase);
                    right = amplitude * (float) std::sin (phase * 1.001);
                    break;
                }
                case Signal::silence:
                    break;
                case Signal::bursts:
                {
                    const bool on = (sampleIndex / 997) % 3 == 0;
                    left = on ? (random.nextFloat() * 2.0f - 1.0f) * amplitude : 0.0f;
                    right = left;
                    break;
                }
                case Signal::nearMono:
                {
                    const float common = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
                    left = common;
                    right = common + (random.nextFloat() - 0.5f) * 1.0e-4f;
                    break;
                }
                case Signal::hotWithOffset:
                {
                    phase += 6.283185307179586 * 3100.0 / sampleRate;
                    left = 2.5f * (float) std::sin (phase) + 0.5f;
                    right = 2.5f * (float) std::sin (phase * 0.7) + 0.5f;
                    break;
                }
                case Signal::numSignals: break;
            }

            block.setSample (0, i, left);
            if (channels > 1)
                block.setSample (1, i, right);
        }
    }

private:
    double sampleRate;
    juce::Random random;
    Signal kind = Signal::noise;
    int blocksLeft = 0;
    long long sampleIndex = 0;
    double phase = 0.0;
    float amplitude = 0.5f;
};

/** Moves one parameter of either tree, about a third of the time to an end of its range. */
void changeRandomParameter (AudioProcessor& processor, juce::Random& random)
{
    auto& tree = random.nextInt (4) == 0 ? processor.parameters : processor.internalParameters;
    const auto& all = tree.processor.getParameters();
    auto* parameter = all[random.nextInt (all.size())];

    // Bypass stays with the schedule below, which keeps it off most of the time.
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        if (ranged->getParameterID() == ParameterIDs::bypass)
            return;

    const int pick = random.nextInt (6);
    const float normalised = pick == 0 ? 0.0f : (pick == 1 ? 1.0f : random.nextFloat());
    parameter->setValueNotifyingHost (normalised);
}

struct RunSetup
{
    double sampleRate;
    int inputChannels, outputChannels;
    int seed;
};

void hashRun (const RunSetup& setup, int blocks, Hash& hash)
{
    AudioProcessor processor;
    const auto set = [] (int channels) { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (setup.inputChannels));
    layout.outputBuses.add (set (setup.outputChannels));
    ASSERT_TRUE (processor.setBusesLayout (layout));

    processor.setRateAndBufferSizeDetails (setup.sampleRate, maximumBlockSize);
    processor.prepareToPlay (setup.sampleRate, maximumBlockSize);

    // Audible from the start: full mix and a wide doubler, changed later like everything else.
    processor.parameters.getParameter (ParameterIDs::nimbAmount)->setValueNotifyingHost (1.0f);
    processor.parameters.getParameter (ParameterIDs::microPitchMacro)->setValueNotifyingHost (0.6f);

    juce::Random random (setup.seed);
    InputGenerator input (setup.sampleRate, setup.seed + 1);
    juce::AudioBuffer<float> storage (std::max (setup.inputChannels, setup.outputChannels), maximumBlockSize);
    juce::MidiBuffer midi;
    auto* bypass = processor.parameters.getParameter (ParameterIDs::bypass);

    int blocksToNextChange = 1;
    for (int b = 0; b < blocks; ++b)
    {
        const int n = 1 + random.nextInt (maximumBlockSize);
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), storage.getNumChannels(), n);
        input.fill (block);

        if (--blocksToNextChange <= 0)
        {
            blocksToNextChange = 1 + random.nextInt (6);
            const int changes = 1 + random.nextInt (3);
            for (int c = 0; c < changes; ++c)
                changeRandomParameter (processor, random);

            const int event = random.nextInt (40);
            if (event == 0)
                bypass->setValueNotifyingHost (bypass->getValue() >= 0.5f ? 0.0f : 1.0f);
            else if (event == 1)
                processor.reset();
            else if (event == 2 && bypass->getValue() >= 0.5f)
                bypass->setValueNotifyingHost (0.0f);
        }

        if (random.nextInt (200) == 0)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        for (int c = 0; c < block.getNumChannels(); ++c)
            hash.add (block.getReadPointer (c), sizeof (float) * (size_t) n);
        hash.add (processor.inputLevelDb.load());
        hash.add (processor.outputLevelDb.load());
    }
}

std::uint64_t goldenHash (int blocksPerRun)
{
    constexpr RunSetup runs[] = {
        { 44100.0, 2, 2, 11 },
        { 48000.0, 2, 2, 22 },
        { 96000.0, 2, 2, 33 },
        { 48000.0, 1, 2, 44 },
        { 44100.0, 1, 1, 55 },
    };

    Hash hash;
    for (const auto& run : runs)
        hashRun (run, blocksPerRun, hash);
    return hash.value;
}
} // namespace

TEST (GoldenOutput, ShortRunsReproduceTheRecordedOutputBitForBit)
{
    const auto hash = goldenHash (shortRunBlocks);
    EXPECT_EQ (hash, expectedShortHash) << std::hex << "0x" << hash;
}

TEST (GoldenOutput, LongRunsReproduceTheRecordedOutputBitForBit)
{
    if (! fullLengthRun)
        GTEST_SKIP() << "debug or sanitizer build: the short runs stand in";

    const auto hash = goldenHash (fullRunBlocks);
    EXPECT_EQ (hash, expectedFullHash) << std::hex << "0x" << hash;
}
