/*
 * Runs the plug-in's audio. Each block is metered, then copied into a dry and a wet buffer. The
 * wet copy goes through input auto-gain, a combined pre de-esser and equaliser pass, the exciter,
 * a post de-esser, removal of the input gain, the doubler and a low-cut; it is then mixed with the
 * dry copy, trimmed and loudness-compensated. Parameters live in a host tree and an internal
 * tuning tree, and the constructor binds once the raw values that are read every block.
 * prepareToPlay must run before processBlock does anything, and it ends with reset so that
 * smoothers, envelopes and stages start from the current values.
 */
#include "processor/PluginProcessor.h"

#include "processor/ParameterIDs.h"

namespace
{
// Meter coefficients are per block: prepareToPlay turns each rate into exp(-rate × block seconds).
// At 48 kHz with 480-sample blocks, attack is exp(-2) ≈ 0.135 and release exp(-0.025) ≈ 0.975.
constexpr float meterAttackPerSecond = 200.0f;
constexpr float meterReleasePerSecond = 2.5f; // e^-2.5 per second: about 21.7 dB/s
// Floor for the published meter levels, used both for silence and for the reset state.
constexpr float levelFloorDb = -100.0f;

constexpr float wetLowCutMinimumHz = 20.0f;
// The wet high-pass coefficients are recomputed only when the clamped cutoff moves by more than
// this many hertz.
constexpr float wetLowCutRebuildHz = 0.1f;
constexpr float deEsserAttackMs = 1.0f;
constexpr float deEsserReleaseMs = 10.0f;
// Smallest input-gain factor divided by when undoing input auto-gain, which caps the restoring
// boost at 10^6, that is 120 dB.
constexpr float smallestInputGain = 0.000001f;

// Returns the tree's atomic by reference so that the constructor can bind each parameter once; an
// ID missing from the tree stops debug builds at the assertion.
std::atomic<float>& rawValue (const juce::AudioProcessorValueTreeState& tree, juce::StringRef id)
{
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}

/** max (value, floor), with a value that is not a number taking the floor. */
float atLeast (float value, float floor) noexcept
{
    // Example: atLeast (0.05f, 0.1f) gives 0.1, and atLeast (3.0f, 1.0f) gives 3.
    return value >= floor ? value : floor;
}
} // namespace

// Binds one de-esser's six raw values in the field order of DeEsserIds, so the one type serves
// both the pre and the post de-esser.
AudioProcessor::DeEsserValues::DeEsserValues (const juce::AudioProcessorValueTreeState& tree, const DeEsserIds& ids)
    : enabled (rawValue (tree, ids.enabled)),
      frequencyHz (rawValue (tree, ids.frequencyHz)),
      rangeDb (rawValue (tree, ids.rangeDb)),
      q (rawValue (tree, ids.q)),
      thresholdDb (rawValue (tree, ids.thresholdDb)),
      ratio (rawValue (tree, ids.ratio))
{
}

// The value members bind into the two trees built just before them, so under C++ member order the
// class must declare both trees ahead of those members.
AudioProcessor::AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout (false)),
      internalParameters (internalParameterHost, nullptr, "InternalParameters", createParameterLayout (true)),
      bypassValue (rawValue (parameters, ParameterIDs::bypass)),
      nimbAmountValue (rawValue (parameters, ParameterIDs::nimbAmount)),
      outputTrimDbValue (rawValue (parameters, ParameterIDs::outputTrimDb)),
      wetOnlyValue (rawValue (parameters, ParameterIDs::wetOnly)),
      hostMicroPitchMacroValue (rawValue (parameters, ParameterIDs::microPitchMacro)),
      internalMicroPitchMacroValue (rawValue (internalParameters, ParameterIDs::microPitchMacro)),
      axEnabledValue (rawValue (internalParameters, ParameterIDs::axEnabled)),
      chorusEnabledValue (rawValue (internalParameters, ParameterIDs::chorusEnabled)),
      wetLowcutHzValue (rawValue (internalParameters, ParameterIDs::wetLowcutHz)),
      autoGainStrengthValue (rawValue (internalParameters, ParameterIDs::autoGainStrength)),
      autoGainMaxCompensationDbValue (rawValue (internalParameters, ParameterIDs::autoGainMaxCompensationDb)),
      preDeEsserValues (internalParameters, { ParameterIDs::preDeEsserEnabled, ParameterIDs::preDeEsserFreqHz,
                                              ParameterIDs::preDeEsserRangeDb, ParameterIDs::preDeEsserQ,
                                              ParameterIDs::preDeEsserThresholdDb, ParameterIDs::preDeEsserRatio }),
      postDeEsserValues (internalParameters, { ParameterIDs::postDeEsserEnabled, ParameterIDs::postDeEsserFreqHz,
                                               ParameterIDs::postDeEsserRangeDb, ParameterIDs::postDeEsserQ,
                                               ParameterIDs::postDeEsserThresholdDb, ParameterIDs::postDeEsserRatio })
{
}

