/*
 * Measures how much louder the mix of dry plus amount times wet is than the dry signal alone,
 * using K-weighted copies of both, and turns that difference into a linear gain that brings the
 * mix back. prepare must run first; it sizes the scratch copies and sets up two weighting filters
 * each for the dry and wet paths. Each block is copied, weighted, then measured into
 * compensationDb, which persists between blocks, as do the filter histories. correctionGain scales
 * and clamps that figure. filterWetAndComputeGain additionally filters the wet block in place,
 * fusing that filter with the weighting in one pass when there are at most two channels.
 */
#include "dsp/AutoGainCompensator.h"

#include <algorithm>
#include <cmath>

void AutoGainCompensator::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto* filter : { &dryHighPass, &dryShelf, &wetHighPass, &wetShelf })
        filter->prepare (spec);
    preparedChannels = (int) spec.numChannels;

    // Sized to the largest block so that the setSize calls in copy can later shrink them without
    // reallocating.
    dryCopy.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    wetCopy.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    // The two stages of the BS.1770 K-weighting, constants rounded.
    constexpr double highPassHz = 38.0;
    constexpr float highPassQ = 0.5f;
    constexpr double shelfHz = 1682.0;
    constexpr float shelfQ = nimbdsp::filterQ;
    // 10^(4/20) ≈ 1.5849, the linear factor for +4 dB.
    constexpr float shelfGain = 1.5848932f; // +4 dB

    // The dry and wet paths share identical coefficients, so both are weighted the same way; each
    // filter still keeps its own per-channel history.
    const auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (spec.sampleRate, highPassHz, highPassQ);
    const auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (spec.sampleRate, shelfHz, shelfQ, shelfGain);
    *dryHighPass.state = *highPass;
    *wetHighPass.state = *highPass;
    *dryShelf.state = *shelf;
    *wetShelf.state = *shelf;

    // Clearing here makes a fresh prepare start from no history and 0 dB of compensation.
    reset();
}

void AutoGainCompensator::reset() noexcept
{
    for (auto* filter : { &dryHighPass, &dryShelf, &wetHighPass, &wetShelf })
        filter->reset();

    lastAppliedGain = 1.0f;
    // With 0 dB stored, correctionGain returns 10^0 = 1 until a block has been measured.
    compensationDb = 0.0f;
}

// The setSize arguments discard old content, skip clearing, and avoid reallocating when the
// prepared size is large enough. A source flagged as cleared may hold stale samples, so it is
// zeroed rather than copied.
void AutoGainCompensator::copy (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& copy, int numChannels, int numSamples)
{
    copy.setSize (numChannels, numSamples, false, false, true);

    for (int c = 0; c < numChannels; ++c)
    {
        if (source.hasBeenCleared())
            juce::FloatVectorOperations::clear (copy.getWritePointer (c), numSamples);
        else
            juce::FloatVectorOperations::copy (copy.getWritePointer (c), source.getReadPointer (c), numSamples);
    }
}

void AutoGainCompensator::weightCopies (int numChannels, int numSamples) noexcept
{
    // Channels beyond the prepared count (which the processor never sends) are measured
    // unweighted, as the other stages pass them unfiltered.
    const int weighted = std::min (numChannels, preparedChannels);
    constexpr int channelsPerPass = 2; // two dry and two wet lanes
    constexpr int numSections = 2;     // the high-pass, then the shelf

    // Channels are taken in pairs. With three channels the first pass weighs channels 0–1 as four
    // lanes (dry 0, dry 1, wet 0, wet 1), and the second pass weighs channel 2 as two lanes.
    for (int first = 0; first < weighted; first += channelsPerPass)
    {
        const int n = std::min (channelsPerPass, weighted - first);
        const int numLanes = 2 * n;
        float* lanes[2 * channelsPerPass];
        nimbdsp::LaneSection sections[numSections * 2 * channelsPerPass];

        for (int c = 0; c < n; ++c)
        {
            const int channel = first + c;
            lanes[c] = dryCopy.getWritePointer (channel);
            lanes[n + c] = wetCopy.getWritePointer (channel);
            // The first numLanes entries are the high-pass sections and the next numLanes are the
            // shelves, matching the lane order. Offsetting by channel ties each lane to that
            // channel's own filter history.
            sections[c] = { dryHighPass.state->getRawCoefficients(), dryHighPass.getChannelStates() + channel };
            sections[n + c] = { wetHighPass.state->getRawCoefficients(), wetHighPass.getChannelStates() + channel };
            sections[numLanes + c] = { dryShelf.state->getRawCoefficients(), dryShelf.getChannelStates() + channel };
            sections[numLanes + n + c] = { wetShelf.state->getRawCoefficients(), wetShelf.getChannelStates() + channel };
        }

        nimbdsp::processLanes (lanes, numLanes, numSamples, sections, numSections);
    }
}

