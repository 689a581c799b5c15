#include "dsp/Biquad.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define NIMB_BIQUAD_SSE 1
#else
 #define NIMB_BIQUAD_SSE 0
#endif

namespace nimbdsp
{
namespace
{
constexpr int lanesPerGroup = 4;
constexpr size_t laneCount = (size_t) lanesPerGroup;

// Four lanes of single-precision values. Each operation is one IEEE single operation per lane,
// with no fused multiply-add, so a lane computes exactly what scalar code computes.
#if NIMB_BIQUAD_SSE
struct Lanes
{
    __m128 v;
};

inline Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Lanes operator- (Lanes a, Lanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
inline Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline Lanes load (const float* values) noexcept { return { _mm_loadu_ps (values) }; }
inline void store (float* values, Lanes a) noexcept { _mm_storeu_ps (values, a.v); }
#else
struct Lanes
{
    float v[laneCount];
};

template <typename Operation>
inline Lanes each (Lanes a, Lanes b, Operation operation) noexcept
{
    Lanes r;
    for (size_t l = 0; l < laneCount; ++l)
        r.v[l] = operation (a.v[l], b.v[l]);
    return r;
}

inline Lanes operator+ (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x + y; }); }
inline Lanes operator- (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x - y; }); }
inline Lanes operator* (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x * y; }); }
inline Lanes load (const float* values) noexcept { Lanes r; std::copy (values, values + lanesPerGroup, r.v); return r; }
inline void store (float* values, Lanes a) noexcept { std::copy (a.v, a.v + lanesPerGroup, values); }
#endif

/** Up to four lanes through `Sections` sections. Unused lanes carry zeros through zero
    coefficients and are never written back. */
template <size_t UsedLanes, size_t Sections>
void processGroup (float* const* lanes, int numSamples, const LaneSection* const* sections) noexcept
{
    Lanes b0[Sections], b1[Sections], b2[Sections], a1[Sections], a2[Sections], s1[Sections], s2[Sections];

    for (size_t k = 0; k < Sections; ++k)
    {
        float c[5][laneCount] = {};
        float s[2][laneCount] = {};
        for (size_t l = 0; l < UsedLanes; ++l)
        {
            const auto& section = sections[k][l];
            for (size_t j = 0; j < 5; ++j)
                c[j][l] = section.coefficients[j];
            s[0][l] = section.state->s1;
            s[1][l] = section.state->s2;
        }
        b0[k] = load (c[0]); b1[k] = load (c[1]); b2[k] = load (c[2]); a1[k] = load (c[3]); a2[k] = load (c[4]);
        s1[k] = load (s[0]); s2[k] = load (s[1]);
    }

    float* p[UsedLanes];
    for (size_t l = 0; l < UsedLanes; ++l)
        p[l] = lanes[l];

    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        float in[laneCount] = {};
        for (size_t l = 0; l < UsedLanes; ++l)
            in[l] = p[l][i];

        auto x = load (in);
        for (size_t k = 0; k < Sections; ++k)
        {
            // The framework's transposed direct form II, operation for operation.
            const auto y = x * b0[k] + s1[k];
            s1[k] = x * b1[k] - y * a1[k] + s2[k];
            s2[k] = x * b2[k] - y * a2[k];
            x = y;
        }

        float out[laneCount];
        store (out, x);
        for (size_t l = 0; l < UsedLanes; ++l)
            p[l][i] = out[l];
    }

    // As the framework does at the end of every block, even an empty one.
    for (size_t k = 0; k < Sections; ++k)
    {
        float s[2][laneCount];
        store (s[0], s1[k]);
        store (s[1], s2[k]);
        for (size_t l = 0; l < UsedLanes; ++l)
        {
            auto& state = *sections[k][l].state;
            state.s1 = s[0][l];
            state.s2 = s[1][l];
            juce::dsp::util::snapToZero (state.s1);
            juce::dsp::util::snapToZero (state.s2);
        }
    }
}

template <int UsedLanes>
void processGroupOfLanes (float* const* lanes, int numSamples, const LaneSection* const* sections, int numSections) noexcept
{
    switch (numSections)
    {
        case 1: processGroup<(size_t) UsedLanes, 1> (lanes, numSamples, sections); break;
        case 2: processGroup<(size_t) UsedLanes, 2> (lanes, numSamples, sections); break;
        case 3: processGroup<(size_t) UsedLanes, 3> (lanes, numSamples, sections); break;
        case 4: processGroup<(size_t) UsedLanes, 4> (lanes, numSamples, sections); break;
        default: jassertfalse; break;
    }
}
} // namespace

void Biquad::prepare (const juce::dsp::ProcessSpec& spec)
{
    channelStates.assign (spec.numChannels, BiquadState {});
}

void Biquad::reset() noexcept
{
    std::fill (channelStates.begin(), channelStates.end(), BiquadState {});
}

void Biquad::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    processInSeries ({ this }, channels, numChannels, numSamples);
}

void processLanes (float* const* lanes, int numLanes, int numSamples, const LaneSection* sections, int numSections) noexcept
{
    if (numSections < 1)
        return;

    jassert (numSections <= maximumSections);
    numSections = std::min (numSections, maximumSections);

    for (int first = 0; first < numLanes; first += lanesPerGroup)
    {
        const int used = std::min (lanesPerGroup, numLanes - first);
        const LaneSection* groupSections[maximumSections];
        for (int k = 0; k < numSections; ++k)
            groupSections[k] = sections + k * numLanes + first;

        switch (used)
        {
            case 1: processGroupOfLanes<1> (lanes + first, numSamples, groupSections, numSections); break;
            case 2: processGroupOfLanes<2> (lanes + first, numSamples, groupSections, numSections); break;
            case 3: processGroupOfLanes<3> (lanes + first, numSamples, groupSections, numSections); break;
            default: processGroupOfLanes<4> (lanes + first, numSamples, groupSections, numSections); break;
        }
    }
}

void processInSeries (Biquad* const* filters, int numFilters, float* const* channels, int numChannels, int numSamples) noexcept
{
    jassert (numFilters <= maximumSections);

    // Channels in groups of four lanes: the sections of one group sit side by side on the stack.
    for (int first = 0; first < numChannels; first += lanesPerGroup)
    {
        const int used = std::min (lanesPerGroup, numChannels - first);
        LaneSection sections[maximumSections * lanesPerGroup];
        int numSections = 0;

        for (int f = 0; f < numFilters && f < maximumSections; ++f)
        {
            auto* filter = filters[f];

            // Every coefficient set of the chain is second order: five values after normalising.
            jassert (filter->state->getFilterOrder() == 2);
            jassert (filter->getNumChannels() >= first + used);
            const float* coefficients = filter->state->getRawCoefficients();
            for (int l = 0; l < used; ++l)
                sections[numSections * used + l] = { coefficients, filter->getChannelStates() + first + l };
            ++numSections;
        }

        processLanes (channels + first, used, numSamples, sections, numSections);
    }
}
} // namespace nimbdsp
