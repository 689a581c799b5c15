/*
 * Exercises the processor's block-level behaviour: bypass passes audio through bit for bit, and
 * the input and output level meters follow it. Covered are the meters' attack and release per
 * block, silence, empty buffers, an infinite sample, reset, unprepared use, play-head reporting
 * and the single program. The fixture prepares at 48 kHz with 512-sample blocks before every test,
 * and the meter expectations are derived from that block length.
 */
#include "processor/ParameterIDs.h"
#include "support/ProcessorTools.h"

#include <optional>

using namespace nimbtest;

namespace
{
constexpr double sampleRateHz = 48000.0;
constexpr int blockSizeSamples = 512;
// 512 / 48000 ≈ 0.010667 s; this is the T in the meter formulas below.
constexpr float blockSeconds = (float) blockSizeSamples / (float) sampleRateHz;

// Fills every channel with seeded noise inside ±0.9·peak, then sets channel 0, sample 7 to -peak
// so the block's absolute peak is exactly peak. With one channel, the denormal also goes on
// channel 0.
juce::AudioBuffer<float> makeNoise (int channels, int samples, float peak, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * peak * 0.9f);
    buffer.setSample (0, 7, -peak);
    buffer.setSample (channels - 1, 11, 1.0e-40f); // a denormal must survive bypass too
    return buffer;
}

// Compares raw bytes with memcmp, so a changed sign of zero or a flushed denormal counts as a
// difference even where == would call the values equal.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Gain 0 gives -infinity, so it suits only positive levels.
float gainToDb (float gain)
{
    return 20.0f * std::log10 (gain);
}

class ProcessorLifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (sampleRateHz, blockSizeSamples); }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    // Fills both channels with one value, which makes the block's peak equal to that value's
    // magnitude.
    void processConstant (float value, int samples = blockSizeSamples)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
        process (buffer);
    }

    // Sets the host tree's bypass raw value to 1 or 0.
    void setBypass (bool on) { setRawValue (processor.parameters, ParameterIDs::bypass, on ? 1.0f : 0.0f); }

    AudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ProcessorLifecycleTest, BypassReturnsTheBlockBitForBitWhileTheMeterFollowsIt)
{
    setBypass (true);
    constexpr float peak = 0.5f;
    auto buffer = makeNoise (2, blockSizeSamples, peak, 1);
    const auto original = buffer;

    process (buffer);

    EXPECT_TRUE (bitIdentical (buffer, original));
    EXPECT_TRUE (processor.hostBypassed.load());

    // One block closes 1 - e^(-200 T) of the distance to the peak.
    const float expectedDb = gainToDb (peak * (1.0f - std::exp (-200.0f * blockSeconds)));
    EXPECT_NEAR (processor.inputLevelDb.load(), expectedDb, 1.0e-3f);
    EXPECT_NEAR (processor.outputLevelDb.load(), expectedDb, 1.0e-3f);
}

TEST_F (ProcessorLifecycleTest, HostBypassCallSetsTheFlagUntilTheNextNormalBlock)
{
    setBypass (false);
    auto buffer = makeNoise (2, blockSizeSamples, 0.25f, 2);
    const auto original = buffer;

    // A call the host makes itself must also pass the block through unchanged, raise hostBypassed,
    // and update both meters, which then read the same since input equals output.
    processor.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (bitIdentical (buffer, original));
    EXPECT_TRUE (processor.hostBypassed.load());
    EXPECT_GT (processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.inputLevelDb.load(), processor.outputLevelDb.load());

    // A normal processBlock with bypass off clears the flag the bypassed call raised.
    process (buffer);
    EXPECT_FALSE (processor.hostBypassed.load());
}

TEST_F (ProcessorLifecycleTest, MeterFallsAtTheReleaseRateOfThePreparedBlockSize)
{
    setBypass (true);
    // Forty full-scale blocks bring the meter to 0 dB within 1e-3, since each block leaves only
    // about 0.118 of the remaining gap.
    for (int i = 0; i < 40; ++i)
        processConstant (1.0f);
    ASSERT_NEAR (processor.inputLevelDb.load(), 0.0f, 1.0e-3f);

    // e^(-2.5·0.010667) ≈ 0.9737, which is about -0.232 dB per block.
    const float releasePerBlockDb = gainToDb (std::exp (-2.5f * blockSeconds));

    // Silence does not drop the meter at once: one release step per block.
    processConstant (0.0f);
    const float afterFirstSilentBlock = processor.inputLevelDb.load();
    EXPECT_NEAR (afterFirstSilentBlock, releasePerBlockDb, 1.0e-3f);
    EXPECT_NEAR (processor.outputLevelDb.load(), afterFirstSilentBlock, 1.0e-3f);

    constexpr int blocksPerSecond = 93; // 48000 / 512, rounded down
    for (int i = 0; i < blocksPerSecond; ++i)
        processConstant (0.0f);
    // 93 blocks last about 0.992 s. The fall rate is 2.5 · 20 / ln 10 ≈ 21.71 dB per second,
    // checked within 0.02.
    const float dbPerSecond = (afterFirstSilentBlock - processor.inputLevelDb.load()) / ((float) blocksPerSecond * blockSeconds);
    EXPECT_NEAR (dbPerSecond, 21.71f, 0.02f);

    // The envelope steps once per block, whatever the block's length.
    const float before = processor.inputLevelDb.load();
    // A 64-sample block still drops the meter by the full 512-sample step, because the release
    // coefficient comes from the prepared block size.
    processConstant (0.0f, 64);
    EXPECT_NEAR (processor.inputLevelDb.load() - before, releasePerBlockDb, 1.0e-3f);
}

