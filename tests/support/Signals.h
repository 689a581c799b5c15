#pragma once

// Signals, measurements and parameter setting shared by the de-esser, equaliser and AX exciter
// tests.

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/PluginProcessor.h"

#include <cmath>
#include <functional>
#include <vector>

namespace nimbtest
{
constexpr double twoPi = 6.283185307179586;

inline juce::dsp::ProcessSpec makeSpec (double sampleRate, int maximumBlockSize, int channels)
{
    return { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) channels };
}

inline double toDb (double ratio) { return 20.0 * std::log10 (ratio); }

/** A sum of sines, continuous across blocks: sample i of the stream is
    sum of amplitude * sin(2 pi f i / rate). */
struct SineMix
{
    struct Partial { double frequencyHz, amplitude; };

    double sampleRate = 48000.0;
    std::vector<Partial> partials;

    float at (long long index) const
    {
        double sum = 0.0;
        for (const auto& p : partials)
            sum += p.amplitude * std::sin (twoPi * p.frequencyHz * (double) index / sampleRate);
        return (float) sum;
    }

    /** Fills every channel of `buffer` with the samples starting at stream index `start`. */
    void fill (juce::AudioBuffer<float>& buffer, long long start) const
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = at (start + i);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, x);
        }
    }
};

/** Amplitude of the sine of `frequencyHz` in `samples`, by a least-squares fit of a sine and a
    cosine at that frequency (so any other partial that is not too close barely counts). */
inline double amplitudeAt (const float* samples, int numSamples, double frequencyHz, double sampleRate)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double phase = twoPi * frequencyHz * i / sampleRate;
        const double s = std::sin (phase), c = std::cos (phase);
        ss += s * s; cc += c * c; sc += s * c;
        xs += samples[i] * s; xc += samples[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return std::sqrt (a * a + b * b);
}

/** Deterministic white noise in [-amplitude, amplitude]. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, float amplitude, int seed)
{
    juce::Random random (seed);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
}

/** Runs `process` over `buffer` in consecutive blocks of `blockSize` samples (the last may be
    shorter), each block a buffer that refers to the samples in place. */
inline void processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize,
                             const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        process (block);
    }
}

/** Noise on a mono buffer and the same noise on both channels of a stereo one. */
struct MonoAndIdenticalStereo
{
    MonoAndIdenticalStereo (int numSamples, float amplitude, int seed) : mono (1, numSamples), stereo (2, numSamples)
    {
        fillNoise (mono, amplitude, seed);
        for (int c = 0; c < 2; ++c)
            stereo.copyFrom (c, 0, mono, 0, 0, numSamples);
    }

    /** Checks that each processed stereo channel equals the processed mono one, sample for sample. */
    void expectChannelsEqualMono() const
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < mono.getNumSamples(); ++i)
                ASSERT_EQ (stereo.getSample (c, i), mono.getSample (0, i)) << "channel " << c << ", sample " << i;
    }

    juce::AudioBuffer<float> mono, stereo;
};

inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

/** Checks that a stage gives the same output however the stream is cut into blocks: blocks of
    1, 64 and 4096 samples and one three times the prepared maximum (4096), in mono and stereo,
    all give what 512-sample blocks give. Each run gets a fresh `Fixture (sampleRate, 4096,
    channels)` set up by `configure`; the reference run must change its input by more than
    `minimumEffect`, so a stage that did nothing cannot pass. */
template <typename Fixture, typename Configure>
void expectOutputIndependentOfBlockCuts (double sampleRate, float minimumEffect, Configure&& configure)
{
    constexpr int maximumBlockSize = 4096;

    for (const int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> input (channels, 3 * maximumBlockSize);
        fillNoise (input, 0.5f, 5);

        juce::AudioBuffer<float> expected (input);
        {
            Fixture f (sampleRate, maximumBlockSize, channels);
            configure (f);
            f.process (expected, 512);
        }
        ASSERT_GT (maxAbsDifference (expected, input), minimumEffect);

        for (const int size : { 1, 64, maximumBlockSize, 3 * maximumBlockSize })
        {
            Fixture f (sampleRate, maximumBlockSize, channels);
            configure (f);
            juce::AudioBuffer<float> buffer (input);
            f.process (buffer, size);
            EXPECT_LT (maxAbsDifference (buffer, expected), 1.0e-6f) << channels << " channels, blocks of " << size;
        }
    }
}

inline bool isAllZero (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;
    return true;
}

/** The coefficient values of a shared set, for comparing two sets by content. */
inline std::vector<float> coefficientValues (const juce::dsp::IIR::Coefficients<float>& coefficients)
{
    return { coefficients.coefficients.begin(), coefficients.coefficients.end() };
}

/** Magnitude in dB of a coefficient set at a frequency. */
inline double responseDb (const juce::dsp::IIR::Coefficients<float>& coefficients, double frequencyHz, double sampleRate)
{
    return toDb (coefficients.getMagnitudeForFrequency (frequencyHz, sampleRate));
}

/** A processor whose internal tree the stages read, with setters for its parameters. */
struct StageParameters
{
    AudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.internalParameters;

    /** Sets a parameter the way a host or the editor would: through its normalised value, so
        the tree snaps it to the parameter's grid. */
    void set (const char* id, float value)
    {
        auto* parameter = tree.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Stores a raw value directly, off the parameter's grid or outside its range: the stages
        read raw values, so this reaches them as a value no control could produce. */
    void setRaw (const char* id, float value)
    {
        tree.getRawParameterValue (id)->store (value);
    }

    float get (const char* id) const { return tree.getRawParameterValue (id)->load(); }
};
} // namespace nimbtest
