/*
 * Checks the processor's two parameter trees: the host tree that a host sees and automates, and
 * the internal tree of tuning parameters. The tests pin down IDs, names, order, automation flags,
 * defaults, ranges and choice lists. They also check that the microPitchMacro copies in the two
 * trees are separate objects, and that the processor's raw-value lookup takes the host copy first.
 * Parameterised suites cover the default table and the mono/stereo bus-layout rule, and each case
 * builds a fresh AudioProcessor.
 */
#include "processor/ParameterIDs.h"
#include "support/ProcessorTools.h"

using namespace nimbtest;

namespace
{
// Gives each test its own default-constructed processor, so values set in one test never leak into
// another.
class ParameterLayoutTest : public ::testing::Test
{
protected:
    AudioProcessor processor;
};

// Collects parameter IDs in the order parametersOf yields them, so tests can check both membership
// and position.
juce::StringArray idsOf (juce::AudioProcessorValueTreeState& tree)
{
    juce::StringArray ids;
    for (auto* parameter : parametersOf (tree))
        ids.add (parameter->getParameterID());
    return ids;
}
} // namespace

TEST_F (ParameterLayoutTest, HostSeesExactlyTheFiveParametersInOrder)
{
    struct Expected
    {
        const char* id;
        const char* name;
        bool automatable;
    };
    // Spelt out rather than taken from ParameterIDs: these are the names hosts store and
    // automate, so a changed constant must fail here.
    const Expected expected[] = {
        { "nimbAmount", "Mix", true },
        { "microPitchMacro", "Stereo", true },
        { "wetOnly", "Wet Only", true },
        { "outputTrimDb", "Output Gain", true },
        { "bypass", "Bypass", false },
    };

    // The published list must match the table one-to-one and in order, so the size is asserted
    // first: a mismatch stops the test before the loop indexes past the table.
    const auto& published = processor.getParameters();
    ASSERT_EQ (published.size(), (int) std::size (expected));

    for (int i = 0; i < published.size(); ++i)
    {
        // Every published parameter must be a RangedAudioParameter; a null cast stops the test
        // before the ID, name and flag checks dereference it.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (published[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected[i].id);
        // A maximum length of 100 is long enough that the full name comes back untruncated.
        EXPECT_EQ (parameter->getName (100), expected[i].name);
        EXPECT_EQ (parameter->isAutomatable(), expected[i].automatable) << expected[i].id;
    }

    // The host must find the host tree's bypass object as the processor's bypass control, not some
    // other object with the same ID.
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter (ParameterIDs::bypass));
}

TEST_F (ParameterLayoutTest, InternalTreeHoldsTheSixtyFiveTuningParameters)
{
    // The internal tree starts with microPitchMacro and ends with chorusPan; any reordering or
    // added parameter moves one of these checks.
    const auto ids = idsOf (processor.internalParameters);
    ASSERT_EQ (ids.size(), 65);
    EXPECT_EQ (ids[0], ParameterIDs::microPitchMacro);
    EXPECT_EQ (ids[64], ParameterIDs::chorusPan);

    // The four host-only IDs must not appear in the internal tree; microPitchMacro is the one ID
    // both trees share.
    for (const auto* hostOnly : { ParameterIDs::nimbAmount, ParameterIDs::wetOnly, ParameterIDs::outputTrimDb, ParameterIDs::bypass })
        EXPECT_FALSE (ids.contains (hostOnly)) << hostOnly;

    // Inside the internal tree only microPitchMacro is automatable; every other tuning parameter
    // must report false.
    for (auto* parameter : parametersOf (processor.internalParameters))
        EXPECT_EQ (parameter->isAutomatable(), parameter->getParameterID() == ParameterIDs::microPitchMacro)
            << parameter->getParameterID();
}

TEST_F (ParameterLayoutTest, EveryParameterHasVersionHintOneAndNoLabel)
{
    // Runs over the host tree (false) and then the internal tree (true), so both layouts keep
    // version hint 1 and an empty label.
    for (const bool internalTree : { false, true })
        for (auto* parameter : parametersOf (treeOf (processor, internalTree)))
        {
            EXPECT_EQ (parameter->getVersionHint(), 1) << parameter->getParameterID();
            EXPECT_TRUE (parameter->getLabel().isEmpty()) << parameter->getParameterID();
        }
}

