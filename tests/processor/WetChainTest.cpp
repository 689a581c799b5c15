/*
 * Tests the processor's audio path block by block. ChainFixture sets a bus layout, writes host and
 * internal raw values, prepares, and runs blocks with one signal on every input channel.
 * ReferenceHighPass builds the same stereo IIR high-pass from the framework's coefficients, so
 * outputs can be compared sample for sample. The tests cover dry passthrough with output gain, the
 * wetOnly switch, the clamping and hysteresis of the wet low-cut, and stages that must not advance
 * while off. They also cover mono input, the compensation ramp after a reset, and an empty block,
 * several by running two identically set up fixtures and demanding bit-equal output.
 */
#include "processor/ParameterIDs.h"
#include "support/ProcessorTools.h"

#include <cmath>

namespace
{
using nimbtest::setRawValue;

constexpr double testSampleRate = 48000.0;
constexpr int testBlockSize = 512;

/** A processor prepared for a layout, and the means to feed it. */
struct ChainFixture
{
    // canonicalChannelSet gives mono for 1 and stereo for 2; a refused layout fails the test, but
    // construction goes on.
    explicit ChainFixture (int inputs = 2, int outputs = 2, double sampleRate = testSampleRate, int blockSize = testBlockSize)
        : numInputs (inputs), numOutputs (outputs), rate (sampleRate), maximumBlockSize (blockSize)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        EXPECT_TRUE (processor.setBusesLayout (buses));
    }

    // setRateAndBufferSizeDetails runs first so the processor reports the rate and block size as a
    // host would have set them, then prepareToPlay.
    void prepare()
    {
        processor.setRateAndBufferSizeDetails (rate, maximumBlockSize);
        processor.prepareToPlay (rate, maximumBlockSize);
    }

    void host (const char* id, float value) { setRawValue (processor.parameters, id, value); }
    void internal (const char* id, float value) { setRawValue (processor.internalParameters, id, value); }

    /** Everything between the dry copy and the wet low-cut switched off or made neutral. */
    void isolateWetLowCut()
    {
        for (const auto* id : { ParameterIDs::inputAutoGainEnabled, ParameterIDs::preDeEsserEnabled, ParameterIDs::postDeEsserEnabled, ParameterIDs::lowShelfEnabled,
                                ParameterIDs::eq1Enabled, ParameterIDs::eq2Enabled, ParameterIDs::axEnabled, ParameterIDs::chorusEnabled })
            internal (id, 0.0f);
        internal (ParameterIDs::autoGainStrength, 0.0f);
    }

    /** Runs one block whose every channel carries `input` (the host buffer has as many
        channels as the wider bus), and returns the buffer as processed. */
    juce::AudioBuffer<float> run (const std::vector<float>& input)
    {
        // Cleared so channels past the inputs, such as the second of a mono-to-stereo run, start
        // silent.
        juce::AudioBuffer<float> buffer (juce::jmax (numInputs, numOutputs), (int) input.size());
        buffer.clear();
        for (int c = 0; c < numInputs; ++c)
            for (int i = 0; i < (int) input.size(); ++i)
                buffer.setSample (c, i, input[(size_t) i]);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    AudioProcessor processor;
    int numInputs, numOutputs;
    double rate;
    int maximumBlockSize;
};

// start shifts the phase in samples. At 48 kHz a 1000 Hz sine has 48 samples a cycle, so start 12
// is a quarter cycle and sample 0 sits at the peak.
std::vector<float> sine (int numSamples, double hz, float amplitude, double sampleRate, int start = 0)
{
    std::vector<float> samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (start + i) / sampleRate);
    return samples;
}

// Values in -0.5 to 0.5, the same sequence for the same seed.
std::vector<float> noise (int numSamples, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = random.nextFloat() - 0.5f;
    return samples;
}

/** A stereo high-pass as the chain builds it, to compare the chain's output against. */
struct ReferenceHighPass
{
    // Prepared for two channels at testBlockSize; every block given to run in these tests keeps to
    // that size.
    ReferenceHighPass (double sampleRate, float cutoffHz)
        : rate (sampleRate)
    {
        filter.prepare ({ sampleRate, (juce::uint32) testBlockSize, 2 });
        setCutoff (cutoffHz);
    }

