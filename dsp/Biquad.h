#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define NIMB_LANES_SSE 1
#else
 #define NIMB_LANES_SSE 0
#endif

/** Values and the second-order filter every stage of the wet chain shares. */
namespace nimbdsp
{
/** No cutoff or centre goes above this share of the sample rate. */
constexpr double maximumFrequencyPerSampleRate = 0.45;

/** The Q of the high-passes and shelves: 0.707 as written, not 1/sqrt(2); the sound was tuned with it. */
constexpr float filterQ = 0.707f;

/** Every linear smoother of the chain ramps over this time. */
constexpr double rampSeconds = 0.03;

using SmoothedFloat = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** The two state variables of one channel of one section, as the framework's IIR filter keeps them. */
struct BiquadState
{
    float s1 = 0.0f;
    float s2 = 0.0f;
};

/** A second-order IIR filter with one coefficient set shared by all its channels and a state per
    channel. It computes exactly what the framework's IIR filter computes (the same operations in
    the same order, the state snapped to zero at the end of every block), but several filters and
    channels run side by side in one sample loop (see `processInSeries`).

    New coefficients are assigned into `state` (named as in the framework's processor
    duplicator), in place: the channel states survive the change and nothing is allocated. */
class Biquad
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    Biquad() : state (new Coefficients()) {}

    /** Keeps a state for each prepared channel, all zero. */
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    int getNumChannels() const noexcept { return (int) channelStates.size(); }
    BiquadState* getChannelStates() noexcept { return channelStates.data(); }

    /** Runs this filter alone on the first `numChannels` channels, in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Coefficients::Ptr state;

private:
    std::vector<BiquadState> channelStates;
};

/** Where one lane of one section finds its five normalised coefficients (b0 b1 b2 a1 a2) and
    its state. */
struct LaneSection
{
    const float* coefficients;
    BiquadState* state;
};

/** Runs `numSections` sections in series on each of `numLanes` independent lanes, in place:
    lane l passes through sections[0 * numLanes + l], then sections[1 * numLanes + l], and so on.
    Lanes run side by side in vector registers where the processor has them; every lane gets the
    framework filter's arithmetic bit for bit. Up to `maximumSections` sections; any number of lanes. */
void processLanes (float* const* lanes, int numLanes, int numSamples, const LaneSection* sections, int numSections) noexcept;

constexpr int maximumSections = 4;

/** Four lanes of single-precision values. Each operation is one IEEE single operation per lane,
    with no fused multiply-add, so a lane computes exactly what scalar code computes. */
constexpr size_t laneCount = 4;

#if NIMB_LANES_SSE
struct Lanes
{
    __m128 v;
};

inline Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Lanes operator- (Lanes a, Lanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline Lanes loadLanes (const float* values) noexcept { return { _mm_loadu_ps (values) }; }
inline void storeLanes (float* values, Lanes a) noexcept { _mm_storeu_ps (values, a.v); }
#else
struct Lanes
{
    float v[laneCount];
};

template <typename Operation>
inline Lanes eachLane (Lanes a, Lanes b, Operation operation) noexcept
{
    Lanes r;
    for (size_t l = 0; l < laneCount; ++l)
        r.v[l] = operation (a.v[l], b.v[l]);
    return r;
}

inline Lanes operator+ (Lanes a, Lanes b) noexcept { return eachLane (a, b, [] (float x, float y) { return x + y; }); }
inline Lanes operator- (Lanes a, Lanes b) noexcept { return eachLane (a, b, [] (float x, float y) { return x - y; }); }
inline Lanes operator* (Lanes a, Lanes b) noexcept { return eachLane (a, b, [] (float x, float y) { return x * y; }); }
inline Lanes loadLanes (const float* values) noexcept { Lanes r; std::copy (values, values + laneCount, r.v); return r; }
inline void storeLanes (float* values, Lanes a) noexcept { std::copy (a.v, a.v + laneCount, values); }
#endif

/** Sample i of the first `Used` lanes, in registers (the other lanes zero). */
template <size_t Used>
inline Lanes gatherLanes (const float* const* lanes, size_t i) noexcept
{
    static_assert (Used >= 1 && Used <= laneCount);
#if NIMB_LANES_SSE
    const __m128 first = _mm_load_ss (lanes[0] + i);
    if constexpr (Used == 1)
        return { first };
    const __m128 low = _mm_unpacklo_ps (first, _mm_load_ss (lanes[1] + i));
    if constexpr (Used == 2)
        return { low };
    if constexpr (Used == 3)
        return { _mm_movelh_ps (low, _mm_load_ss (lanes[2] + i)) };
    return { _mm_movelh_ps (low, _mm_unpacklo_ps (_mm_load_ss (lanes[2] + i), _mm_load_ss (lanes[3] + i))) };
#else
    Lanes r {};
    for (size_t l = 0; l < Used; ++l)
        r.v[l] = lanes[l][i];
    return r;
#endif
}

/** Writes the first `Used` lanes of `x` to sample i of `lanes`. */
template <size_t Used>
inline void scatterLanes (Lanes x, float* const* lanes, size_t i) noexcept
{
    static_assert (Used >= 1 && Used <= laneCount);
#if NIMB_LANES_SSE
    _mm_store_ss (lanes[0] + i, x.v);
    if constexpr (Used > 1)
        _mm_store_ss (lanes[1] + i, _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1)));
    if constexpr (Used > 2)
        _mm_store_ss (lanes[2] + i, _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (2, 2, 2, 2)));
    if constexpr (Used > 3)
        _mm_store_ss (lanes[3] + i, _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (3, 3, 3, 3)));
