/*
 * Runs one block of the AX exciter in place. `process` keeps a dry copy, reads the twelve raw
 * parameters once, sets the ramp targets and rebuilds only the filters whose clamped inputs moved.
 * It then runs the high-pass and tone shelf, the chosen generator curve, the air shelf and
 * low-cut, and crossfades with the dry copy. `prepare` must run first: it sizes the filter states
 * and the dry copy, sets the ramp length, and calls `reset`. `reset` returns every smoother to its
 * rest value and sets the remembered inputs so that the next `updateFilters` rebuilds at least the
 * tone and air shelves.
 */
#include "dsp/AxExciter.h"

#include <algorithm>

namespace
{
constexpr double rampSeconds = nimbdsp::rampSeconds;
constexpr double maxFrequencyFraction = nimbdsp::maximumFrequencyPerSampleRate;
constexpr float minAirFreqHz = 20.0f;
constexpr float minAirGainDb = -12.0f, maxAirGainDb = 12.0f;
constexpr float frequencyStepHz = 0.1f; // changes up to these keep the old coefficients
constexpr float gainStepDb = 0.01f;
constexpr float toneStep = 1.0e-4f;
constexpr float filterQ = nimbdsp::filterQ; // all four filters
// A floor on the limiter threshold gain (-60 dB) that keeps the division in the shaping step away
// from zero.
constexpr float minLimiterThreshold = 0.001f;
// The tone shelf runs from 2200 Hz at -4 dB (tone 0) to 9000 Hz at +7 dB (tone 1): 11 t - 4 dB.
constexpr float toneLowestHz = 2200.0f;
// At tone 0.5 the shelf sits at 2200 + 3400 = 5600 Hz with 11 × 0.5 - 4 = +1.5 dB.
constexpr float toneSpanHz = 6800.0f;
} // namespace

void AxExciter::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Kept for the frequency ceiling and for every coefficient rebuild in `updateFilters`.
    sampleRate = spec.sampleRate;
    // `runFilters` never filters more channels than this, the count the filter states were sized
    // for.
    preparedChannels = (int) spec.numChannels;

    preHighpass.prepare (spec);
    toneShelf.prepare (spec);
    airShelf.prepare (spec);
    postLowcut.prepare (spec);

    // Sized to the largest block so that `makeCopyOf` in `process` normally reuses this storage.
    dryCopy.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    for (auto* smoother : { &mixSmoother, &calibrationSmoother, &thresholdSmoother, &driveSmoother, &shapeSmoother, &outputSmoother })
        smoother->reset (sampleRate, rampSeconds);

    reset();
}

void AxExciter::reset()
{
    preHighpass.reset();
    toneShelf.reset();
    airShelf.reset();
    postLowcut.reset();

    // Rest values: the first block after a reset ramps from fully dry, unity gains, threshold 0.25
    // and shape 0.5 towards the parameters over `rampSeconds`.
    mixSmoother.setCurrentAndTargetValue (0.0f);
    calibrationSmoother.setCurrentAndTargetValue (1.0f);
    thresholdSmoother.setCurrentAndTargetValue (0.25f);
    driveSmoother.setCurrentAndTargetValue (1.0f);
    shapeSmoother.setCurrentAndTargetValue (0.5f);
    outputSmoother.setCurrentAndTargetValue (1.0f);

    // These lie outside every clamped range (frequencies at least 0 or 20 Hz, tone 0 to 1, gain
    // within ±12 dB), so the next comparison in `updateFilters` sees a change.
    lastPreHighpassHz = -1.0f;
    lastTone = -1.0f;
    lastAirFreqHz = -1.0f;
    lastAirGainDb = 1000.0f;
    lastPostLowcutHz = -1.0f;

    dryCopy.clear();
}

