/*
 * Checks saving and restoring the processor's two parameter trees. It covers the saved block's
 * binary XML layout, exact round trips, the flat legacy layout and the legacy dryEnabled switch,
 * and duplicate ids and attributes. It also covers unknown ids, blocks that must be rejected
 * without any change, and value texts that must become legal values. Most tests write XML text,
 * have wrapStateText add the framework's binary header, restore it, and read raw values back
 * through the host and internal trees. Several end with a save and a reload into a fresh
 * processor, to show that what a restore produced is stable.
 */
#include "processor/ParameterIDs.h"
#include "support/ProcessorTools.h"

using namespace nimbtest;

namespace
{
// Gives each test one default-constructed processor and raw-value readers for its host and
// internal trees.
class StateTest : public ::testing::Test
{
protected:
    /** Restores a state written as XML text around the framework's binary wrapping. */
    void restoreText (const juce::String& xmlText) { restoreState (processor, wrapStateText (xmlText)); }

    float host (const char* id) { return rawValue (processor.parameters, id); }
    float internal (const char* id) { return rawValue (processor.internalParameters, id); }

    AudioProcessor processor;
};

// id and value are pasted in without XML escaping, so they must hold no quotes, ampersands or
// angle brackets.
juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}
} // namespace

TEST_F (StateTest, SavedBlockIsTheFrameworksBinaryXml)
{
    const auto block = saveState (processor);
    // More than 9 bytes means the 8-byte header and the trailing NUL enclose some text.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field counts only the text: the total minus 8 header bytes and the NUL.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], '\0');
    // The declaration is exactly 38 characters, and rfind at position 0 tests it as a prefix.
    EXPECT_TRUE (std::string (bytes + 8, 38).rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) == 0);

    // Five host entries, then the internal tree as the last child.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    // Five host entries plus the internal tree, so index 5 is the last child.
    ASSERT_EQ (xml->getNumChildElements(), 6);
    auto* internalTree = xml->getChildElement (5);
    EXPECT_TRUE (internalTree->hasTagName ("InternalParameters"));
    EXPECT_EQ (internalTree->getNumChildElements(), 65);
    EXPECT_NE (internalTree->getChildByAttribute ("id", ParameterIDs::chorusPan), nullptr);
    // getChildByAttribute searches only the root's direct children, so each id must sit in the
    // host part, microPitchMacro included.
    for (const auto* id : { ParameterIDs::nimbAmount, ParameterIDs::microPitchMacro, ParameterIDs::wetOnly, ParameterIDs::outputTrimDb, ParameterIDs::bypass })
        EXPECT_NE (xml->getChildByAttribute ("id", id), nullptr) << id;
}

TEST_F (StateTest, RoundTripGivesBackBothTrees)
{
    setEveryParameterOffDefault (processor);
    const auto saved = snapshot (processor);

    AudioProcessor restored;
    // A fresh processor must differ first, or the equality after restore would prove nothing.
    ASSERT_NE (snapshot (restored), saved);
    restoreState (restored, saveState (processor));
    EXPECT_EQ (snapshot (restored), saved);
}

TEST_F (StateTest, LegacyFlatStateSortsEveryParameterIntoItsTree)
{
    AudioProcessor source;
    setEveryParameterOffDefault (source);

    // An earlier layout: every parameter at the root, no internal element. microPitchMacro
    // appears once and belongs to the host.
    juce::String text = "<Parameters>";
    // Writes every host parameter, then every internal one except microPitchMacro, as root-level
    // PARAM entries, with values turned to text.
    for (const bool internalTree : { false, true })
    {
        auto& tree = treeOf (source, internalTree);
        for (auto* parameter : parametersOf (tree))
            if (! (internalTree && parameter->getParameterID() == ParameterIDs::microPitchMacro))
                text << param (parameter->getParameterID(), juce::String (tree.getRawParameterValue (parameter->getParameterID())->load()));
    }
    text << "</Parameters>";

    restoreText (text);

    for (const bool internalTree : { false, true })
    {
        auto& tree = treeOf (source, internalTree);
        for (auto* parameter : parametersOf (tree))
        {
            const auto id = parameter->getParameterID();
            // The one id written once but held by both trees. The root entry goes to the host, and
            // the internal copy is expected at 20.
            if (internalTree && id == ParameterIDs::microPitchMacro)
                EXPECT_FLOAT_EQ (internal (ParameterIDs::microPitchMacro), 20.0f);
            else
                EXPECT_NEAR (rawValue (treeOf (processor, internalTree), id), tree.getRawParameterValue (id)->load(), 1.0e-4f) << id;
        }
    }
}

