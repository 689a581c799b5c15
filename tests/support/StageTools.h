#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nimbtest
{
constexpr double twoPiDouble = 6.283185307179586;

/** A real internal parameter tree for the stages, with values set in their own units. */
struct InternalParameters
{
    void set (const char* id, float value)
    {
        auto* parameter = tree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (tree.getParameterRange (id).convertTo0to1 (value));
        ASSERT_NEAR (tree.getRawParameterValue (id)->load(), value, 1e-3f * std::max (1.0f, std::abs (value))) << id;
    }

    AudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.internalParameters;
};

/** A sine of the given amplitude, `startSample` samples into it. */
inline std::vector<float> sine (int numSamples, double hz, float amplitude, double sampleRate, int startSample = 0)
{
    std::vector<float> samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (twoPiDouble * hz * (double) (startSample + i) / sampleRate);
    return samples;
}

inline std::vector<float> noise (int numSamples, float amplitude, int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return samples;
}

/** The frequency of a periodic signal from its rising zero crossings, interpolated between
    samples: (crossings - 1) periods between the first and the last. */
inline double frequencyFromZeroCrossings (const std::vector<float>& samples, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        const float a = samples[i - 1], b = samples[i];
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) a / (double) (a - b);
            if (crossings == 0)
                first = t;
            last = t;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (double) (crossings - 1) * sampleRate / (last - first);
}

inline float toDb (float gain) { return 20.0f * std::log10 (gain); }

/** Runs `input` (one vector per channel) through `process` in consecutive blocks of
    `blockLength` samples (the last may be shorter), in one buffer reused from block to block as
    a host would; returns the processed channels. */
template <typename Process>
std::vector<std::vector<float>> runInBlocks (const std::vector<std::vector<float>>& input, int blockLength, Process&& process)
{
    const int numChannels = (int) input.size();
    const int total = (int) input[0].size();
    auto output = input;
    juce::AudioBuffer<float> buffer;

    for (int start = 0; start < total; start += blockLength)
    {
        const int n = std::min (blockLength, total - start);
        buffer.setSize (numChannels, n, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);

        process (buffer);

        for (int c = 0; c < numChannels; ++c)
            std::copy_n (buffer.getReadPointer (c), n, output[(size_t) c].begin() + start);
    }
    return output;
}
} // namespace nimbtest