void AxExciter::updateFilters (float preHighpassHz, float tone, float airFreqHz, float airGainDb, float postLowcutHz) noexcept
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

    // Each clamp is written "at least the floor, else the floor", so a value that is not a
    // number takes the floor.
    const auto limit = (float) (maxFrequencyFraction * sampleRate);
    // At 48 kHz the ceiling is 0.45 × 48000 = 21600 Hz, so a 25000 Hz request becomes 21600 Hz.
    const float h = preHighpassHz >= 0.0f ? std::min (limit, preHighpassHz) : 0.0f;
    const float t = tone >= 0.0f ? std::min (tone, 1.0f) : 0.0f;
    // The air shelf is always run, so its frequency has a 20 Hz floor rather than 0.
    const float a = airFreqHz >= minAirFreqHz ? std::min (limit, airFreqHz) : minAirFreqHz;
    const float g = airGainDb >= minAirGainDb ? std::min (airGainDb, maxAirGainDb) : minAirGainDb;
    const float l = postLowcutHz >= 0.0f ? std::min (limit, postLowcutHz) : 0.0f;

    // Zero means off: the coefficients are left alone, and `process` skips this filter.
    if (h > 0.0f)
    {
        // From 1000 Hz, a move to 1000.05 Hz keeps the coefficients; a move to 1000.2 Hz rebuilds
        // them.
        if (std::abs (h - lastPreHighpassHz) > frequencyStepHz)
        {
            *preHighpass.state = Coefficients::makeHighPass (sampleRate, h, filterQ);
            lastPreHighpassHz = h;
            // The count that `getRebuildCount` reports for this slot.
            ++rebuildCounts[preHighpassSlot];
        }
    }
    else
    {
        // With 0 remembered while off, switching back on at any frequency above 0.1 Hz rebuilds,
        // even one equal to the last.
        lastPreHighpassHz = 0.0f;
    }

    // Tone 0 gives 2200 Hz at 10^-0.2 (-4 dB); tone 1 gives 9000 Hz at 10^0.35 (+7 dB).
    if (std::abs (t - lastTone) > toneStep)
    {
        *toneShelf.state = Coefficients::makeHighShelf (sampleRate, toneLowestHz + toneSpanHz * t, filterQ, std::pow (10.0f, 0.55f * t - 0.2f));
        lastTone = t;
        ++rebuildCounts[toneShelfSlot];
    }

    // A move in either the frequency or the gain rebuilds; 10^(0.05 g) turns g dB into amplitude,
    // so +6 dB gives about 1.995.
    if (std::abs (a - lastAirFreqHz) > frequencyStepHz || std::abs (g - lastAirGainDb) > gainStepDb)
    {
        *airShelf.state = Coefficients::makeHighShelf (sampleRate, a, filterQ, std::pow (10.0f, 0.05f * g));
        lastAirFreqHz = a;
        lastAirGainDb = g;
        ++rebuildCounts[airShelfSlot];
    }

    // Same scheme as the pre high-pass: zero disables the low-cut.
    if (l > 0.0f)
    {
        if (std::abs (l - lastPostLowcutHz) > frequencyStepHz)
        {
            *postLowcut.state = Coefficients::makeHighPass (sampleRate, l, filterQ);
            lastPostLowcutHz = l;
            ++rebuildCounts[postLowcutSlot];
        }
    }
    else
    {
        lastPostLowcutHz = 0.0f;
    }
}

// The given filters are packed in order, so the chain has zero, one or two sections.
void AxExciter::runFilters (FilterType* first, FilterType* second, juce::AudioBuffer<float>& buffer) noexcept
{
    FilterType* filters[2];
    int numFilters = 0;
    for (auto* filter : { first, second })
        if (filter != nullptr)
            filters[numFilters++] = filter;

    // Channels beyond the prepared count (which the processor never sends) pass unfiltered.
    const int channels = std::min (buffer.getNumChannels(), preparedChannels);
    // With both filters null, `numFilters` is 0 and `processLanes` returns without touching the
    // samples.
    nimbdsp::processInSeries (filters, numFilters, buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());
}

// The curve is chosen at compile time, so the sample loops have no per-sample switch.
template <AxGeneratorMode mode>
void AxExciter::shape (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    const auto shapeSample = [] (float x, float cal, float threshold, float drive, float shapeAmount, float out) noexcept
    {
        // With cal 1 and threshold 0.25, x = 0.25 gives u = 1 and v = 0.125, half the threshold.
        const float u = (cal * x) / threshold;
        const float v = (u / (std::abs (u) + 1.0f)) * threshold; // soft: |v| stays below the threshold
        return axcurves::curve<mode> (v * drive, shapeAmount) * out;
    };

    // The mix ramp is left out of this test because `crossfade` steps it on its own.
    const bool ramping = calibrationSmoother.isSmoothing() || thresholdSmoother.isSmoothing() || driveSmoother.isSmoothing()
                      || shapeSmoother.isSmoothing() || outputSmoother.isSmoothing();

    if (ramping)
    {
        // One step of every ramp per sample index, shared by all channels.
        for (int i = 0; i < numSamples; ++i)
        {
            // Each smoother steps once per sample index, so a ramp advances `numSamples` steps per
            // block whatever the channel count.
            const float cal = calibrationSmoother.getNextValue();
            const float threshold = std::max (thresholdSmoother.getNextValue(), minLimiterThreshold);
            const float drive = driveSmoother.getNextValue();
            const float shapeAmount = shapeSmoother.getNextValue();
            const float out = outputSmoother.getNextValue();

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = shapeSample (channels[c][i], cal, threshold, drive, shapeAmount, out);
        }
        return;
    }

    // Settled ramps give their targets at every step: the same arithmetic, one channel at a time.
    const float cal = calibrationSmoother.getTargetValue();
    const float threshold = std::max (thresholdSmoother.getTargetValue(), minLimiterThreshold);
    const float drive = driveSmoother.getTargetValue();
    const float shapeAmount = shapeSmoother.getTargetValue();
    const float out = outputSmoother.getTargetValue();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = channels[c];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = shapeSample (samples[i], cal, threshold, drive, shapeAmount, out);
    }
}