// One legacy dryEnabled element and the wetOnly it must produce; label names the generated test.
struct DryEnabledCase
{
    const char* label;
    const char* element; // a root-level PARAM
    float expectedWetOnly;
};

class DryEnabledTest : public StateTest, public ::testing::WithParamInterface<DryEnabledCase>
{
};

TEST_P (DryEnabledTest, BecomesTheInvertedWetOnly)
{
    restoreText (juce::String ("<Parameters>") + GetParam().element + "</Parameters>");
    // Switch values are exact, so plain equality is used.
    EXPECT_EQ (host (ParameterIDs::wetOnly), GetParam().expectedWetOnly);
    EXPECT_TRUE (everyParameterLegal (processor));
}

// Traced by the cases: value 1 gives wetOnly 0 and 0 gives 1. A missing value acts like 0, while
// unparsable or infinite texts leave wetOnly at 0.
INSTANTIATE_TEST_SUITE_P (
    LegacySwitch, DryEnabledTest,
    ::testing::Values (DryEnabledCase { "DryOn", "<PARAM id=\"dryEnabled\" value=\"1\"/>", 0.0f },
                       DryEnabledCase { "DryOff", "<PARAM id=\"dryEnabled\" value=\"0\"/>", 1.0f },
                       DryEnabledCase { "NoValue", "<PARAM id=\"dryEnabled\"/>", 1.0f },
                       DryEnabledCase { "DecimalForm", "<PARAM id=\"dryEnabled\" value=\"1.0e0\"/>", 0.0f },
                       DryEnabledCase { "NotANumberTakesTheDefault", "<PARAM id=\"dryEnabled\" value=\"abc\"/>", 0.0f },
                       DryEnabledCase { "InfinityTakesTheDefault", "<PARAM id=\"dryEnabled\" value=\"inf\"/>", 0.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.label); });

TEST_F (StateTest, TheFirstEntryOfAnIdWins)
{
    // wetOnly comes before dryEnabled, whose 1 would invert to 0; wetOnly staying 1 shows the
    // later legacy entry loses. Each duplicate pair, host and internal, resolves to its first
    // value.
    restoreText ("<Parameters>" + param (ParameterIDs::wetOnly, "1") + param ("dryEnabled", "1") + param (ParameterIDs::nimbAmount, "0.25")
                 + param (ParameterIDs::nimbAmount, "0.75") + "<InternalParameters>" + param (ParameterIDs::eq1GainDb, "3") + param (ParameterIDs::eq1GainDb, "-3")
                 + "</InternalParameters></Parameters>");
    EXPECT_EQ (host (ParameterIDs::wetOnly), 1.0f);
    EXPECT_FLOAT_EQ (host (ParameterIDs::nimbAmount), 0.25f);
    EXPECT_FLOAT_EQ (internal (ParameterIDs::eq1GainDb), 3.0f);
}

TEST_F (StateTest, RepeatedAttributesResolveToTheFirstInLiveValueAndNextSave)
{
    // Each PARAM repeats its value attribute; the first one is read in both trees.
    restoreText ("<Parameters><PARAM id=\"nimbAmount\" value=\"0.25\" value=\"0.75\"/><InternalParameters>"
                 "<PARAM id=\"eq1GainDb\" value=\"abc\" value=\"6\"/></InternalParameters></Parameters>");
    EXPECT_FLOAT_EQ (host (ParameterIDs::nimbAmount), 0.25f);
    // -1 is expected, so the unparsable first text is not replaced by the later 6.
    EXPECT_FLOAT_EQ (internal (ParameterIDs::eq1GainDb), -1.0f);

    AudioProcessor reloaded;
    restoreState (reloaded, saveState (processor));
    // The reload must match, so the value kept live is also the one saved.
    EXPECT_EQ (snapshot (reloaded), snapshot (processor));
}