    // Assigns into the shared coefficient object, so both channels take the new cutoff while their
    // filter histories carry on.
    void setCutoff (float cutoffHz)
    {
        *filter.state = *juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, cutoffHz, 0.707f);
    }

    // Copies input to both channels, filters them and returns channel 0. State carries between
    // calls, so successive calls continue one stream.
    std::vector<float> run (const std::vector<float>& input)
    {
        juce::AudioBuffer<float> buffer (2, (int) input.size());
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data(), (int) input.size());
        juce::dsp::AudioBlock<float> block (buffer);
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
    }

    double rate;
    // The duplicator runs one filter per channel, all sharing one coefficient set.
    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>> filter;
};

// A failing ASSERT returns from this helper only; the calling test goes on.
void expectChannelEquals (const juce::AudioBuffer<float>& actual, int channel, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ (actual.getNumSamples(), (int) expected.size());
    for (int i = 0; i < actual.getNumSamples(); ++i)
        ASSERT_NEAR (actual.getSample (channel, i), expected[(size_t) i], tolerance) << "channel " << channel << " sample " << i;
}

/** Runs the same block through two fixtures and expects both output channels to match exactly. */
void expectSameOutput (ChainFixture& a, ChainFixture& b, const std::vector<float>& input)
{
    const auto outA = a.run (input);
    const auto outB = b.run (input);
    // Zero tolerance: channels 0 and 1 must be bit-identical.
    for (int c = 0; c < 2; ++c)
        expectChannelEquals (outA, c, { outB.getReadPointer (c), outB.getReadPointer (c) + outB.getNumSamples() }, 0.0f);
}
} // namespace

TEST (WetChain, AmountZeroPassesTheDryInputTimesTheOutputGain)
{
    ChainFixture fixture;
    fixture.host (ParameterIDs::outputTrimDb, 6.0f);
    fixture.prepare();

    const auto input = noise (testBlockSize, 3);
    // The gain is read back from the tree rather than taken from the 6 written; 6 dB is about
    // 1.995.
    const float outputGain = decibelsToGain (fixture.processor.parameters.getRawParameterValue (ParameterIDs::outputTrimDb)->load());

    // Four identical blocks show that the passthrough holds past the first block.
    for (int block = 0; block < 4; ++block)
    {
        const auto output = fixture.run (input);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < testBlockSize; ++i)
                ASSERT_NEAR (output.getSample (c, i), input[(size_t) i] * outputGain, 1e-6f) << "block " << block;
    }
}

TEST (WetChain, WetOnlyDropsTheDrySignalAtTheNextBlock)
{
    ChainFixture fixture;
    fixture.prepare();
    const auto input = noise (testBlockSize, 5);

    const auto before = fixture.run (input);
    // With default settings the first block passes the input unchanged.
    expectChannelEquals (before, 0, input, 1e-6f);

    fixture.host (ParameterIDs::wetOnly, 1.0f);
    const auto after = fixture.run (input);
    // Exactly zero: the dry signal is gone at once, with no fade across this block.
    EXPECT_EQ (after.getMagnitude (0, testBlockSize), 0.0f);
}

struct LowCutCase
{
    const char* name;
    double sampleRate;
    float storedHz;   // written straight into the raw value, as a corrupt or extreme value would arrive
    float expectedHz;
};

class WetLowCut : public ::testing::TestWithParam<LowCutCase>
{
};