// A linear blend in place: m = 0.25 gives 0.75 × dry + 0.25 × wet per sample.
void AxExciter::crossfade (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    auto* const* wet = buffer.getArrayOfWritePointers();
    auto* const* dry = dryCopy.getArrayOfReadPointers();

    // While ramping, one mix value per sample index serves every channel.
    if (mixSmoother.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float m = mixSmoother.getNextValue();
            for (int c = 0; c < numChannels; ++c)
                wet[c][i] = (1.0f - m) * dry[c][i] + m * wet[c][i];
        }
        return;
    }

    const float m = mixSmoother.getTargetValue();
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            wet[c][i] = (1.0f - m) * dry[c][i] + m * wet[c][i];
}

void AxExciter::process (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState& internalParameters) noexcept
{
    // An empty block advances no ramp, rebuilds no filter and leaves the dry copy as it was.
    if (buffer.getNumSamples() == 0)
        return;

    // Reallocates only for a block larger than any before (the prepared size counts as one).
    dryCopy.makeCopyOf (buffer, true);

    // Each parameter is read once here, so a change takes effect at the next block and then moves
    // through its ramp.
    raw.bind (internalParameters);
    const float amount = raw[Param::axAmount];
    const float calibrationDb = raw[Param::axInputCalibrationDb];
    const float thresholdDb = raw[Param::axLimiterThresholdDb];
    const float driveDb = raw[Param::axSaturationDriveDb];
    const float shapeAmount = raw[Param::axSaturationShape];
    const float outputDb = raw[Param::axOutputDb];
    const float generatorMode = raw[Param::axGeneratorMode];
    const float postLowcutHz = raw[Param::axPostLowcutHz];
    const float airGainDb = raw[Param::axAirGainDb];
    const float airFreqHz = raw[Param::axAirFreqHz];
    const float tone = raw[Param::axTone];
    const float preHighpassHz = raw[Param::axPreHighpassHz];

    // The ramps run on linear gains; for example, -6 dB becomes about 0.501.
    mixSmoother.setTargetValue (amount);
    calibrationSmoother.setTargetValue (juce::Decibels::decibelsToGain (calibrationDb));
    thresholdSmoother.setTargetValue (juce::Decibels::decibelsToGain (thresholdDb));
    driveSmoother.setTargetValue (juce::Decibels::decibelsToGain (driveDb));
    shapeSmoother.setTargetValue (shapeAmount);
    outputSmoother.setTargetValue (juce::Decibels::decibelsToGain (outputDb));

    // Truncated towards zero; anything outside 1 to 4 (or not a number) is the soft rectifier.
    const int curveIndex = generatorMode >= 0.0f && generatorMode < 5.0f ? (int) generatorMode : 0;

    // Coefficients are updated before any filtering, so the new ones cover this whole block.
    updateFilters (preHighpassHz, tone, airFreqHz, airGainDb, postLowcutHz);

    // The high-pass runs only for a raw parameter above 0; a value that is not a number skips it
    // too.
    runFilters (preHighpassHz > 0.0f ? &preHighpass : nullptr, &toneShelf, buffer);

    // A mode of 2.7 truncates to 2, the diode pair; 4.9 gives 4; 5 or more gives the soft
    // rectifier.
    switch (curveIndex)
    {
        case (int) AxGeneratorMode::biasedTube: shape<AxGeneratorMode::biasedTube> (buffer); break;
        case (int) AxGeneratorMode::diodePair:  shape<AxGeneratorMode::diodePair> (buffer); break;
        case (int) AxGeneratorMode::triodeBend: shape<AxGeneratorMode::triodeBend> (buffer); break;
        case (int) AxGeneratorMode::legacyAsym: shape<AxGeneratorMode::legacyAsym> (buffer); break;
        default:                                shape<AxGeneratorMode::softRectifier> (buffer); break;
    }

    // Pre-filters shape what reaches the curve; the air shelf and optional low-cut act after it,
    // on the wet signal only.
    runFilters (&airShelf, postLowcutHz > 0.0f ? &postLowcut : nullptr, buffer);

    // The crossfade comes last, so every wet-only stage, the output gain included, is scaled by
    // the mix.
    crossfade (buffer);
}