TEST_F (ProcessorLifecycleTest, EmptyBlocksMeasureSilence)
{
    setBypass (true);
    processConstant (1.0f);
    const float loud = processor.inputLevelDb.load();

    // A buffer with no samples and a buffer with no channels each count as a silent block: the
    // meter drops by release steps but stays above the -100 dB floor.
    juce::AudioBuffer<float> noSamples (2, 0);
    process (noSamples);
    juce::AudioBuffer<float> noChannels (0, blockSizeSamples);
    process (noChannels);
    EXPECT_LT (processor.inputLevelDb.load(), loud);
    EXPECT_GT (processor.inputLevelDb.load(), -100.0f);

    juce::AudioBuffer<float> cleared (2, blockSizeSamples);
    cleared.setSample (0, 0, 1.0f);
    cleared.clear(); // flagged as cleared: measured without looking at the samples
    process (cleared);
    EXPECT_LT (processor.inputLevelDb.load(), loud);
}

TEST_F (ProcessorLifecycleTest, MeterRecoversFromAnInfiniteSample)
{
    setBypass (true);
    // Feeds an infinite block and then two finite ones; afterwards both meters must be finite and
    // above -20 dB rather than stuck at infinity or NaN.
    processConstant (std::numeric_limits<float>::infinity());
    processConstant (0.5f);
    processConstant (0.5f);

    for (const auto* level : { &processor.inputLevelDb, &processor.outputLevelDb })
    {
        EXPECT_TRUE (std::isfinite (level->load()));
        EXPECT_GT (level->load(), -20.0f);
    }
}

TEST_F (ProcessorLifecycleTest, ResetDropsBothLevelsToTheFloor)
{
    setBypass (true);
    processConstant (0.8f);
    ASSERT_GT (processor.outputLevelDb.load(), -100.0f);

    // Reset puts both meters at exactly -100 dB. A silent block afterwards must leave them there,
    // so the floor also holds as a lower clamp.
    processor.reset();
    EXPECT_EQ (processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
    EXPECT_TRUE (processor.hostBypassed.load()); // the flags are the host's, not the meter's

    processConstant (0.0f);
    EXPECT_EQ (processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
}

TEST (ProcessorUnprepared, BlocksBeforePrepareOrAfterReleasePassThrough)
{
    AudioProcessor processor;
    juce::MidiBuffer midi;
    auto buffer = makeNoise (2, 256, 0.7f, 3);
    const auto original = buffer;

    // The buffer is reused unchanged, so each pass-through check compares against the same
    // original noise.
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (bitIdentical (buffer, original));

    processor.prepareToPlay (sampleRateHz, 256);
    processor.releaseResources();
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (bitIdentical (buffer, original));

    // Preparing again brings the processor back.
    processor.prepareToPlay (sampleRateHz, 256);
    // After preparing again, the same noise moves the input meter off the -100 dB floor.
    processor.processBlock (buffer, midi);
    EXPECT_GT (processor.inputLevelDb.load(), -100.0f);
}

namespace
{
// Reports a position with only isPlaying set. An empty optional makes getPosition return no
// position at all, which stands for a host without transport information.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    explicit FakePlayHead (std::optional<bool> playingToReport) : playing (playingToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! playing.has_value())
            return {};
        PositionInfo info;
        info.setIsPlaying (*playing);
        return info;
    }

private:
    std::optional<bool> playing;
};

struct PlayHeadCase
{
    const char* label;
    bool hasPlayHead;
    // These are the expected hostPlaying values: false whenever there is no play head, no
    // position, or a stopped transport.
    std::optional<bool> reportedPlaying; // nothing: the play head gives no position
    bool expectedPlaying;
};

class HostPlayingTest : public ::testing::TestWithParam<PlayHeadCase>
{
};
} // namespace

TEST_P (HostPlayingTest, FollowsThePlayHead)
{
    const auto& c = GetParam();
    AudioProcessor processor;
    processor.prepareToPlay (sampleRateHz, blockSizeSamples);

    FakePlayHead playHead (c.reportedPlaying);
    if (c.hasPlayHead)
        processor.setPlayHead (&playHead);

    // Start from the opposite answer so a block that forgets to write the flag shows.
    processor.hostPlaying.store (! c.expectedPlaying);

    juce::AudioBuffer<float> buffer (2, blockSizeSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.hostPlaying.load(), c.expectedPlaying);

    // Detaches the play head before leaving the scope; playHead was declared after processor, so
    // it is destroyed first.
    processor.setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (PlayHeads, HostPlayingTest,
                          ::testing::Values (PlayHeadCase { "NoPlayHead", false, std::nullopt, false },
                                             PlayHeadCase { "NoPosition", true, std::nullopt, false },
                                             PlayHeadCase { "Stopped", true, false, false },
                                             PlayHeadCase { "Playing", true, true, true }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.label); });

TEST (ProcessorPrograms, TheOneProgramCarriesThePlugInsNameWhateverIsAsked)
{
    AudioProcessor processor;
    // Only one program exists: setting program 3 and renaming program 0 must change nothing, and
    // every index, even out of range, returns the same name.
    ASSERT_EQ (processor.getNumPrograms(), 1);

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (const int index : { 0, 1, -1 })
        EXPECT_EQ (processor.getProgramName (index), "Quorvant Nimb") << index;
}