TEST_P (WetLowCut, CutsAtTheClampedFrequency)
{
    const auto param = GetParam();
    ChainFixture fixture (2, 2, param.sampleRate);
    fixture.isolateWetLowCut();
    fixture.host (ParameterIDs::nimbAmount, 1.0f);
    fixture.host (ParameterIDs::wetOnly, 1.0f);
    fixture.prepare();
    // Stored after prepare, straight into the atomic, bypassing the parameter's range.
    fixture.processor.internalParameters.getRawParameterValue (ParameterIDs::wetLowcutHz)->store (param.storedHz);

    // The reference is built at the clamped frequency the chain must use.
    ReferenceHighPass reference (param.sampleRate, param.expectedHz);
    // Three blocks of different noise; the reference keeps its state across them, as the chain
    // does.
    for (int block = 0; block < 3; ++block)
    {
        const auto input = noise (testBlockSize, 11 + block);
        const auto output = fixture.run (input);
        const auto expected = reference.run (input);
        expectChannelEquals (output, 0, expected, 1e-6f);
        expectChannelEquals (output, 1, expected, 1e-6f);
    }
}

// NaN and values under 20 Hz end at 20 Hz; 20000 Hz at a rate of 22050 Hz ends at 9922.5, which is
// 0.45 times the rate.
INSTANTIATE_TEST_SUITE_P (Clamps, WetLowCut,
                          ::testing::Values (LowCutCase { "InRange", 48000.0, 1000.0f, 1000.0f },
                                             LowCutCase { "BelowTwentyHz", 48000.0, 5.0f, 20.0f },
                                             LowCutCase { "NotANumber", 48000.0, std::nanf (""), 20.0f },
                                             LowCutCase { "AboveTheRateLimit", 22050.0, 20000.0f, 9922.5f }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (WetChain, LowCutKeepsItsCoefficientsForMovesOfATenthOfAHertz)
{
    ChainFixture fixture;
    fixture.isolateWetLowCut();
    fixture.host (ParameterIDs::nimbAmount, 1.0f);
    fixture.host (ParameterIDs::wetOnly, 1.0f);
    fixture.prepare();
    // Holds the atomic itself, so each step's store reaches the chain directly.
    auto& cutoff = *fixture.processor.internalParameters.getRawParameterValue (ParameterIDs::wetLowcutHz);

    ReferenceHighPass reference (testSampleRate, 1000.0f);
    // Kept or rebuilt is judged against the last cutoff built, not the last one stored: 999.95 is
    // 0.15 from 1000.1 but only 0.05 from the 1000 still in use.
    const struct { float storedHz; float referenceHz; } steps[] = {
        { 1000.0f, 1000.0f },
        { 1000.1f, 1000.0f },  // no further than 0.1 Hz from the last build: kept
        { 999.95f, 1000.0f },
        { 1000.25f, 1000.25f }, // further: rebuilt, with the filter state kept
    };

    int seed = 20;
    for (const auto& step : steps)
    {
        cutoff.store (step.storedHz);
        reference.setCutoff (step.referenceHz);
        const auto input = noise (testBlockSize, seed++);
        const auto output = fixture.run (input);
        // Zero tolerance, so a rebuild at the wrong step or a reset of the filter state would
        // show.
        expectChannelEquals (output, 0, reference.run (input), 0.0f);
    }
}

TEST (WetChain, SwitchedOffStagesDoNotAdvance)
{
    // Silence through a processor whose doubler and exciter are off must leave them exactly as
    // a freshly reset processor has them.
    const auto input = sine (testBlockSize, 440.0, 0.5f, testSampleRate);
    // Same settings in both; only paused runs ten silent blocks, about 107 ms, with chorus and ax
    // switched off.
    ChainFixture paused, fresh;
    for (auto* fixture : { &paused, &fresh })
    {
        fixture->host (ParameterIDs::nimbAmount, 1.0f);
        fixture->host (ParameterIDs::microPitchMacro, 60.0f);
        fixture->prepare();
    }

    paused.internal (ParameterIDs::chorusEnabled, 0.0f);
    paused.internal (ParameterIDs::axEnabled, 0.0f);
    for (int block = 0; block < 10; ++block)
        paused.run (std::vector<float> (testBlockSize, 0.0f));
    paused.internal (ParameterIDs::chorusEnabled, 1.0f);
    // Switched back on before the comparison, so any advance made while off would now appear in
    // the output.
    paused.internal (ParameterIDs::axEnabled, 1.0f);

    // fresh never ran the silent blocks, so every other stage must also come out of silence
    // unchanged.
    for (int block = 0; block < 3; ++block)
        expectSameOutput (paused, fresh, input);
}

TEST (WetChain, MonoInputFeedsBothOutputChannels)
{
    // The mono buffer carries silence on channel 1. Bit-equal output to a stereo fixture fed the
    // same signal on both channels means channel 1 is filled from the mono input.
    ChainFixture monoToStereo (1, 2), stereo (2, 2);
    for (auto* fixture : { &monoToStereo, &stereo })
    {
        fixture->host (ParameterIDs::nimbAmount, 1.0f);
        fixture->host (ParameterIDs::microPitchMacro, 80.0f);
        fixture->prepare();
    }

    for (int block = 0; block < 4; ++block)
        expectSameOutput (monoToStereo, stereo, noise (testBlockSize, 40 + block));
}

TEST (WetChain, FirstBlockAfterResetRampsTheCompensationFromUnity)
{
    // With the wet path a plain 20 Hz high-pass, the mix before compensation is known; the
    // ratio of the output to it is the compensation gain, which must start at 1 and move
    // linearly to the block's value.
    ChainFixture fixture;
    fixture.isolateWetLowCut();
    // With nimbAmount 1 and wetOnly at its default, the output is dry plus 20 Hz high-passed wet,
    // times the compensation gain; strength 100 makes that gain depart from unity.
    fixture.internal (ParameterIDs::autoGainStrength, 100.0f);
    fixture.host (ParameterIDs::nimbAmount, 1.0f);
    fixture.prepare();

    const auto input = sine (testBlockSize, 1000.0, 0.5f, testSampleRate, 12); // starts at its peak
    ReferenceHighPass wet (testSampleRate, 20.0f);
    const auto wetSignal = wet.run (input);
    const auto output = fixture.run (input);

    std::vector<double> ratio;
    for (int i = 0; i < testBlockSize; ++i)
    {
        const double mix = (double) wetSignal[(size_t) i] + (double) input[(size_t) i];
        // Samples whose mix lies within 0.1 of zero are marked NaN, so divisions by near-zero
        // values stay out of the fit.
        if (std::abs (mix) > 0.1)
            ratio.push_back ((double) output.getSample (0, i) / mix);
        else
            ratio.push_back (std::nan (""));
    }

    ASSERT_FALSE (std::isnan (ratio.front())) << "the first sample must carry signal";
    EXPECT_NEAR (ratio.front(), 1.0, 1e-5);

    // Linear: every defined point lies on the line through the first point and the slope
    // the last defined point gives.
    int last = testBlockSize - 1;
    // Walks back to the last defined ratio, which fixes the slope.
    while (std::isnan (ratio[(size_t) last]))
        --last;
    const double slope = (ratio[(size_t) last] - ratio.front()) / last;
    EXPECT_LT (slope, 0.0) << "two equal signals summed must be turned down";
    for (int i = 0; i < testBlockSize; ++i)
    {
        if (std::isnan (ratio[(size_t) i]))
            continue;
        // Every defined point must lie within 1e-4 of the line.
        ASSERT_NEAR (ratio[(size_t) i], ratio.front() + slope * i, 1e-4) << i;
    }
}

TEST (WetChain, AZeroSampleBlockChangesNothingThatFollows)
{
    // Same settings in both; only withEmpty gets the zero-sample block between the two noise
    // blocks.
    ChainFixture withEmpty, without;
    for (auto* fixture : { &withEmpty, &without })
    {
        fixture->host (ParameterIDs::nimbAmount, 0.7f);
        fixture->prepare();
    }

    const auto first = noise (testBlockSize, 60);
    const auto second = noise (testBlockSize, 61);
    withEmpty.run (first);
    without.run (first);

    // run({}) builds a two-channel buffer of 0 samples.
    const auto empty = withEmpty.run ({});
    EXPECT_EQ (empty.getNumSamples(), 0);

    // The block after the empty one must match bit for bit.
    expectSameOutput (withEmpty, without, second);
}