const juce::String AudioProcessor::getName() const
{
    return "Quorvant Nimb";
}

// Accepts mono to mono, mono to stereo and stereo to stereo. Stereo in with mono out is refused,
// as is any channel set other than mono or stereo.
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
    // Hands the host the non-automatable Bypass parameter; processBlock reads the raw value of the
    // same parameter.
    return parameters.getParameter (ParameterIDs::bypass);
}

// Searches the host tree first, so the shared Stereo ID resolves to the host's copy; returns null
// if neither tree holds the ID.
std::atomic<float>* AudioProcessor::findRawParameterValue (juce::StringRef parameterId) const
{
    if (auto* value = parameters.getRawParameterValue (parameterId))
        return value;
    return internalParameters.getRawParameterValue (parameterId);
}

void AudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    currentSampleRate = sampleRate;

    // Equals maximumBlockSize / sampleRate, the length of one block in seconds, with the block
    // size clamped to at least 1.
    const float blockSeconds = 1.0f / ((float) sampleRate / (float) juce::jmax (maximumBlockSize, 1));
    meterAttackCoefficient = std::exp (-meterAttackPerSecond * blockSeconds);
    meterReleaseCoefficient = std::exp (-meterReleasePerSecond * blockSeconds);

    const int outputChannels = getTotalNumOutputChannels();
    // At least one channel, so the work buffers and the filter spec stay valid even with no
    // outputs.
    const int channels = juce::jmax (outputChannels, 1);
    dryBuffer.setSize (channels, maximumBlockSize);
    wetBuffer.setSize (channels, maximumBlockSize);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (maximumBlockSize, 0), (juce::uint32) channels };
    wetLowCut.prepare (spec);
    preDeEsser.prepare (spec);
    postDeEsser.prepare (spec);
    eqSection.prepare (spec);
    axExciter.prepare (spec);
    // The doubler is given the true output count, which may be zero, rather than the clamped
    // channel count.
    microPitchDoubler.prepare (sampleRate, maximumBlockSize, outputChannels);
    inputAutoGain.prepare (sampleRate, maximumBlockSize);
    autoGainCompensator.prepare (spec);

    wetGainSmoother.reset (sampleRate, nimbdsp::rampSeconds);
    outputGainSmoother.reset (sampleRate, nimbdsp::rampSeconds);

    prepared = true;
    // reset comes after the smoothers are given the sample rate and ramp length, so its
    // setCurrentAndTargetValue calls act on configured smoothers.
    reset();
}

void AudioProcessor::reset()
{
    inputLevelEnvelope = 0.0f;
    outputLevelEnvelope = 0.0f;
    inputLevelDb.store (levelFloorDb, std::memory_order_relaxed);
    outputLevelDb.store (levelFloorDb, std::memory_order_relaxed);

    // Jumps straight to the current Mix and Output Gain values, so playback after a reset starts
    // without a ramp from a stale gain.
    wetGainSmoother.setCurrentAndTargetValue (nimbAmountValue.load());
    outputGainSmoother.setCurrentAndTargetValue (decibelsToGain (outputTrimDbValue.load()));

    preDeEsser.reset();
    postDeEsser.reset();
    axExciter.reset();
    eqSection.reset();
    microPitchDoubler.reset();
    inputAutoGain.reset();
    wetLowCut.reset();
    autoGainCompensator.reset();

    // A negative cutoff differs by more than the rebuild threshold from any clamped cutoff (at
    // least 20 Hz), so the next block always recomputes the low-cut.
    lastWetLowCutHz = -1.0f;
}

