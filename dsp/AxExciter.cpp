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
constexpr float minLimiterThreshold = 0.001f;
// The tone shelf runs from 2200 Hz at -4 dB (tone 0) to 9000 Hz at +7 dB (tone 1): 11 t - 4 dB.
constexpr float toneLowestHz = 2200.0f;
constexpr float toneSpanHz = 6800.0f;
} // namespace

void AxExciter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    preparedChannels = (int) spec.numChannels;

    preHighpass.prepare (spec);
    toneShelf.prepare (spec);
    airShelf.prepare (spec);
    postLowcut.prepare (spec);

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

    mixSmoother.setCurrentAndTargetValue (0.0f);
    calibrationSmoother.setCurrentAndTargetValue (1.0f);
    thresholdSmoother.setCurrentAndTargetValue (0.25f);
    driveSmoother.setCurrentAndTargetValue (1.0f);
    shapeSmoother.setCurrentAndTargetValue (0.5f);
    outputSmoother.setCurrentAndTargetValue (1.0f);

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
    const float h = preHighpassHz >= 0.0f ? std::min (limit, preHighpassHz) : 0.0f;
    const float t = tone >= 0.0f ? std::min (tone, 1.0f) : 0.0f;
    const float a = airFreqHz >= minAirFreqHz ? std::min (limit, airFreqHz) : minAirFreqHz;
    const float g = airGainDb >= minAirGainDb ? std::min (airGainDb, maxAirGainDb) : minAirGainDb;
    const float l = postLowcutHz >= 0.0f ? std::min (limit, postLowcutHz) : 0.0f;

    if (h > 0.0f)
    {
        if (std::abs (h - lastPreHighpassHz) > frequencyStepHz)
        {
            *preHighpass.state = Coefficients::makeHighPass (sampleRate, h, filterQ);
            lastPreHighpassHz = h;
            ++rebuildCounts[preHighpassSlot];
        }
    }
    else
    {
        lastPreHighpassHz = 0.0f;
    }

    if (std::abs (t - lastTone) > toneStep)
    {
        *toneShelf.state = Coefficients::makeHighShelf (sampleRate, toneLowestHz + toneSpanHz * t, filterQ, std::pow (10.0f, 0.55f * t - 0.2f));
        lastTone = t;
        ++rebuildCounts[toneShelfSlot];
    }

    if (std::abs (a - lastAirFreqHz) > frequencyStepHz || std::abs (g - lastAirGainDb) > gainStepDb)
    {
        *airShelf.state = Coefficients::makeHighShelf (sampleRate, a, filterQ, std::pow (10.0f, 0.05f * g));
        lastAirFreqHz = a;
        lastAirGainDb = g;
        ++rebuildCounts[airShelfSlot];
    }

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

void AxExciter::runFilters (FilterType* first, FilterType* second, juce::AudioBuffer<float>& buffer) noexcept
{
    FilterType* filters[2];
    int numFilters = 0;
    for (auto* filter : { first, second })
        if (filter != nullptr)
            filters[numFilters++] = filter;

    // Channels beyond the prepared count (which the processor never sends) pass unfiltered.
    const int channels = std::min (buffer.getNumChannels(), preparedChannels);
    nimbdsp::processInSeries (filters, numFilters, buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());
}

