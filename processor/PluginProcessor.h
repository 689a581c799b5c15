#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/AutoGainCompensator.h"
#include "dsp/AxExciter.h"
#include "dsp/Biquad.h"
#include "dsp/DeEsser.h"
#include "dsp/EqSection.h"
#include "dsp/InputAutoGain.h"
#include "dsp/MicroPitchDoubler.h"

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
    // The one program carries the plug-in's name: the VST3 wrapper publishes it in a program
    // list, where a host would otherwise show an empty entry.
    const juce::String getProgramName (int) override { return getName(); }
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
    /** The IDs of one de-esser's parameters. */
    struct DeEsserIds
    {
        const char* enabled;
        const char* frequencyHz;
        const char* rangeDb;
        const char* q;
        const char* thresholdDb;
        const char* ratio;
    };

    /** The raw values of one de-esser's parameters, resolved once. */
    struct DeEsserValues
    {
        DeEsserValues (const juce::AudioProcessorValueTreeState& tree, const DeEsserIds& ids);
        std::atomic<float>& enabled;
        std::atomic<float>& frequencyHz;
        std::atomic<float>& rangeDb;
        std::atomic<float>& q;
        std::atomic<float>& thresholdDb;
        std::atomic<float>& ratio;
    };

    void measureLevel (const juce::AudioBuffer<float>& buffer, std::atomic<float>& levelDb, float& envelope) noexcept;
    void processWetChainAndMix (juce::AudioBuffer<float>& buffer, int inputs, int outputs) noexcept;
    void copyInputToWorkBuffers (const juce::AudioBuffer<float>& buffer, int inputs, int outputs) noexcept;
    static void applyDeEsserParameters (DeEsser& deEsser, const DeEsserValues& values) noexcept;
    void removeInputGain() noexcept;
    void updateWetLowCut() noexcept;
    void mixAndCompensate (juce::AudioBuffer<float>& buffer, int outputs, float dryGain, float compensation) noexcept;

    float inputLevelEnvelope = 0.0f;
    float outputLevelEnvelope = 0.0f;
    float meterAttackCoefficient = 0.0f;
    float meterReleaseCoefficient = 0.0f;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> wetBuffer;

    nimbdsp::Biquad wetLowCut;
    DeEsser preDeEsser, postDeEsser;
    EqSection eqSection;
    AxExciter axExciter;
    MicroPitchDoubler microPitchDoubler;
    InputAutoGain inputAutoGain;
    AutoGainCompensator autoGainCompensator;

    nimbdsp::SmoothedFloat wetGainSmoother;
    nimbdsp::SmoothedFloat outputGainSmoother;

    double currentSampleRate = 44100.0;
    float lastWetLowCutHz = -1.0f;

    // A block that arrives before prepareToPlay (or after releaseResources) passes through.
    bool prepared = false;

    // Raw values the frame and the mix read every block, resolved once: the trees never
    // gain or lose a parameter after construction.
    std::atomic<float>& bypassValue;
    std::atomic<float>& nimbAmountValue;
    std::atomic<float>& outputTrimDbValue;
    std::atomic<float>& wetOnlyValue;
    std::atomic<float>& hostMicroPitchMacroValue;
    std::atomic<float>& internalMicroPitchMacroValue;
    std::atomic<float>& axEnabledValue;
    std::atomic<float>& chorusEnabledValue;
    std::atomic<float>& wetLowcutHzValue;
    std::atomic<float>& autoGainStrengthValue;
    std::atomic<float>& autoGainMaxCompensationDbValue;
    const DeEsserValues preDeEsserValues;
    const DeEsserValues postDeEsserValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessor)
};

/** A decibel value as a linear gain, 10^(0.05 dB) in single precision; silence at -100 dB and below. */
inline float decibelsToGain (float dB) noexcept
{
    return juce::Decibels::decibelsToGain (dB, -100.0f);
}
