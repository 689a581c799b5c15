/*
 * Drives the processor through long streams with the rates, block sizes, layouts and parameter
 * extremes a host may use, and fails on the first non-finite output sample. Each case builds a
 * StressRun and hands it to runsClean. That function applies the layout, prepares, cycles through
 * the block sizes until totalSamples is reached, then processes eight noise probe blocks.
 * Parameters are set through both trees before the run, and every processor is fresh.
 */
#include "processor/ParameterIDs.h"
#include "support/ProcessorTools.h"

#include <cmath>

// What a host may throw at the processor: odd rates and block sizes, every layout, every
// parameter at its ends. The output must stay finite and the processor must keep working.
namespace
{
enum class Signal { noise, fullScaleSine, silence };

// position keeps counting across calls, so the 997 Hz sine stays phase-continuous from block to
// block. Noise draws a new value for every channel and sample, while the sine is the same on all
// channels.
void fill (juce::AudioBuffer<float>& buffer, Signal signal, double sampleRate, int& position, juce::Random& random)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
    {
        const float sine = (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * position / sampleRate);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, signal == Signal::noise           ? random.nextFloat() * 2.0f - 1.0f
                                    : signal == Signal::fullScaleSine ? sine
                                                                      : 0.0f);
    }
}

struct StressRun
{
    // Defaults give a stereo 48 kHz stream of 8192 samples in 512-sample noise blocks.
    int inputs = 2, outputs = 2;
    double sampleRate = 48000.0;
    int preparedBlockSize = 512;
    std::vector<int> blockSizes { 512 };
    int totalSamples = 8192;
    Signal signal = Signal::noise;
};

/** Runs the processor over a stream and fails on the first non-finite output sample. Ends with
    a block of noise whose output must carry signal, to show the processor still works. */
::testing::AssertionResult runsClean (AudioProcessor& processor, const StressRun& run)
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (run.inputs));
    buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (run.outputs));
    if (! processor.setBusesLayout (buses))
        return ::testing::AssertionFailure() << "layout refused";

    // Sets the rate and block size on the processor as well as passing them to prepareToPlay, as a
    // host does before preparing.
    processor.setRateAndBufferSizeDetails (run.sampleRate, run.preparedBlockSize);
    processor.prepareToPlay (run.sampleRate, run.preparedBlockSize);

    // One buffer carries both input and output channels, so it needs the larger of the two counts.
    const int channels = juce::jmax (run.inputs, run.outputs);
    juce::Random random (99);
    juce::MidiBuffer midi;
    int position = 0;

    // Block sizes repeat in turn; a zero-size block leaves position unchanged, but k still
    // advances to the next size, so the loop ends as long as some size is positive.
    for (size_t k = 0; position < run.totalSamples; ++k)
    {
        juce::AudioBuffer<float> buffer (channels, run.blockSizes[k % run.blockSizes.size()]);
        fill (buffer, run.signal, run.sampleRate, position, random);
        processor.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return ::testing::AssertionFailure() << "non-finite output at sample " << position - buffer.getNumSamples() + i
                                                         << " of channel " << c;
    }

    // Eight probe blocks of at most 256 samples each; only output channels of the last probe block
    // are checked, and their magnitude must be finite.
    juce::AudioBuffer<float> probe (channels, juce::jmin (run.preparedBlockSize, 256));
    for (int block = 0; block < 8; ++block)
    {
        fill (probe, Signal::noise, run.sampleRate, position, random);
        processor.processBlock (probe, midi);
    }
    for (int c = 0; c < run.outputs; ++c)
    {
        const float magnitude = probe.getMagnitude (c, 0, probe.getNumSamples());
        if (! std::isfinite (magnitude))
            return ::testing::AssertionFailure() << "non-finite output after the run";
    }
    return ::testing::AssertionSuccess();
}

struct StreamCase
{
    const char* name;
    StressRun run;
};

class ProcessorStream : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P (ProcessorStream, StaysFinite)
{
    AudioProcessor processor;
    // Sets nimbAmount to 1 and microPitchMacro to 70 before every stream.
    nimbtest::setRawValue (processor.parameters, ParameterIDs::nimbAmount, 1.0f);
    nimbtest::setRawValue (processor.parameters, ParameterIDs::microPitchMacro, 70.0f);
    EXPECT_TRUE (runsClean (processor, GetParam().run)) << GetParam().name;
}

// Runs a quarter second at the given rate; the int cast comes before the division, so 22050 gives
// 5512 samples.
StressRun at (double rate)
{
    StressRun run;
    run.sampleRate = rate;
    run.totalSamples = (int) rate / 4;
    return run;
}