void AudioProcessor::releaseResources()
{
    dryBuffer.setSize (0, 0);
    wetBuffer.setSize (0, 0);
    // processBlock returns at once while this is false, leaving the host's buffer unchanged.
    prepared = false;
}

void AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Before prepareToPlay, or after releaseResources, the buffer stays as the host gave it and
    // neither meter moves.
    if (! prepared)
        return;

    const juce::ScopedNoDenormals noDenormals;

    bool playing = false;
    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            playing = position->getIsPlaying();
    // False whenever the host offers no play head or no position.
    hostPlaying.store (playing, std::memory_order_relaxed);

    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();

    // The input meter sees the block before any processing; the output meter below sees it after
    // mixing, or unchanged when bypass is on.
    measureLevel (buffer, inputLevelDb, inputLevelEnvelope);

    // With bypass on, the wet chain is skipped, so the output equals the input and both meters
    // read the same signal.
    const bool bypassed = bypassValue.load() >= 0.5f;
    hostBypassed.store (bypassed, std::memory_order_relaxed);

    if (! bypassed)
        processWetChainAndMix (buffer, inputs, outputs);

    measureLevel (buffer, outputLevelDb, outputLevelEnvelope);
}

void AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The buffer is never touched here, so the input and output meters are fed the same block.
    hostBypassed.store (true, std::memory_order_relaxed);
    measureLevel (buffer, inputLevelDb, inputLevelEnvelope);
    measureLevel (buffer, outputLevelDb, outputLevelEnvelope);
}

void AudioProcessor::processWetChainAndMix (juce::AudioBuffer<float>& buffer, int inputs, int outputs) noexcept
{
    copyInputToWorkBuffers (buffer, inputs, outputs);

    // The stages read the Stereo macro from the internal tree: it follows the host's copy
    // without telling anyone, so the internal parameter never notifies or gets saved as changed.
    internalMicroPitchMacroValue.store (hostMicroPitchMacroValue.load());

    // Leaves this block's per-sample gains in inputAutoGain.gains; removeInputGain divides them
    // out later.
    inputAutoGain.process (wetBuffer, internalParameters);

    // The first de-esser's filter and the equaliser's bands run in one pass.
    applyDeEsserParameters (preDeEsser, preDeEsserValues);
    // Room for the de-esser's main filter plus every equaliser band; numFilters counts how many
    // slots are filled.
    nimbdsp::Biquad* filters[1 + EqSection::numBands];
    int numFilters = 0;
    // The de-esser's filter joins the chain only when analyse returns true, and it always comes
    // before the bands.
    if (preDeEsser.analyse (wetBuffer))
        filters[numFilters++] = &preDeEsser.getMainFilter();
    EqSection::FilterType* bands[EqSection::numBands];
    // updateBands writes band filter pointers into bands and returns how many it wrote.
    for (int b = 0, numBands = eqSection.updateBands (internalParameters, bands); b < numBands; ++b)
        filters[numFilters++] = bands[b];
    // One call filters every channel through all the collected filters, so both stages must agree
    // on the channel count.
    jassert (preDeEsser.getFilteredChannels (wetBuffer) == eqSection.getFilteredChannels (wetBuffer));
    nimbdsp::processInSeries (filters, numFilters, wetBuffer.getArrayOfWritePointers(), eqSection.getFilteredChannels (wetBuffer), wetBuffer.getNumSamples());

    if (axEnabledValue.load() >= 0.5f)
        axExciter.process (wetBuffer, internalParameters);

    applyDeEsserParameters (postDeEsser, postDeEsserValues);
    postDeEsser.process (wetBuffer);

    // Must run after the post de-esser and before the doubler, while inputAutoGain.gains still
    // holds this block's gains.
    removeInputGain();

    if (chorusEnabledValue.load() >= 0.5f)
        microPitchDoubler.process (wetBuffer, internalParameters);

    // Only refreshes coefficients; the filter itself runs later, inside the compensator's pass.
    updateWetLowCut();

    const float amount = nimbAmountValue.load();
    wetGainSmoother.setTargetValue (amount);
    // Both smoothers ramp toward their new targets over nimbdsp::rampSeconds, set in
    // prepareToPlay.
    outputGainSmoother.setTargetValue (decibelsToGain (outputTrimDbValue.load()));

    // Not smoothed: Wet Only switches at the block boundary.
    const float dryGain = wetOnlyValue.load() >= 0.5f ? 0.0f : 1.0f;

    // The wet low-cut runs in the same pass as the loudness measurement's weighting.
    const float compensation = autoGainCompensator.filterWetAndComputeGain (dryBuffer, wetBuffer, wetLowCut, amount,
                                                                           autoGainStrengthValue.load() * 0.01f,
                                                                           autoGainMaxCompensationDbValue.load());
    // Mix and trim are applied first, then the compensation ramp is applied on top of the mixed
    // output.
    mixAndCompensate (buffer, outputs, dryGain, compensation);
}