float AutoGainCompensator::computeGain (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet,
                                        float amount, float strength, float maximumDb)
{
    const int numChannels = std::min (dry.getNumChannels(), wet.getNumChannels());
    const int numSamples = std::min (dry.getNumSamples(), wet.getNumSamples());

    // On an empty block nothing is measured, and the gain comes from the compensation kept from
    // earlier blocks.
    if (numChannels > 0 && numSamples > 0)
    {
        copy (dry, dryCopy, numChannels, numSamples);
        copy (wet, wetCopy, numChannels, numSamples);
        weightCopies (numChannels, numSamples);
        measureWeightedCopies (numChannels, numSamples, amount);
    }

    return correctionGain (strength, maximumDb);
}

float AutoGainCompensator::filterWetAndComputeGain (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& wet,
                                                    nimbdsp::Biquad& wetFilter, float amount, float strength, float maximumDb)
{
    const int numChannels = wet.getNumChannels();
    const int numSamples = wet.getNumSamples();
    constexpr int fusedChannels = 2; // two wet lanes, then two dry and two wet lanes

    // The fused pass requires one or two channels, dry at least as wide and exactly as long as
    // wet, and both the weighting filters and the wet filter prepared for that many channels.
    // Anything else takes the two-step path below.
    const bool fused = numChannels > 0 && numChannels <= fusedChannels && numSamples > 0
                    && dry.getNumChannels() >= numChannels && dry.getNumSamples() == numSamples
                    && numChannels <= preparedChannels && numChannels <= wetFilter.getNumChannels();

    if (! fused)
    {
        // The wet block is filtered in place on both paths, so the caller always receives filtered
        // wet audio and the measurement sees it.
        wetFilter.process (wet.getArrayOfWritePointers(), numChannels, numSamples);
        return computeGain (dry, wet, amount, strength, maximumDb);
    }

    copy (dry, dryCopy, numChannels, numSamples);
    // The wet copy is only resized because filterAndWeigh writes every sample of it.
    wetCopy.setSize (numChannels, numSamples, false, false, true);

    // One pass: the wet filter runs in place on the wet block, and the weighting of its output
    // (into the wet copy) and of the dry copy runs beside it, each lane with its own filters.
    const auto n = (size_t) numChannels;
    nimbdsp::LaneSection filterSections[nimbdsp::laneCount];
    nimbdsp::laneSectionsFor (wetFilter, 0, numChannels, filterSections);

    nimbdsp::LaneSection highPass[nimbdsp::laneCount], shelf[nimbdsp::laneCount];
    nimbdsp::laneSectionsFor (dryHighPass, 0, numChannels, highPass);
    // The wet sections are placed after the n dry ones, matching joinLanes, which puts dry lanes
    // below the filtered wet lanes.
    nimbdsp::laneSectionsFor (wetHighPass, 0, numChannels, highPass + n);
    nimbdsp::laneSectionsFor (dryShelf, 0, numChannels, shelf);
    nimbdsp::laneSectionsFor (wetShelf, 0, numChannels, shelf + n);

    const nimbdsp::LaneSection* const filterChain[] = { filterSections };
    const nimbdsp::LaneSection* const weightingChain[] = { highPass, shelf };

    float* wetChannels[fusedChannels] {};
    float* dryWeighted[fusedChannels] {};
    float* wetWeighted[fusedChannels] {};
    for (size_t c = 0; c < n; ++c)
    {
        wetChannels[c] = wet.getWritePointer ((int) c);
        dryWeighted[c] = dryCopy.getWritePointer ((int) c);
        wetWeighted[c] = wetCopy.getWritePointer ((int) c);
    }

    // N is a compile-time lane count, so only the one- and two-channel layouts are instantiated.
    if (n == 1)
        filterAndWeigh<1> (filterChain, weightingChain, wetChannels, dryWeighted, wetWeighted, numSamples);
    else
        filterAndWeigh<2> (filterChain, weightingChain, wetChannels, dryWeighted, wetWeighted, numSamples);

    measureWeightedCopies (numChannels, numSamples, amount);
    return correctionGain (strength, maximumDb);
}