TEST_F (ParameterLayoutTest, MicroPitchMacroExistsTwiceAsSeparateObjects)
{
    auto* hostCopy = processor.parameters.getParameter (ParameterIDs::microPitchMacro);
    auto* internalCopy = processor.internalParameters.getParameter (ParameterIDs::microPitchMacro);
    // Distinct pointers mean setting one copy cannot move the other; the next checks show that
    // name and range still agree.
    ASSERT_NE (hostCopy, internalCopy);
    EXPECT_EQ (hostCopy->getName (100), internalCopy->getName (100));
    EXPECT_EQ (hostCopy->getNormalisableRange().start, internalCopy->getNormalisableRange().start);
    EXPECT_EQ (hostCopy->getNormalisableRange().end, internalCopy->getNormalisableRange().end);

    // Setting the host copy to 75 leaves the internal copy at its default of 20, which proves the
    // two hold separate values.
    setRawValue (processor.parameters, ParameterIDs::microPitchMacro, 75.0f);
    EXPECT_FLOAT_EQ (rawValue (processor.parameters, ParameterIDs::microPitchMacro), 75.0f);
    EXPECT_FLOAT_EQ (rawValue (processor.internalParameters, ParameterIDs::microPitchMacro), 20.0f);

    // The processor's own reads take the host's copy.
    EXPECT_FLOAT_EQ (processor.findRawParameterValue (ParameterIDs::microPitchMacro)->load(), 75.0f);
    // eq2Q exists only in the internal tree, so the lookup falls through to that tree's own
    // atomic; an ID in neither tree gives nullptr.
    EXPECT_EQ (processor.findRawParameterValue (ParameterIDs::eq2Q), processor.internalParameters.getRawParameterValue (ParameterIDs::eq2Q));
    EXPECT_EQ (processor.findRawParameterValue ("noSuchParameter"), nullptr);
}

// One row of the default table: the raw default, the expected normalised default, and the range
// ends. For example, outputTrimDb at 0 in -12..12 normalises to 0.5.
struct DefaultCase
{
    const char* id;
    float rawDefault;
    float normalisedDefault; // negative: not checked
    float minimum;
    float maximum;
};

class ParameterDefaultTest : public ::testing::TestWithParam<DefaultCase>
{
protected:
    AudioProcessor processor;
};

