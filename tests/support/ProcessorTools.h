/*
 * Helpers for tests that drive both parameter trees of AudioProcessor: the host tree `parameters`
 * and the `internalParameters` tree. Every walk visits the host tree first and each tree in its
 * owner's order, so two snapshots compare index by index. saveState and restoreState go through
 * the processor's own state calls. wrapStateBytes and wrapStateText build a state block by hand,
 * so a test can feed arbitrary XML to setStateInformation.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace nimbtest
{
inline juce::AudioProcessorValueTreeState& treeOf (AudioProcessor& processor, bool internalTree)
{
    return internalTree ? processor.internalParameters : processor.parameters;
}

/** Every parameter of one tree, in the order its owner lists them. */
inline std::vector<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessorValueTreeState& tree)
{
    std::vector<juce::RangedAudioParameter*> result;
    // Lists every parameter of the processor the tree was built on. A parameter that is not a
    // RangedAudioParameter becomes null after the cast.
    for (auto* parameter : tree.processor.getParameters())
        result.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameter));
    return result;
}

inline float rawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* value = tree.getRawParameterValue (id);
    // EXPECT rather than ASSERT, because the function must still return a value; the NaN makes any
    // later comparison fail.
    EXPECT_NE (value, nullptr) << id;
    return value != nullptr ? value->load() : std::nanf ("");
}

inline void setRawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    // On failure ASSERT_NE returns from this void function, so a null parameter is never used.
    ASSERT_NE (parameter, nullptr) << id;
    // The value is given in the parameter's own units and goes through its normalised form, so the
    // tree snaps it to the parameter's grid.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Moves every parameter of both trees off its default, each to its own legal value. */
inline void setEveryParameterOffDefault (AudioProcessor& processor)
{
    for (const bool internalTree : { false, true })
    {
        auto& tree = treeOf (processor, internalTree);
        int index = 0;
        for (auto* parameter : parametersOf (tree))
        {
            // The offset grows by 0.011 per index: index 0 gets 0.37 and index 3 gets 0.403. fmod
            // wraps the sum, so a default of 0.8 moves to 0.17.
            const auto offset = 0.37f + 0.011f * (float) index++;
            const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
            // A switch is flipped instead, because adding 0.37 to a default of 0 would still leave
            // it off.
            parameter->setValueNotifyingHost (isSwitch ? 1.0f - parameter->getDefaultValue()
                                                       : std::fmod (parameter->getDefaultValue() + offset, 1.0f));
        }
    }
}

/** The raw value of every parameter of both trees, host tree first. */
inline std::vector<float> snapshot (AudioProcessor& processor)
{
    std::vector<float> values;
    for (const bool internalTree : { false, true })
    {
        auto& tree = treeOf (processor, internalTree);
        for (auto* parameter : parametersOf (tree))
            values.push_back (tree.getRawParameterValue (parameter->getParameterID())->load());
    }
    return values;
}

inline juce::MemoryBlock saveState (AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** The framework's state wrapping around an XML text: magic, length, text, a zero byte. */
inline juce::MemoryBlock wrapStateBytes (const std::string& utf8)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    // The length is written little-endian on any host: a 4-byte text gives 04 00 00 00.
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) utf8.size());
    block.append (&length, 4);
    block.append (utf8.data(), utf8.size());
    // The string literal supplies the single zero byte that ends the block.
    block.append ("", 1);
    return block;
}

inline juce::MemoryBlock wrapStateText (const juce::String& xmlText)
{
    return wrapStateBytes (xmlText.toStdString());
}

inline juce::String stateXmlText (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // A block that is not readable state gives the empty string. The output is on one line and has
    // no header, so tests can compare it as text.
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

/** Every parameter of both trees holds a finite raw value inside its range, with a finite
    normalised value between 0 and 1. */
inline ::testing::AssertionResult everyParameterLegal (AudioProcessor& processor)
{
    for (const bool internalTree : { false, true })
    {
        auto& tree = treeOf (processor, internalTree);
        for (auto* parameter : parametersOf (tree))
        {
            const auto& range = parameter->getNormalisableRange();
            const auto raw = tree.getRawParameterValue (parameter->getParameterID())->load();
            const auto normalised = parameter->getValue();
            // The isfinite checks come first, because a NaN fails every ordered comparison and
            // would otherwise pass the range checks.
            if (! std::isfinite (raw) || raw < range.start || raw > range.end || ! std::isfinite (normalised)
                || normalised < 0.0f || normalised > 1.0f)
                return ::testing::AssertionFailure()
                       << (internalTree ? "internal " : "host ") << parameter->getParameterID() << " raw " << raw
                       << " normalised " << normalised;
        }
    }
    return ::testing::AssertionSuccess();
}
} // namespace nimbtest
