#include "dsp/AutoGainCompensator.h"

#include <algorithm>
#include <cmath>

void AutoGainCompensator::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto* filter : { &dryHighPass, &dryShelf, &wetHighPass, &wetShelf })
        filter->prepare (spec);
    preparedChannels = (int) spec.numChannels;

    dryCopy.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    wetCopy.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    // The two stages of the BS.1770 K-weighting, constants rounded.
    constexpr double highPassHz = 38.0;
    constexpr float highPassQ = 0.5f;
    constexpr double shelfHz = 1682.0;
    constexpr float shelfQ = nimbdsp::filterQ;
    constexpr float shelfGain = 1.5848932f; // +4 dB

    const auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (spec.sampleRate, highPassHz, highPassQ);
    const auto shelf = juce::dsp::IIR::Coefficients<float>::makeHighShelf (spec.sampleRate, shelfHz, shelfQ, shelfGain);
    *dryHighPass.state = *highPass;
    *wetHighPass.state = *highPass;
    *dryShelf.state = *shelf;
    *wetShelf.state = *shelf;

    reset();
}

void AutoGainCompensator::reset() noexcept
{
    for (auto* filter : { &dryHighPass, &dryShelf, &wetHighPass, &wetShelf })
        filter->reset();

    lastAppliedGain = 1.0f;
    compensationDb = 0.0f;
}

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

    if (numChannels > 0 && numSamples > 0)
    {
        copy (dry, dryCopy, numChannels, numSamples);
        copy (wet, wetCopy, numChannels, numSamples);
        weightCopies (numChannels, numSamples);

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

        if (dryEnergy > (double) numChannels * (double) silentEnergyPerSample * (double) numSamples)
        {
            const auto g = (double) juce::jlimit (0.0f, 1.0f, amount);
            const double mixEnergy = 2.0 * g * crossEnergy + dryEnergy + g * g * wetEnergy;

            if (std::isfinite (mixEnergy) && mixEnergy > smallestMixEnergy)
            {
                const auto ratio = (float) std::sqrt (dryEnergy / mixEnergy);
                compensationDb = ratio > 0.0f ? std::max (20.0f * std::log10 (ratio), -100.0f) : -100.0f;
            }
        }
    }

    constexpr float largestMaximumDb = 24.0f;
    const float limitDb = juce::jlimit (0.0f, largestMaximumDb, maximumDb);
    const float share = juce::jlimit (0.0f, 1.0f, strength);
    const float wantedDb = share * compensationDb;
    const float correctionDb = wantedDb < -limitDb ? -limitDb : std::min (wantedDb, limitDb);
    return std::pow (10.0f, 0.05f * correctionDb);
}