template <size_t N>
void AutoGainCompensator::filterAndWeigh (const nimbdsp::LaneSection* const* filterSections, const nimbdsp::LaneSection* const* weightingSections,
                                          float* const* wet, float* const* dryWeighted, float* const* wetWeighted, int numSamples) noexcept
{
    nimbdsp::SectionChain<1> filter (filterSections, N);
    nimbdsp::SectionChain<2> weighting (weightingSections, 2 * N);

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        // Per sample, the wet lanes are filtered and written back first. The filtered values are
        // then joined with the dry copy and weighted, the lower lanes going to the dry copy and
        // the upper lanes to the wet copy.
        const auto filtered = filter.step (nimbdsp::gatherLanes<N> (wet, i));
        nimbdsp::scatterLanes<N> (filtered, wet, i);

        const auto weighted = weighting.step (nimbdsp::joinLanes<N> (nimbdsp::gatherLanes<N> (dryWeighted, i), filtered));
        nimbdsp::scatterLanes<N> (weighted, dryWeighted, i);
        nimbdsp::scatterLanes<N> (nimbdsp::upperLanes<N> (weighted), wetWeighted, i);
    }

    filter.finish();
    weighting.finish();
}

// The sums run in double across all channels. The mix energy expands Σ(d + g·w)² into D + 2g·X +
// g²·W, so only three sums are needed. For example, if wet equals dry and g = 1, the mix energy is
// 4D, the ratio is 0.5, and compensationDb becomes −6.02.
void AutoGainCompensator::measureWeightedCopies (int numChannels, int numSamples, float amount) noexcept
{
    double dryEnergy = 0.0;
    double wetEnergy = 0.0;
    double crossEnergy = 0.0;

    for (int c = 0; c < numChannels; ++c)
    {
        const float* d = dryCopy.getReadPointer (c);
        const float* w = wetCopy.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto dv = (double) d[i];
            const auto wv = (double) w[i];
            dryEnergy += dv * dv;
            wetEnergy += wv * wv;
            crossEnergy += dv * wv;
        }
    }

    // A silent dry block, or a mix with no usable energy, keeps the difference measured last.
    constexpr float silentEnergyPerSample = 1e-10f;
    constexpr double smallestMixEnergy = 1e-20;

    // The threshold scales with the block: for 2 channels × 512 samples the dry energy must exceed
    // 1.024e-7.
    if (dryEnergy > (double) numChannels * (double) silentEnergyPerSample * (double) numSamples)
    {
        const auto g = (double) juce::jlimit (0.0f, 1.0f, amount);
        const double mixEnergy = 2.0 * g * crossEnergy + dryEnergy + g * g * wetEnergy;

        if (std::isfinite (mixEnergy) && mixEnergy > smallestMixEnergy)
        {
            const auto ratio = (float) std::sqrt (dryEnergy / mixEnergy);
            // The result is floored at −100 dB, which also covers a ratio that rounds to zero.
            compensationDb = ratio > 0.0f ? std::max (20.0f * std::log10 (ratio), -100.0f) : -100.0f;
        }
    }
}

// maximumDb is clamped to 0–24 and strength to 0–1, and the scaled figure is limited to ±limit
// before conversion. From −6.02 dB, strength 1 gives about 0.5, strength 0.5 gives about 0.707,
// and a limit of 0 always gives 1.
float AutoGainCompensator::correctionGain (float strength, float maximumDb) const noexcept
{
    constexpr float largestMaximumDb = 24.0f;
    const float limitDb = juce::jlimit (0.0f, largestMaximumDb, maximumDb);
    const float share = juce::jlimit (0.0f, 1.0f, strength);
    const float wantedDb = share * compensationDb;
    const float correctionDb = wantedDb < -limitDb ? -limitDb : std::min (wantedDb, limitDb);
    return std::pow (10.0f, 0.05f * correctionDb);
}
