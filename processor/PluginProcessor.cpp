#include "processor/PluginProcessor.h"

namespace
{
constexpr double smoothingRampSeconds = 0.03;
constexpr float meterAttackPerSecond = 200.0f;
constexpr float meterReleasePerSecond = 2.5f; // e^-2.5 per second: about 21.7 dB/s
constexpr float levelFloorDb = -100.0f;

std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& tree, juce::StringRef id)
{
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}
} // namespace

AudioProcessor::AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout (false)),
      internalParameters (internalParameterHost, nullptr, "InternalParameters", createParameterLayout (true)),
      bypassValue (rawValue (parameters, "bypass")),
      nimbAmountValue (rawValue (parameters, "nimbAmount")),
      outputTrimDbValue (rawValue (parameters, "outputTrimDb"))
{
}

const juce::String AudioProcessor::getName() const
{
    return "Quorvant Nimb";
}

bool AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    if (! monoOrStereo (in) || ! monoOrStereo (out))
        return false;

    return ! (in == juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::stereo());
}

juce::AudioProcessorParameter* AudioProcessor::getBypassParameter() const
{
    return parameters.getParameter ("bypass");
}

std::atomic<float>* AudioProcessor::findRawParameterValue (juce::StringRef parameterId) const
{
    if (auto* value = parameters.getRawParameterValue (parameterId))
        return value;
    return internalParameters.getRawParameterValue (parameterId);
}

void AudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    currentSampleRate = sampleRate;

    const float blockSeconds = 1.0f / ((float) sampleRate / (float) juce::jmax (maximumBlockSize, 1));
    meterAttackCoefficient = std::exp (-meterAttackPerSecond * blockSeconds);
    meterReleaseCoefficient = std::exp (-meterReleasePerSecond * blockSeconds);

    const int channels = juce::jmax (getTotalNumOutputChannels(), 1);
    dryBuffer.setSize (channels, maximumBlockSize);
    wetBuffer.setSize (channels, maximumBlockSize);

    wetGainSmoother.reset (sampleRate, smoothingRampSeconds);
    outputGainSmoother.reset (sampleRate, smoothingRampSeconds);

    prepared = true;
    reset();
}

void AudioProcessor::reset()
{
    inputLevelEnvelope = 0.0f;
    outputLevelEnvelope = 0.0f;
    inputLevelDb.store (levelFloorDb, std::memory_order_relaxed);
    outputLevelDb.store (levelFloorDb, std::memory_order_relaxed);

    wetGainSmoother.setCurrentAndTargetValue (nimbAmountValue.load());
    outputGainSmoother.setCurrentAndTargetValue (decibelsToGain (outputTrimDbValue.load()));

    lastWetLowCutHz = -1.0f;
}

void AudioProcessor::releaseResources()
{
    dryBuffer.setSize (0, 0);
    wetBuffer.setSize (0, 0);
    prepared = false;
}

void AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! prepared)
        return;

    const juce::ScopedNoDenormals noDenormals;

    bool playing = false;
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            playing = position->getIsPlaying();
    hostPlaying.store (playing, std::memory_order_relaxed);

    measureLevel (buffer, inputLevelDb, inputLevelEnvelope);

    const bool bypassed = bypassValue.load() >= 0.5f;
    hostBypassed.store (bypassed, std::memory_order_relaxed);

    measureLevel (buffer, outputLevelDb, outputLevelEnvelope);
}

void AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    hostBypassed.store (true, std::memory_order_relaxed);
    measureLevel (buffer, inputLevelDb, inputLevelEnvelope);
    measureLevel (buffer, outputLevelDb, outputLevelEnvelope);
}

void AudioProcessor::measureLevel (const juce::AudioBuffer<float>& buffer, std::atomic<float>& levelDb, float& envelope) noexcept
{
    const float peak = buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0
                           ? buffer.getMagnitude (0, buffer.getNumSamples())
                           : 0.0f;

    if (peak >= envelope)
        envelope = (envelope - peak) * meterAttackCoefficient + peak;
    else
        envelope *= meterReleaseCoefficient;

    levelDb.store (envelope > 0.0f ? juce::jmax (20.0f * std::log10 (envelope), levelFloorDb) : levelFloorDb,
                   std::memory_order_relaxed);
}

juce::AudioProcessorEditor* AudioProcessor::createEditor()
{
    // Stands in until the editor window arrives: every host parameter with a plain control.
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AudioProcessor();
}