void AudioProcessor::copyInputToWorkBuffers (const juce::AudioBuffer<float>& buffer, int inputs, int outputs) noexcept
{
    const int n = buffer.getNumSamples();

    // Storage is kept between blocks and only grows for a block longer than any before it.
    dryBuffer.setSize (outputs, n, false, false, true);
    // Neither buffer keeps its contents, because both are overwritten below.
    wetBuffer.setSize (outputs, n, false, false, true);

    if (n <= 0)
        return;

    for (int channel = 0; channel < outputs; ++channel)
    {
        // With a mono input and a stereo output, channel 1 is filled from channel 0, so both work
        // channels carry the mono signal.
        const int source = channel < inputs ? channel : 0;
        dryBuffer.copyFrom (channel, 0, buffer, source, 0, n);
        wetBuffer.copyFrom (channel, 0, buffer, source, 0, n);
    }
}

void AudioProcessor::applyDeEsserParameters (DeEsser& deEsser, const DeEsserValues& values) noexcept
{
    // Copied every block, so parameter changes reach the de-esser on the next block; attack and
    // release stay fixed at 1 ms and 10 ms.
    deEsser.enabled = values.enabled.load() >= 0.5f;
    deEsser.frequencyHz = values.frequencyHz.load();
    deEsser.rangeDb = values.rangeDb.load();
    // Q is floored at 0.1 and ratio at 1, the smallest values their layout ranges allow.
    deEsser.q = atLeast (values.q.load(), 0.1f);
    deEsser.thresholdDb = values.thresholdDb.load();
    deEsser.ratio = atLeast (values.ratio.load(), 1.0f);
    deEsser.setAttackMs (deEsserAttackMs);
    deEsser.setReleaseMs (deEsserReleaseMs);
    deEsser.relativeToFullBand = true;
}

void AudioProcessor::removeInputGain() noexcept
{
    // The stages between the input gain and here worked on a level-normalised signal; the
    // wet path goes back to the input's level before the doubler.
    if (! inputAutoGain.enabled)
        return;

    // Only as many samples as both the gain record and the block hold are rescaled. Example: a
    // gain of 0.5 gives r = 2, restoring that sample's level on every channel.
    const int m = juce::jmin ((int) inputAutoGain.gains.size(), wetBuffer.getNumSamples());
    const int channels = wetBuffer.getNumChannels();
    auto* const* wet = wetBuffer.getArrayOfWritePointers();

    for (int j = 0; j < m; ++j)
    {
        const float r = 1.0f / atLeast (inputAutoGain.gains[(size_t) j], smallestInputGain);
        for (int c = 0; c < channels; ++c)
            wet[c][j] *= r;
    }
}

