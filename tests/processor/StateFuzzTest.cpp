/*
 * Fuzzes state restore. A StateFuzzer with a fixed seed turns one valid saved state into a stream
 * of damaged blocks. It flips bytes, cuts the block, writes a false length, rewrites value or id
 * attributes, cuts or repeats slices of the XML text, inserts raw bytes, or makes random blobs.
 * The test feeds 4000 of these, in order, to one prepared processor, so damage left by one
 * iteration carries into the next. After each blob every parameter must be legal. Every 50th
 * iteration a noise block must come out finite, and the state must save and reload to the same
 * values.
 */
#include "processor/ParameterIDs.h"
#include "support/ProcessorTools.h"

#include <random>

using namespace nimbtest;

namespace
{
// Seeds both the mutation engine and the audio noise, so every run produces the same blobs and a
// failing iteration can be replayed.
constexpr std::uint32_t fuzzSeed = 0x4e696d62;
constexpr int fuzzIterations = 4000;
// Iterations 0, 50, 100 and so on run audio and a reload: 80 checks over 4000 iterations.
constexpr int checkAudioEveryIterations = 50;

// Texts chosen to break number parsing: non-finite words, overflow and underflow, malformed
// numbers, empty and blank strings, and non-ASCII bytes.
const char* const hostileTexts[] = { "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "abc", "", " ", "1e300",
                                     "-1e300", "0x7f", "1.5.5", "--1", "1e", ".", "+", "3.4e38", "-0", "1e-320",
                                     "\xc3\xa9", "\xff\xfe", "&amp;", "99999999999999999999999" };

// Ids planted over real ones: a legacy name, host ids, the tree tag names, an empty id and an
// unknown one. Values then land on other parameters or duplicate an id already present.
const char* const idsToPlant[] = { "dryEnabled", ParameterIDs::wetOnly, ParameterIDs::bypass, ParameterIDs::nimbAmount, ParameterIDs::microPitchMacro, ParameterIDs::axGeneratorMode,
                                   "", "InternalParameters", "unknownThing", ParameterIDs::chorusPan, "Parameters" };

// Keeps the valid block both whole and as bare XML text, and derives each mutation from one of
// them through one shared engine, so each result depends on how many were drawn before.
class StateFuzzer
{
public:
    // Needs a block of at least 9 bytes: validText skips the 8-byte header and drops the trailing
    // NUL.
    explicit StateFuzzer (const juce::MemoryBlock& validState)
        : valid (static_cast<const char*> (validState.getData()), validState.getSize()),
          validText (valid.substr (8, valid.size() - 9))
    {
    }

    std::string next()
    {
        // Nine equally likely strategies. Cases 0 to 2 damage the binary wrapping; 3 to 6 damage
        // the text and rewrap it with a correct length; 7 is noise; 8 stacks id and value rewrites
        // under a final byte flip.
        switch (pick (9))
        {
            case 0: return flipBytes (valid);
            // A prefix from 0 bytes up to the full block, so the header itself can be cut.
            case 1: return valid.substr (0, (size_t) pick ((int) valid.size() + 1));
            case 2: return withLength (valid, plausibleLength (valid.size()));
            case 3: return wrap (replaceValues (validText));
            case 4: return wrap (plantIds (validText));
            case 5: return wrap (cutOrRepeatSlice (validText));
            case 6: return wrap (insertRawBytes (validText));
            case 7: return randomBlob();
            default: return flipBytes (wrap (replaceValues (plantIds (validText))));
        }
    }

private:
    // Uniform over 0 to count - 1; count must be at least 1.
    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (engine); }

    template <typename T, size_t n>
    const T& pickFrom (const T (&items)[n])
    {
        return items[(size_t) pick ((int) n)];
    }

    // Rebuilds the header and trailing NUL around text, giving text.size() + 9 bytes with an exact
    // length field, so only the text inside is damaged.
    static std::string wrap (const std::string& text)
    {
        std::string block = "VC2!";
        block.append (4, '\0');
        block += text;
        block += '\0';
        return withLength (block, (std::uint32_t) text.size());
    }

    // Writes length little-endian into bytes 4 to 7, so 0x01020304 becomes 04 03 02 01; blocks
    // under 8 bytes come back unchanged.
    static std::string withLength (std::string block, std::uint32_t length)
    {
        if (block.size() >= 8)
            for (int i = 0; i < 4; ++i)
                block[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);
        return block;
    }

    std::uint32_t plausibleLength (size_t size)
    {
        // size is the whole block, so textSize is the true text length. A 1009-byte block gives
        // 1000, and case 2 then yields 1002 to 1065.
        const auto textSize = (std::uint32_t) size - 9;
        switch (pick (8))
        {
            case 0: return 0;
            case 1: return textSize + 1;
            case 2: return textSize + 2 + (std::uint32_t) pick (64);
            // Anything from textSize - 1 down to 0: always short of the real text.
            case 3: return textSize - 1 - (std::uint32_t) pick ((int) textSize);
            // Extremes follow: the largest positive signed value, all ones, sign-bit values, then
            // any 32-bit value.
            case 4: return 0x7fffffffu;
            case 5: return 0xffffffffu;
            case 6: return 0x80000000u + (std::uint32_t) pick (1000);
            default: return (std::uint32_t) engine();
        }
    }