template <AxGeneratorMode mode>
void AxExciter::shape (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    const auto shapeSample = [] (float x, float cal, float threshold, float drive, float shapeAmount, float out) noexcept
    {
        const float u = (cal * x) / threshold;
        const float v = (u / (std::abs (u) + 1.0f)) * threshold; // soft: |v| stays below the threshold
        return axcurves::curve<mode> (v * drive, shapeAmount) * out;
    };

    const bool ramping = calibrationSmoother.isSmoothing() || thresholdSmoother.isSmoothing() || driveSmoother.isSmoothing()
                      || shapeSmoother.isSmoothing() || outputSmoother.isSmoothing();

    if (ramping)
    {
        // One step of every ramp per sample index, shared by all channels.
        for (int i = 0; i < numSamples; ++i)
        {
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

template <AxGeneratorMode mode, size_t PreSections, size_t PostSections>
void AxExciter::processFused (juce::AudioBuffer<float>& buffer, const nimbdsp::LaneSection* const* pre, const nimbdsp::LaneSection* const* post) noexcept
{
    using nimbdsp::laneCount;
    const auto numSamples = (size_t) buffer.getNumSamples();
    const auto numChannels = (size_t) buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    nimbdsp::SectionChain<PreSections> preChain (pre, numChannels);
    nimbdsp::SectionChain<PostSections> postChain (post, numChannels);

    // The same values, steps and operations as the separate passes; only the order of the work
    // across channels and passes differs, and no value depends on that order.
    const bool ramping = calibrationSmoother.isSmoothing() || thresholdSmoother.isSmoothing() || driveSmoother.isSmoothing()
                      || shapeSmoother.isSmoothing() || outputSmoother.isSmoothing();
    const bool mixRamping = mixSmoother.isSmoothing();

    float cal = calibrationSmoother.getTargetValue();
    float threshold = std::max (thresholdSmoother.getTargetValue(), minLimiterThreshold);
    float drive = driveSmoother.getTargetValue();
    float shapeAmount = shapeSmoother.getTargetValue();
    float out = outputSmoother.getTargetValue();
    float m = mixSmoother.getTargetValue();

    for (size_t i = 0; i < numSamples; ++i)
    {
        float dry[laneCount] = {};
        for (size_t c = 0; c < numChannels; ++c)
            dry[c] = channels[c][i];

        float wet[laneCount];
        nimbdsp::storeLanes (wet, preChain.step (nimbdsp::loadLanes (dry)));

        if (ramping)
        {
            cal = calibrationSmoother.getNextValue();
            threshold = std::max (thresholdSmoother.getNextValue(), minLimiterThreshold);
            drive = driveSmoother.getNextValue();
            shapeAmount = shapeSmoother.getNextValue();
            out = outputSmoother.getNextValue();
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            const float u = (cal * wet[c]) / threshold;
            const float v = (u / (std::abs (u) + 1.0f)) * threshold;
            wet[c] = axcurves::curve<mode> (v * drive, shapeAmount) * out;
        }

        nimbdsp::storeLanes (wet, postChain.step (nimbdsp::loadLanes (wet)));

        if (mixRamping)
            m = mixSmoother.getNextValue();

        for (size_t c = 0; c < numChannels; ++c)
            channels[c][i] = (1.0f - m) * dry[c] + m * wet[c];
    }

    preChain.finish();
    postChain.finish();
}

template <AxGeneratorMode mode>
void AxExciter::processFused (juce::AudioBuffer<float>& buffer, bool withPreHighpass, bool withPostLowcut) noexcept
{
    const int numChannels = buffer.getNumChannels();
    nimbdsp::LaneSection sections[4][nimbdsp::laneCount];
    nimbdsp::laneSectionsFor (preHighpass, 0, numChannels, sections[0]);
    nimbdsp::laneSectionsFor (toneShelf, 0, numChannels, sections[1]);
    nimbdsp::laneSectionsFor (airShelf, 0, numChannels, sections[2]);
    nimbdsp::laneSectionsFor (postLowcut, 0, numChannels, sections[3]);

    const nimbdsp::LaneSection* const withHighpass[] = { sections[0], sections[1] };
    const nimbdsp::LaneSection* const toneOnly[] = { sections[1] };
    const nimbdsp::LaneSection* const withLowcut[] = { sections[2], sections[3] };
    const nimbdsp::LaneSection* const airOnly[] = { sections[2] };

    if (withPreHighpass && withPostLowcut)  processFused<mode, 2, 2> (buffer, withHighpass, withLowcut);
    else if (withPreHighpass)               processFused<mode, 2, 1> (buffer, withHighpass, airOnly);
    else if (withPostLowcut)                processFused<mode, 1, 2> (buffer, toneOnly, withLowcut);
    else                                    processFused<mode, 1, 1> (buffer, toneOnly, airOnly);
}

void AxExciter::crossfade (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    auto* const* wet = buffer.getArrayOfWritePointers();
    auto* const* dry = dryCopy.getArrayOfReadPointers();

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
    if (buffer.getNumSamples() == 0)
        return;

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

    mixSmoother.setTargetValue (amount);
    calibrationSmoother.setTargetValue (juce::Decibels::decibelsToGain (calibrationDb));
    thresholdSmoother.setTargetValue (juce::Decibels::decibelsToGain (thresholdDb));
    driveSmoother.setTargetValue (juce::Decibels::decibelsToGain (driveDb));
    shapeSmoother.setTargetValue (shapeAmount);
    outputSmoother.setTargetValue (juce::Decibels::decibelsToGain (outputDb));

    // Truncated towards zero; anything outside 1 to 4 (or not a number) is the soft rectifier.
    const int curveIndex = generatorMode >= 0.0f && generatorMode < 5.0f ? (int) generatorMode : 0;

    updateFilters (preHighpassHz, tone, airFreqHz, airGainDb, postLowcutHz);

    const int numChannels = buffer.getNumChannels();
    if (numChannels > 0 && numChannels <= std::min (preparedChannels, (int) nimbdsp::laneCount))
    {
        const bool withPreHighpass = preHighpassHz > 0.0f;
        const bool withPostLowcut = postLowcutHz > 0.0f;
        switch (curveIndex)
        {
            case (int) AxGeneratorMode::biasedTube: processFused<AxGeneratorMode::biasedTube> (buffer, withPreHighpass, withPostLowcut); break;
            case (int) AxGeneratorMode::diodePair:  processFused<AxGeneratorMode::diodePair> (buffer, withPreHighpass, withPostLowcut); break;
            case (int) AxGeneratorMode::triodeBend: processFused<AxGeneratorMode::triodeBend> (buffer, withPreHighpass, withPostLowcut); break;
            case (int) AxGeneratorMode::legacyAsym: processFused<AxGeneratorMode::legacyAsym> (buffer, withPreHighpass, withPostLowcut); break;
            default:                                processFused<AxGeneratorMode::softRectifier> (buffer, withPreHighpass, withPostLowcut); break;
        }
        return;
    }

    // More channels than the filters were prepared for (which the processor never sends): the
    // extra ones are shaped and mixed but not filtered, pass by pass.
    dryCopy.makeCopyOf (buffer, true);

    runFilters (preHighpassHz > 0.0f ? &preHighpass : nullptr, &toneShelf, buffer);

    switch (curveIndex)
    {
        case (int) AxGeneratorMode::biasedTube: shape<AxGeneratorMode::biasedTube> (buffer); break;
        case (int) AxGeneratorMode::diodePair:  shape<AxGeneratorMode::diodePair> (buffer); break;
        case (int) AxGeneratorMode::triodeBend: shape<AxGeneratorMode::triodeBend> (buffer); break;
        case (int) AxGeneratorMode::legacyAsym: shape<AxGeneratorMode::legacyAsym> (buffer); break;
        default:                                shape<AxGeneratorMode::softRectifier> (buffer); break;
    }

    runFilters (&airShelf, postLowcutHz > 0.0f ? &postLowcut : nullptr, buffer);

    crossfade (buffer);
}