#else
    for (size_t l = 0; l < Used; ++l)
        lanes[l][i] = x.v[l];
#endif
}

/** Lanes 0 .. N-1 of `a` followed by lanes 0 .. N-1 of `b` (N is 1 or 2). */
template <size_t N>
inline Lanes joinLanes (Lanes a, Lanes b) noexcept
{
    static_assert (N == 1 || N == 2);
#if NIMB_LANES_SSE
    if constexpr (N == 1)
        return { _mm_unpacklo_ps (a.v, b.v) };
    else
        return { _mm_movelh_ps (a.v, b.v) };
#else
    Lanes r {};
    for (size_t l = 0; l < N; ++l)
    {
        r.v[l] = a.v[l];
        r.v[N + l] = b.v[l];
    }
    return r;
#endif
}

/** Lanes N .. 2N-1 of `x` moved down to lanes 0 .. N-1 (N is 1 or 2). */
template <size_t N>
inline Lanes upperLanes (Lanes x) noexcept
{
    static_assert (N == 1 || N == 2);
#if NIMB_LANES_SSE
    if constexpr (N == 1)
        return { _mm_shuffle_ps (x.v, x.v, _MM_SHUFFLE (1, 1, 1, 1)) };
    else
        return { _mm_movehl_ps (x.v, x.v) };
#else
    Lanes r {};
    for (size_t l = 0; l < N; ++l)
        r.v[l] = x.v[N + l];
    return r;
#endif
}

/** `Sections` sections in series on up to four lanes, stepped one sample at a time, for loops
    that do other work between and around their filters. It takes the coefficients and states
    of `usedLanes` lanes (sections[k][l]), keeps them in registers, and writes the states back,
    snapped to zero as the framework does at the end of a block, in `finish`. Unused lanes run
    zeros through zero coefficients. */
template <size_t Sections>
class SectionChain
{
public:
    SectionChain (const LaneSection* const* laneSections, size_t lanesUsed) noexcept : sections (laneSections), usedLanes (lanesUsed)
    {
        for (size_t k = 0; k < Sections; ++k)
        {
            float c[5][laneCount] = {};
            float s[2][laneCount] = {};
            for (size_t l = 0; l < usedLanes; ++l)
            {
                const auto& section = sections[k][l];
                for (size_t j = 0; j < 5; ++j)
                    c[j][l] = section.coefficients[j];
                s[0][l] = section.state->s1;
                s[1][l] = section.state->s2;
            }
            b0[k] = loadLanes (c[0]); b1[k] = loadLanes (c[1]); b2[k] = loadLanes (c[2]);
            a1[k] = loadLanes (c[3]); a2[k] = loadLanes (c[4]);
            s1[k] = loadLanes (s[0]); s2[k] = loadLanes (s[1]);
        }
    }

    /** One sample of every lane through every section. */
    Lanes step (Lanes x) noexcept
    {
        for (size_t k = 0; k < Sections; ++k)
        {
            // The framework's transposed direct form II, operation for operation.
            const auto y = x * b0[k] + s1[k];
            s1[k] = x * b1[k] - y * a1[k] + s2[k];
            s2[k] = x * b2[k] - y * a2[k];
            x = y;
        }
        return x;
    }

    void finish() noexcept
    {
        for (size_t k = 0; k < Sections; ++k)
        {
            float s[2][laneCount];
            storeLanes (s[0], s1[k]);
            storeLanes (s[1], s2[k]);
            for (size_t l = 0; l < usedLanes; ++l)
            {
                auto& state = *sections[k][l].state;
                state.s1 = s[0][l];
                state.s2 = s[1][l];
                juce::dsp::util::snapToZero (state.s1);
                juce::dsp::util::snapToZero (state.s2);
            }
        }
    }

private:
    const LaneSection* const* sections;
    size_t usedLanes;
    Lanes b0[Sections], b1[Sections], b2[Sections], a1[Sections], a2[Sections], s1[Sections], s2[Sections];
};

/** The lanes of `filter` for channels firstChannel onwards, one per channel, into `out`. */
inline void laneSectionsFor (Biquad& filter, int firstChannel, int numChannels, LaneSection* out) noexcept
{
    jassert (filter.state->getFilterOrder() == 2);
    jassert (filter.getNumChannels() >= firstChannel + numChannels);
    for (int c = 0; c < numChannels; ++c)
        out[c] = { filter.state->getRawCoefficients(), filter.getChannelStates() + firstChannel + c };
}

/** Runs the given filters in series, in that order, on the first `numChannels` channels of
    `channels` (each filter must be prepared for at least that many), in place. */
void processInSeries (Biquad* const* filters, int numFilters, float* const* channels, int numChannels, int numSamples) noexcept;

inline void processInSeries (std::initializer_list<Biquad*> filters, float* const* channels, int numChannels, int numSamples) noexcept
{
    processInSeries (filters.begin(), (int) filters.size(), channels, numChannels, numSamples);
}
} // namespace nimbdsp