TEST_F (StateTest, DryEnabledInsideTheInternalTreeIsCarriedWithoutEffect)
{
    // Honoured at root, dryEnabled 0 would set wetOnly to 1. Inside the internal tree it leaves
    // wetOnly at 0 and is still written back on save.
    restoreText ("<Parameters>" + param (ParameterIDs::wetOnly, "0") + "<InternalParameters>" + param ("dryEnabled", "0")
                 + "</InternalParameters></Parameters>");
    EXPECT_EQ (host (ParameterIDs::wetOnly), 0.0f);
    EXPECT_TRUE (stateXmlText (saveState (processor)).contains ("id=\"dryEnabled\""));
}

TEST_F (StateTest, EmptyRootRestoresEveryDefault)
{
    const auto defaults = snapshot (processor);
    // Moving every value off default first shows that restore resets what the state does not list,
    // rather than merging into it.
    setEveryParameterOffDefault (processor);
    restoreText ("<Parameters/>");
    EXPECT_EQ (snapshot (processor), defaults);
}

TEST_F (StateTest, RootTagInOtherLetterCaseIsAccepted)
{
    // The root tag is matched without regard to letter case.
    restoreText ("<PARAMETERS>" + param (ParameterIDs::nimbAmount, "0.5") + "</PARAMETERS>");
    EXPECT_FLOAT_EQ (host (ParameterIDs::nimbAmount), 0.5f);
    restoreText ("<parameters>" + param (ParameterIDs::nimbAmount, "0.125") + "</parameters>");
    EXPECT_FLOAT_EQ (host (ParameterIDs::nimbAmount), 0.125f);
}

TEST_F (StateTest, UnknownIdsTravelInTheInternalTree)
{
    // An unknown id at root, a PARAM with no id, and an unknown id with a NaN text inside the
    // internal tree.
    restoreText ("<Parameters>" + param ("fromAFutureVersion", "3") + "<PARAM value=\"2\"/>" + "<InternalParameters>"
                 + param ("alsoUnknown", "nan") + "</InternalParameters></Parameters>");

    const auto saved = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    auto* internalTree = xml->getChildByName ("InternalParameters");
    ASSERT_NE (internalTree, nullptr);
    ASSERT_NE (internalTree->getChildByAttribute ("id", "fromAFutureVersion"), nullptr);
    // The unknown entry's value text is carried unchanged.
    EXPECT_EQ (internalTree->getChildByAttribute ("id", "fromAFutureVersion")->getStringAttribute ("value"), "3");
    EXPECT_NE (internalTree->getChildByAttribute ("id", "alsoUnknown"), nullptr);
    // After a save the unknown root entry no longer sits at root.
    EXPECT_EQ (xml->getChildByAttribute ("id", "fromAFutureVersion"), nullptr);
    EXPECT_TRUE (everyParameterLegal (processor));
}

namespace
{
// A named recipe that turns a valid saved block into one the restore must reject.
struct RejectedCase
{
    const char* label;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> make;
};

// Overwrites bytes 4 to 7 with length in little-endian order on any host byte order; the block
// needs at least 8 bytes.
juce::MemoryBlock withLengthField (juce::MemoryBlock block, juce::uint32 length)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &littleEndian, 4);
    return block;
}

class RejectedStateTest : public ::testing::TestWithParam<RejectedCase>
{
};
} // namespace

