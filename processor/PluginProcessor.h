#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The plug-in's processor: two parameter trees (the five host parameters and the internal
    tuning tree), the wet chain and the four readings the editor polls. */
class AudioProcessor final : public juce::AudioProcessor
{
public:
    AudioProcessor();
    ~AudioProcessor() override = default;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The host layout (false: five parameters) or the internal one (true: sixty-five). */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (bool internalTree);

    /** The raw value behind an ID: the host tree first, so microPitchMacro reads the host's
        copy; null when neither tree knows the ID. */
    std::atomic<float>* findRawParameterValue (juce::StringRef parameterId) const;

private:
    // Owns the internal parameters so that no host ever lists them. Never prepared or run.
    juce::AudioProcessorGraph internalParameterHost;

public:
    juce::AudioProcessorValueTreeState parameters;
    juce::AudioProcessorValueTreeState internalParameters;

    // Readings for the editor: written by the audio thread, polled without a lock.
    std::atomic<float> inputLevelDb { -100.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    std::atomic<bool> hostBypassed { false };
    std::atomic<bool> hostPlaying { false };

private:
    void measureLevel (const juce::AudioBuffer<float>& buffer, std::atomic<float>& levelDb, float& envelope) noexcept;

    float inputLevelEnvelope = 0.0f;
    float outputLevelEnvelope = 0.0f;
    float meterAttackCoefficient = 0.0f;
    float meterReleaseCoefficient = 0.0f;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> wetBuffer;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetGainSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoother;

    double currentSampleRate = 44100.0;
    float lastWetLowCutHz = -1.0f;

    // A block that arrives before prepareToPlay (or after releaseResources) passes through.
    bool prepared = false;

    // Raw values the frame and the mix read every block, resolved once: the trees never
    // gain or lose a parameter after construction.
    std::atomic<float>& bypassValue;
    std::atomic<float>& nimbAmountValue;
    std::atomic<float>& outputTrimDbValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessor)
};

/** A decibel value as a linear gain, silence at -100 dB and below. */
inline float decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
}