    std::string flipBytes (std::string block)
    {
        // 1 to 16 flips, each XOR with 1 to 255, so a single flip always changes its byte, though
        // two flips on one position can cancel.
        const int flips = 1 + pick (16);
        for (int i = 0; i < flips && ! block.empty(); ++i)
            block[(size_t) pick ((int) block.size())] ^= (char) (1 + pick (255));
        return block;
    }

    /** Rewrites some of the value attributes with texts no parameter can take. */
    std::string replaceValues (std::string text) { return replaceAttributes (std::move (text), "value=\"", 12, hostileTexts); }

    /** Renames some entries, so values land on parameters they were not written for. */
    std::string plantIds (std::string text) { return replaceAttributes (std::move (text), "id=\"", 20, idsToPlant); }

    /** Replaces the text of some attributes opened by `key` with picks from `pool`; how many is
        itself drawn, from every one down to one in `rarest + 1`. */
    template <size_t n>
    std::string replaceAttributes (std::string text, const std::string& key, int rarest, const char* const (&pool)[n])
    {
        // oneIn comes out 1 to rarest, and each matched attribute is replaced with chance 1/oneIn:
        // at 1 every one is rewritten.
        const int oneIn = 1 + pick (rarest);
        // Resuming at at + 1 instead of past the replacement still finds the next key, since no
        // pool text contains either key.
        for (size_t at = text.find (key); at != std::string::npos; at = text.find (key, at + 1))
        {
            const auto start = at + key.size();
            const auto end = text.find ('"', start);
            // An unclosed quote ends the walk, leaving later keys untouched.
            if (end == std::string::npos)
                break;
            if (pick (oneIn) == 0)
                text.replace (start, end - start, pickFrom (pool));
        }
        return text;
    }

    std::string cutOrRepeatSlice (std::string text)
    {
        // from lies in 0 to size - 1 and length in 0 to size - from; size 10 with from 7 gives 0
        // to 3. text must not be empty.
        const auto from = (size_t) pick ((int) text.size());
        const auto length = (size_t) pick ((int) (text.size() - from) + 1);
        if (pick (2) == 0)
            text.erase (from, length);
        else
            text.insert ((size_t) pick ((int) text.size() + 1), text.substr (from, length));
        return text;
    }

    std::string insertRawBytes (std::string text)
    {
        const int count = 1 + pick (8);
        for (int i = 0; i < count; ++i)
            text.insert ((size_t) pick ((int) text.size() + 1), 1, (char) pick (256));
        return text;
    }

    std::string randomBlob()
    {
        std::string block ((size_t) pick (64), '\0');
        for (auto& byte : block)
            byte = (char) pick (256);
        // Half the blocks of 8 bytes or more get the magic and a length from 0 to size + 3, which
        // can run past the block.
        if (block.size() >= 8 && pick (2) == 0)
        {
            block.replace (0, 4, "VC2!");
            block = withLength (block, (std::uint32_t) pick ((int) block.size() + 4));
        }
        return block;
    }

    std::mt19937 engine { fuzzSeed };
    const std::string valid;
    const std::string validText;
};

/** Both trees' values, less the internal microPitchMacro: every processed block stores the
    host value into it without notifying the tree, so a save still carries the restored one. */
std::vector<float> comparableSnapshot (AudioProcessor& processor)
{
    auto values = snapshot (processor);
    // The slot is located by the host tree's parameter count, so it follows any change in that
    // count.
    values[parametersOf (processor.parameters).size()] = 0.0f;
    return values;
}

// False at the first NaN or infinity in any channel; a buffer without samples counts as finite.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST (StateFuzz, MutatedStatesLeaveEveryParameterLegal)
{
    AudioProcessor source;
    // Off-default values make any applied mutation show as a change in the saved state.
    setEveryParameterOffDefault (source);
    StateFuzzer fuzzer (saveState (source));

    AudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    juce::Random noise (fuzzSeed);

    int applied = 0;
    for (int iteration = 0; iteration < fuzzIterations; ++iteration)
    {
        const auto blob = fuzzer.next();
        // Saved before each restore, so applied counts blobs that changed something, not drift
        // from the first state.
        const auto before = saveState (processor);
        processor.setStateInformation (blob.data(), (int) blob.size());

        const auto result = everyParameterLegal (processor);
        ASSERT_TRUE (result) << "iteration " << iteration;
        if (saveState (processor) != before)
            ++applied;

        if (iteration % checkAudioEveryIterations == 0)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, noise.nextFloat() * 2.0f - 1.0f);
            processor.processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer)) << "iteration " << iteration;
            ASSERT_TRUE (std::isfinite (processor.outputLevelDb.load()));

            // What a mangled state left behind must itself save and load cleanly.
            AudioProcessor reloaded;
            restoreState (reloaded, saveState (processor));
            // comparableSnapshot drops the microPitchMacro slot that processBlock just overwrote.
            ASSERT_EQ (comparableSnapshot (reloaded), comparableSnapshot (processor)) << "iteration " << iteration;
        }
    }

    // The mutations have to reach the parameters, or the run proves nothing.
    EXPECT_GT (applied, fuzzIterations / 10);
}