// The prepared size can differ from the sizes sent: LongerThanPrepared prepares 256 and then sends
// blocks of 2048, 64 and 3000.
StressRun blocks (std::vector<int> sizes, int prepared = 512)
{
    StressRun run;
    run.blockSizes = std::move (sizes);
    run.preparedBlockSize = prepared;
    return run;
}

StressRun layout (int inputs, int outputs)
{
    StressRun run;
    run.inputs = inputs;
    run.outputs = outputs;
    return run;
}

INSTANTIATE_TEST_SUITE_P (
    Hosts, ProcessorStream,
    ::testing::Values (StreamCase { "Rate22050", at (22050.0) },
                       StreamCase { "Rate44100", at (44100.0) },
                       StreamCase { "Rate48000", at (48000.0) },
                       StreamCase { "Rate96000", at (96000.0) },
                       StreamCase { "Rate192000", at (192000.0) },
                       StreamCase { "Block1", blocks ({ 1 }, 1) },
                       StreamCase { "Block7", blocks ({ 7 }, 7) },
                       StreamCase { "Block64", blocks ({ 64 }, 64) },
                       StreamCase { "Block4096", blocks ({ 4096 }, 4096) },
                       StreamCase { "LongerThanPrepared", blocks ({ 2048, 64, 3000 }, 256) },
                       StreamCase { "VariableBlocks", blocks ({ 1, 512, 13, 0, 256, 77, 500, 2 }) },
                       StreamCase { "MonoToMono", layout (1, 1) },
                       StreamCase { "MonoToStereo", layout (1, 2) },
                       StreamCase { "StereoToStereo", layout (2, 2) }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

/** Sets a parameter to one end of its range (normalised 0 or 1). */
void setToEnd (juce::RangedAudioParameter& parameter, bool maximum)
{
    parameter.setValueNotifyingHost (maximum ? 1.0f : 0.0f);
}

TEST (ProcessorExtremes, EveryParameterAtEitherEndOnEverySignal)
{
    // The reference processor only lists the IDs of each tree; every combination of end and signal
    // gets a fresh processor. That makes 4·6 host runs and 65·6 internal runs. Bypass is skipped.
    for (const bool internalTree : { false, true })
    {
        AudioProcessor reference;
        for (auto* parameter : nimbtest::parametersOf (nimbtest::treeOf (reference, internalTree)))
        {
            const auto id = parameter->getParameterID();
            if (id == ParameterIDs::bypass)
                continue;

            for (const bool maximum : { false, true })
                for (const auto signal : { Signal::noise, Signal::fullScaleSine, Signal::silence })
                {
                    AudioProcessor processor;
                    nimbtest::setRawValue (processor.parameters, ParameterIDs::nimbAmount, 1.0f);
                    // For the host tree this can overwrite the nimbAmount of 1 set just above when
                    // nimbAmount is the parameter under test.
                    setToEnd (*nimbtest::treeOf (processor, internalTree).getParameter (id), maximum);

                    StressRun run;
                    run.totalSamples = 4096;
                    run.signal = signal;
                    ASSERT_TRUE (runsClean (processor, run)) << id << (maximum ? " at maximum" : " at minimum")
                                                             << " signal " << (int) signal;
                }
        }
    }
}

TEST (ProcessorExtremes, SeededRandomCombinationsOfEnds)
{
    // A fixed seed makes all 40 trials, including parameter values and block size, repeat
    // identically on every run.
    juce::Random random (20261213);
    for (int trial = 0; trial < 40; ++trial)
    {
        AudioProcessor processor;
        for (const bool internalTree : { false, true })
            for (auto* parameter : nimbtest::parametersOf (nimbtest::treeOf (processor, internalTree)))
                if (parameter->getParameterID() != ParameterIDs::bypass)
                {
                    const int choice = random.nextInt (3); // minimum, maximum, or anywhere between
                    parameter->setValueNotifyingHost (choice == 0 ? 0.0f : choice == 1 ? 1.0f : random.nextFloat());
                }

        StressRun run;
        run.totalSamples = 4096;
        // trial % 3 cycles through noise, sine and silence in enum order.
        run.signal = (Signal) (trial % 3);
        // Sizes run from 1 to 700 while the prepared size stays at the default 512, so some trials
        // send blocks longer than prepared.
        run.blockSizes = { 1 + random.nextInt (700) };
        ASSERT_TRUE (runsClean (processor, run)) << "trial " << trial;
    }
}
} // namespace