TEST_P (RejectedStateTest, ChangesNothing)
{
    AudioProcessor source;
    setEveryParameterOffDefault (source);
    const auto valid = saveState (source);

    AudioProcessor processor;
    setEveryParameterOffDefault (processor);
    // nimbAmount 0.42 sets the processor apart from source, so a block that slipped through would
    // change the snapshot.
    setRawValue (processor.parameters, ParameterIDs::nimbAmount, 0.42f);
    const auto before = snapshot (processor);
    // The exact saved bytes are compared as well as the values.
    const auto savedBefore = saveState (processor);

    const auto block = GetParam().make (valid);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (snapshot (processor), before);
    EXPECT_EQ (saveState (processor), savedBefore);
}

INSTANTIATE_TEST_SUITE_P (
    Unusable, RejectedStateTest,
    ::testing::Values (
        RejectedCase { "WrongRoot", [] (const auto&) { return wrapStateText ("<Settings><PARAM id=\"nimbAmount\" value=\"1\"/></Settings>"); } },
        RejectedCase { "InternalTreeAsRoot", [] (const auto&) { return wrapStateText ("<InternalParameters/>"); } },
        RejectedCase { "EightBytes", [] (const auto& valid) { return juce::MemoryBlock (valid.getData(), 8); } },
        RejectedCase { "ZeroLength", [] (const auto&) { return juce::MemoryBlock(); } },
        RejectedCase { "LengthFieldZero", [] (const auto& valid) { return withLengthField (valid, 0); } },
        RejectedCase { "LengthFieldTopBitSet", [] (const auto& valid) { return withLengthField (valid, 0x80000010u); } },
        RejectedCase { "WrongMagic", [] (const auto& valid)
                       {
                           auto block = valid;
                           // A single changed magic byte must be enough to reject the block.
                           static_cast<char*> (block.getData())[0] = 'W';
                           return block;
                       } },
        // A multi-byte character cut short by the end of the text would walk the parser off
        // the end of its buffer.
        RejectedCase { "CutMultiByteCharacter", [] (const auto&)
                       { return wrapStateBytes ("<Parameters><PARAM id=\"nimbAmount\" value=\"1\"/></Parameters>\xf0"); } },
        RejectedCase { "NotXml", [] (const auto&) { return wrapStateText ("nimbAmount = 1"); } },
        RejectedCase { "BrokenXml", [] (const auto&) { return wrapStateText ("<Parameters><PARAM id=\"nimbAmount\" value=\"1\"></Parameters>"); } },
        RejectedCase { "Truncated", [] (const auto& valid) { return juce::MemoryBlock (valid.getData(), valid.getSize() / 2); } },
        RejectedCase { "PlainText", [] (const auto&)
                       {
                           const juce::String text ("just some bytes that are no state");
                           return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
                       } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.label); });

TEST (StateRestore, NullDataIsIgnored)
{
    AudioProcessor processor;
    const auto before = snapshot (processor);
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (snapshot (processor), before);
}

namespace
{
// What a hostile text must yield: the parameter's default, or its range start or end.
enum class Outcome { defaultValue, minimum, maximum };

struct HostileCase
{
    const char* label;
    const char* valueText;
    Outcome outcome;
};

class HostileValueTest : public ::testing::TestWithParam<HostileCase>
{
};

// One of each kind: host float, host switch, host bypass, internal float (skewed), internal
// switch, the choice, and the internal copy of microPitchMacro.
constexpr const char* hostileTargets[] = { ParameterIDs::nimbAmount, ParameterIDs::outputTrimDb, ParameterIDs::wetOnly, ParameterIDs::bypass, ParameterIDs::lowShelfFreqHz,
                                           ParameterIDs::eq1Enabled, ParameterIDs::axGeneratorMode, ParameterIDs::microPitchMacro };
} // namespace