// Looks the ID up in the host tree first and uses the internal tree only when the host tree lacks
// it, so microPitchMacro is checked through its host copy.
TEST_P (ParameterDefaultTest, StartsAtItsDefault)
{
    const auto& c = GetParam();
    auto& tree = processor.parameters.getParameter (c.id) != nullptr ? processor.parameters : processor.internalParameters;
    auto* parameter = tree.getParameter (c.id);
    ASSERT_NE (parameter, nullptr);

    EXPECT_FLOAT_EQ (rawValue (tree, c.id), c.rawDefault);
    EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, c.minimum);
    EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, c.maximum);
    // Rows with a negative normalised default skip the normalised checks. Otherwise both the
    // stored default and the current value must sit within 1e-3 of it, e.g. axGeneratorMode index
    // 1 of 0..4 gives 0.25.
    if (c.normalisedDefault >= 0.0f)
    {
        EXPECT_NEAR (parameter->getDefaultValue(), c.normalisedDefault, 1.0e-3f);
        EXPECT_NEAR (parameter->getValue(), c.normalisedDefault, 1.0e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    RangeEndsAndOddDefaults, ParameterDefaultTest,
    ::testing::Values (
        DefaultCase { ParameterIDs::nimbAmount, 0.0f, 0.0f, 0.0f, 1.0f },
        DefaultCase { ParameterIDs::lowShelfGainDb, -18.0f, 0.0f, -18.0f, 18.0f },
        DefaultCase { ParameterIDs::wetLowcutHz, 20.0f, 0.0f, 20.0f, 8000.0f },
        DefaultCase { ParameterIDs::autoGainStrength, 100.0f, 1.0f, 0.0f, 100.0f },
        DefaultCase { ParameterIDs::lowShelfFreqHz, 1000.0f, 1.0f, 20.0f, 1000.0f },
        DefaultCase { ParameterIDs::eq1FreqHz, 20000.0f, 1.0f, 20.0f, 20000.0f },
        DefaultCase { ParameterIDs::axAmount, 1.0f, 1.0f, 0.0f, 1.0f },
        DefaultCase { ParameterIDs::axSaturationShape, 1.0f, 1.0f, 0.0f, 1.0f },
        DefaultCase { ParameterIDs::microPitchMixPlateauStart, 50.0f, -1.0f, 1.0f, 99.0f },
        DefaultCase { ParameterIDs::microPitchMixPlateauEnd, 50.0f, -1.0f, 1.0f, 99.0f },
        DefaultCase { ParameterIDs::axGeneratorMode, 1.0f, 0.25f, 0.0f, 4.0f },
        DefaultCase { ParameterIDs::eq2FreqHz, 5216.0f, 0.624f, 20.0f, 20000.0f },
        DefaultCase { ParameterIDs::axPreHighpassHz, 690.0f, -1.0f, 0.0f, 8000.0f },
        DefaultCase { ParameterIDs::axPostLowcutHz, 826.0f, -1.0f, 0.0f, 8000.0f },
        DefaultCase { ParameterIDs::microPitchMacro, 20.0f, 0.2f, 0.0f, 100.0f },
        DefaultCase { ParameterIDs::outputTrimDb, 0.0f, 0.5f, -12.0f, 12.0f },
        DefaultCase { ParameterIDs::wetOnly, 0.0f, 0.0f, 0.0f, 1.0f },
        DefaultCase { ParameterIDs::bypass, 0.0f, 0.0f, 0.0f, 1.0f },
        DefaultCase { ParameterIDs::inputAutoGainEnabled, 1.0f, 1.0f, 0.0f, 1.0f },
        DefaultCase { ParameterIDs::lowShelfQ, 0.584f, -1.0f, 0.1f, 4.0f },
        DefaultCase { ParameterIDs::eq2Q, 0.472f, -1.0f, 0.1f, 10.0f },
        DefaultCase { ParameterIDs::preDeEsserQ, 0.5f, -1.0f, 0.1f, 10.0f },
        DefaultCase { ParameterIDs::postDeEsserQ, 0.35f, -1.0f, 0.1f, 10.0f },
        DefaultCase { ParameterIDs::preDeEsserThresholdDb, -10.0f, -1.0f, -40.0f, 20.0f },
        DefaultCase { ParameterIDs::postDeEsserThresholdDb, -3.0f, -1.0f, -40.0f, 20.0f },
        DefaultCase { ParameterIDs::preDeEsserRatio, 6.0f, -1.0f, 1.0f, 20.0f },
        DefaultCase { ParameterIDs::postDeEsserRatio, 4.0f, -1.0f, 1.0f, 20.0f },
        DefaultCase { ParameterIDs::preDeEsserFreqHz, 8000.0f, -1.0f, 1000.0f, 16000.0f },
        DefaultCase { ParameterIDs::postDeEsserFreqHz, 8000.0f, -1.0f, 1000.0f, 16000.0f },
        DefaultCase { ParameterIDs::preDeEsserRangeDb, -8.0f, -1.0f, -24.0f, 0.0f },
        DefaultCase { ParameterIDs::postDeEsserRangeDb, -8.0f, -1.0f, -24.0f, 0.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.id); });

// Zero lies inside the 0..8000 range of both filters, so setting it must read back as exactly 0
// with no snapping to a minimum.
TEST_F (ParameterLayoutTest, ZeroHertzIsALegalFilterSetting)
{
    for (const auto* id : { ParameterIDs::axPreHighpassHz, ParameterIDs::axPostLowcutHz })
    {
        setRawValue (processor.internalParameters, id, 0.0f);
        EXPECT_EQ (rawValue (processor.internalParameters, id), 0.0f) << id;
    }
}

TEST_F (ParameterLayoutTest, GeneratorChoicesInIndexOrder)
{
    // A failed cast to AudioParameterChoice means the parameter is no longer a choice, and the
    // test stops there.
    auto* generator = dynamic_cast<juce::AudioParameterChoice*> (processor.internalParameters.getParameter (ParameterIDs::axGeneratorMode));
    ASSERT_NE (generator, nullptr);
    EXPECT_EQ (generator->choices,
               juce::StringArray ({ "Soft Rectifier", "Biased Tube", "Diode Pair", "Triode Bend", "Legacy Asym" }));
    // The default choice is index 1, the second entry in the list.
    EXPECT_EQ (generator->getIndex(), 1);
}

TEST (ParameterLayout, EachCallMakesFreshObjects)
{
    // With false the layout holds the five host parameters, as the size asserts below show;
    // calling it twice must yield independent objects.
    auto first = AudioProcessor::createParameterLayout (false);
    auto second = AudioProcessor::createParameterLayout (false);

    // A value tree state takes ownership of what the layout holds; two of them side by side
    // only work when no object is shared.
    juce::AudioProcessorGraph ownerA, ownerB;
    juce::AudioProcessorValueTreeState a (ownerA, nullptr, "A", std::move (first));
    juce::AudioProcessorValueTreeState b (ownerB, nullptr, "B", std::move (second));
    ASSERT_EQ (ownerA.getParameters().size(), 5);
    ASSERT_EQ (ownerB.getParameters().size(), 5);
    // Compares the two owners slot by slot; any shared pointer would mean one object owned by two
    // trees.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE (ownerA.getParameters()[i], ownerB.getParameters()[i]);
}

struct LayoutCase
{
    const char* label;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool accepted;
};

class BusLayoutRuleTest : public ::testing::TestWithParam<LayoutCase>
{
};

// Builds a layout with one input bus and one output bus and asks the processor whether it accepts
// it. Mono or stereo input is accepted only when the output is the same set or mono widens to
// stereo.
TEST_P (BusLayoutRuleTest, FollowsTheMonoStereoRule)
{
    const auto& c = GetParam();
    AudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, BusLayoutRuleTest,
    ::testing::Values (
        LayoutCase { "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        LayoutCase { "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
        LayoutCase { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        LayoutCase { "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        LayoutCase { "SurroundIn", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "QuadOut", juce::AudioChannelSet::mono(), juce::AudioChannelSet::quadraphonic(), false },
        LayoutCase { "LcrIn", juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "DisabledIn", juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "DisabledOut", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), false },
        LayoutCase { "DiscreteTwoIn", juce::AudioChannelSet::discreteChannels (2), juce::AudioChannelSet::stereo(), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.label); });

// A layout with no buses at all, or with an output bus but no input bus, must be refused.
TEST (BusLayoutRule, MissingBusesCountAsDisabled)
{
    AudioProcessor processor;
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.isBusesLayoutSupported (noBuses));

    juce::AudioProcessor::BusesLayout outputOnly;
    outputOnly.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (outputOnly));
}