void AudioProcessor::updateWetLowCut() noexcept
{
    // Upper bound on the cutoff, a fixed fraction of the sample rate.
    const auto limit = (float) (currentSampleRate * nimbdsp::maximumFrequencyPerSampleRate);
    const float requested = wetLowcutHzValue.load();
    // Example: a request of 10 Hz gives 20 Hz, and a request above the limit gives the limit.
    const float cutoff = requested >= wetLowCutMinimumHz ? juce::jmin (limit, requested) : wetLowCutMinimumHz;

    // Small moves, such as 1000 Hz to 1000.05 Hz, leave the old coefficients in place.
    if (std::abs (cutoff - lastWetLowCutHz) > wetLowCutRebuildHz)
    {
        // Written into the shared set in place: the per-channel filters keep their state and
        // nothing is allocated on the audio thread.
        *wetLowCut.state = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (currentSampleRate, cutoff, nimbdsp::filterQ);
        lastWetLowCutHz = cutoff;
    }
}

void AudioProcessor::mixAndCompensate (juce::AudioBuffer<float>& buffer, int outputs, float dryGain, float compensation) noexcept
{
    const int n = buffer.getNumSamples();
    const auto* const* dry = dryBuffer.getArrayOfReadPointers();
    const auto* const* wet = wetBuffer.getArrayOfReadPointers();
    auto* const* out = buffer.getArrayOfWritePointers();

    // Once both smoothers have reached their targets, no per-sample getNextValue calls are needed.
    if (! wetGainSmoother.isSmoothing() && ! outputGainSmoother.isSmoothing())
    {
        // Both gains hold for the whole block: the same arithmetic, channel by channel.
        const float g = wetGainSmoother.getCurrentValue();
        const float t = outputGainSmoother.getCurrentValue();
        for (int c = 0; c < outputs; ++c)
            for (int j = 0; j < n; ++j)
                out[c][j] = (g * wet[c][j] + dryGain * dry[c][j]) * t;
    }
    else
    {
        // Sample-major order, because each getNextValue call advances its smoother and one value
        // must serve every channel of a sample.
        for (int j = 0; j < n; ++j)
        {
            const float g = wetGainSmoother.getNextValue();
            const float t = outputGainSmoother.getNextValue();
            for (int c = 0; c < outputs; ++c)
                out[c][j] = (g * wet[c][j] + dryGain * dry[c][j]) * t;
        }
    }

    // The compensation moves linearly from the last block's gain to this block's. The running
    // gain is accumulated, not recomputed, so every channel gets the very same ramp.
    const float previous = autoGainCompensator.lastAppliedGain;
    // For an empty block nothing is scaled, but lastAppliedGain still moves to the new value.
    if (n > 0)
    {
        // Example: previous 1.0, compensation 2.0 and n = 4 give step 0.25 and gains 1.0, 1.25,
        // 1.5, 1.75; the next block then starts from 2.0.
        const float step = (compensation - previous) / (float) n;
        // Runs over every channel the buffer has.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float gain = previous;
            auto* samples = out[c];
            samples[0] *= gain;
            for (int j = 1; j < n; ++j)
            {
                gain += step;
                samples[j] *= gain;
            }
        }
    }
    autoGainCompensator.lastAppliedGain = compensation;
}

void AudioProcessor::measureLevel (const juce::AudioBuffer<float>& buffer, std::atomic<float>& levelDb, float& envelope) noexcept
{
    // getMagnitude covers every channel, so the meter shows the largest absolute sample across all
    // channels.
    const float peak = buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0
                           ? buffer.getMagnitude (0, buffer.getNumSamples())
                           : 0.0f;

    // Attack pulls the envelope toward the peak: from 0, with peak 1 and coefficient 0.135, it
    // becomes 0.865, about -1.3 dB. Release only decays it by the release coefficient, whatever
    // the new peak.
    if (peak >= envelope)
        envelope = (envelope - peak) * meterAttackCoefficient + peak;
    else
        envelope *= meterReleaseCoefficient;

    // An infinite sample from the host would leave the envelope not-a-number for good.
    if (! std::isfinite (envelope))
        envelope = 0.0f;

    // Example: an envelope of 0.1 gives -20 dB, while zero or anything at or below 1e-5 shows -100
    // dB.
    levelDb.store (envelope > 0.0f ? juce::jmax (20.0f * std::log10 (envelope), levelFloorDb) : levelFloorDb,
                   std::memory_order_relaxed);
}

// createEditor lives with the editor, so the processor's sources include no GUI code.

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's entry point; the caller owns the new processor.
    return new AudioProcessor();
}
