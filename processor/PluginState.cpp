#include "processor/PluginProcessor.h"

#include "processor/ParameterIDs.h"

#include <charconv>
#include <unordered_set>

namespace
{
const juce::Identifier hostTreeType { "Parameters" };
const juce::Identifier internalTreeType { "InternalParameters" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// The ID under which earlier versions stored the inverse of wetOnly; no parameter has it now.
constexpr const char* legacyDryEnabledId = "dryEnabled";

/** A stored value as a finite number, or nothing when it is not one: the state blob is outside
    input, and "nan", "inf", "1e999" or free text must never reach a parameter. */
std::optional<double> parseStoredNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool() || value.isDouble())
    {
        const auto number = (double) value;
        return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
    }

    if (! value.isString())
        return std::nullopt;

    const auto text = value.toString().trim().toStdString();
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;

    double number = 0.0;
    const auto [end, error] = std::from_chars (first, last, number);
    if (first == last || error != std::errc() || end != last || ! std::isfinite (number))
        return std::nullopt;
    return number;
}

/** True unless the wrapped XML text holds broken UTF-8. The framework's XML parser steps over a
    multi-byte lead as a whole, so a lead byte cut short by the end of the text sends it past
    the end of its buffer: such a state is refused before it gets there. */
bool wrappedTextIsValidUtf8 (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;
    if (data == nullptr || sizeInBytes <= headerBytes)
        return true; // nothing the parser would read

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + headerBytes;
    return juce::CharPointer_UTF8::isValidString (text, juce::jmin (sizeInBytes - headerBytes, length));
}

/** Brings a restored entry's value into its parameter's range, or back to its default when the
    state holds no usable number. Entries no parameter knows are carried along untouched. */
void legaliseStoredValue (juce::ValueTree& entry, juce::AudioProcessorValueTreeState& tree)
{
    auto* parameter = tree.getParameter (entry.getProperty (idProperty).toString());
    if (parameter == nullptr || ! entry.hasProperty (valueProperty))
        return;

    const auto& range = parameter->getNormalisableRange();
    const auto number = parseStoredNumber (entry.getProperty (valueProperty));
    const double legal = number.has_value()
                             ? juce::jlimit ((double) range.start, (double) range.end, *number)
                             : (double) range.convertFrom0to1 (parameter->getDefaultValue());
    entry.setProperty (valueProperty, legal, nullptr);
}

/** A deep copy of a stored entry with each property once, the first of its name kept. XML may
    repeat an attribute: the parameter would read the first, while the next save would write
    the last, so the saved state and the live value would part. */
juce::ValueTree copyEntry (const juce::ValueTree& entry)
{
    juce::ValueTree copy { entry.getType() };
    for (int i = 0; i < entry.getNumProperties(); ++i)
    {
        const auto name = entry.getPropertyName (i);
        if (! copy.hasProperty (name))
            copy.setProperty (name, entry.getProperty (name), nullptr);
    }

    for (const auto& child : entry)
        copy.appendChild (child.createCopy(), nullptr);
    return copy;
}

/** A tree being restored, and the parameter IDs that already have their entry in it. */
struct RestoredTree
{
    explicit RestoredTree (const juce::Identifier& type) : tree (type) {}

    /** Appends a restored entry unless an earlier one already speaks for the same parameter:
        the framework ties a parameter to the last child with its ID, while a stored state means
        the first (a "wetOnly" beside a legacy "dryEnabled", say). Entries no parameter knows
        are all kept. The IDs taken are remembered rather than searched for, so a crafted state
        repeating one ID thousands of times costs no more than its size. */
    void appendUnlessShadowed (const juce::ValueTree& entry, juce::AudioProcessorValueTreeState& parameters)
    {
        const auto id = entry.getProperty (idProperty).toString();
        if (parameters.getParameter (id) != nullptr && ! takenIds.insert (id).second)
            return;

        tree.appendChild (entry, nullptr);
    }

    juce::ValueTree tree;
    std::unordered_set<juce::String> takenIds;
};
} // namespace

void AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto hostCopy = parameters.copyState();
    auto internalCopy = internalParameters.copyState();
    hostCopy.appendChild (internalCopy, nullptr);

    if (const auto xml = hostCopy.createXml())
        copyXmlToBinary (*xml, destData);
}

void AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! wrappedTextIsValidUtf8 (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (hostTreeType.toString()))
        return;

    const auto loaded = juce::ValueTree::fromXml (*xml);
    RestoredTree newHost { hostTreeType };
    RestoredTree newInternal { internalTreeType };

    for (const auto& child : loaded)
    {
        if (child.hasType (internalTreeType))
        {
            for (const auto& entry : child)
            {
                auto copy = copyEntry (entry);
                legaliseStoredValue (copy, internalParameters);
                newInternal.appendUnlessShadowed (copy, internalParameters);
            }
            continue;
        }

        auto copy = copyEntry (child);
        auto id = copy.getProperty (idProperty).toString();

        // Earlier versions stored the opposite switch: dry signal on. A missing value counts as
        // off; text that is no number is left for legaliseStoredValue to turn into the default.
        if (id == legacyDryEnabledId)
        {
            id = ParameterIDs::wetOnly;
            copy.setProperty (idProperty, id, nullptr);

            const auto stored = copy.getProperty (valueProperty, 0.0);
            if (const auto dryOn = parseStoredNumber (stored))
                copy.setProperty (valueProperty, (double) (1.0f - (float) *dryOn), nullptr);
        }

        if (parameters.getParameter (id) != nullptr)
        {
            legaliseStoredValue (copy, parameters);
            newHost.appendUnlessShadowed (copy, parameters);
        }
        else
        {
            legaliseStoredValue (copy, internalParameters);
            newInternal.appendUnlessShadowed (copy, internalParameters);
        }
    }

    parameters.replaceState (newHost.tree);
    internalParameters.replaceState (newInternal.tree);
}