TEST_P (HostileValueTest, LeavesEveryParameterLegal)
{
    const auto& c = GetParam();

    AudioProcessor processor;
    setEveryParameterOffDefault (processor);

    juce::String hostPart, internalPart;
    // Each target goes to the host part if the host tree knows its id, and to the internal part
    // otherwise.
    for (const auto* id : hostileTargets)
    {
        const auto element = "<PARAM id=\"" + juce::String (id) + "\" value=\"" + c.valueText + "\"/>";
        (processor.parameters.getParameter (id) != nullptr ? hostPart : internalPart) << element;
    }
    // microPitchMacro is in both trees and the loop sends it to the host part, so its internal
    // copy is added here.
    internalPart << "<PARAM id=\"microPitchMacro\" value=\"" << c.valueText << "\"/>";
    restoreState (processor, wrapStateText ("<Parameters>" + hostPart + "<InternalParameters>" + internalPart
                                            + "</InternalParameters></Parameters>"));

    EXPECT_TRUE (everyParameterLegal (processor));

    for (const bool internalTree : { false, true })
    {
        auto& tree = treeOf (processor, internalTree);
        for (const auto* id : hostileTargets)
        {
            auto* parameter = tree.getParameter (id);
            // Targets missing from this tree are checked in the other pass.
            if (parameter == nullptr)
                continue;
            const auto& range = parameter->getNormalisableRange();
            // getDefaultValue is normalised, so convertFrom0to1 turns it into the plain value that
            // rawValue returns.
            const float expected = c.outcome == Outcome::minimum   ? range.start
                                   : c.outcome == Outcome::maximum ? range.end
                                                                   : range.convertFrom0to1 (parameter->getDefaultValue());
            EXPECT_FLOAT_EQ (rawValue (tree, id), expected) << id;
        }
    }

    // What was legalised must survive the next save and restore unchanged.
    AudioProcessor again;
    restoreState (again, saveState (processor));
    EXPECT_EQ (snapshot (again), snapshot (processor));
}

// 1e999 overflows a double and counts as non-numeric, taking the default. 1e300 and 3.5e38 are
// finite doubles and clamp to the range end, though 3.5e38 lies beyond float's largest value.
INSTANTIATE_TEST_SUITE_P (
    Values, HostileValueTest,
    ::testing::Values (HostileCase { "Nan", "nan", Outcome::defaultValue },
                       HostileCase { "NanUpperCase", "NaN", Outcome::defaultValue },
                       HostileCase { "Inf", "inf", Outcome::defaultValue },
                       HostileCase { "MinusInf", "-inf", Outcome::defaultValue },
                       HostileCase { "Infinity", "Infinity", Outcome::defaultValue },
                       HostileCase { "Overflow", "1e999", Outcome::defaultValue },
                       HostileCase { "NegativeOverflow", "-1e999", Outcome::defaultValue },
                       HostileCase { "Text", "abc", Outcome::defaultValue },
                       HostileCase { "Empty", "", Outcome::defaultValue },
                       HostileCase { "Blank", "   ", Outcome::defaultValue },
                       HostileCase { "TrailingText", "0.5abc", Outcome::defaultValue },
                       HostileCase { "Hexadecimal", "0x10", Outcome::defaultValue },
                       HostileCase { "Huge", "1e300", Outcome::maximum },
                       HostileCase { "HugeBeyondFloat", "3.5e38", Outcome::maximum },
                       HostileCase { "LongDigitRun", "99999999999999999999999999999999999999999999999999", Outcome::maximum },
                       HostileCase { "NegativeHuge", "-1e300", Outcome::minimum }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.label); });

// Leading and trailing spaces, a plus sign and a capital E exponent are all taken as ordinary
// numbers.
TEST (StateRestore, ValuesInsideTheRangeAreTakenInAnyDecimalForm)
{
    AudioProcessor processor;
    restoreState (processor, wrapStateText ("<Parameters>" + param (ParameterIDs::nimbAmount, " 5e-1 ") + param (ParameterIDs::outputTrimDb, "+3.0")
                                            + "<InternalParameters>" + param (ParameterIDs::eq2FreqHz, "1.2E3")
                                            + "</InternalParameters></Parameters>"));
    EXPECT_FLOAT_EQ (rawValue (processor.parameters, ParameterIDs::nimbAmount), 0.5f);
    EXPECT_FLOAT_EQ (rawValue (processor.parameters, ParameterIDs::outputTrimDb), 3.0f);
    EXPECT_FLOAT_EQ (rawValue (processor.internalParameters, ParameterIDs::eq2FreqHz), 1200.0f);
}
