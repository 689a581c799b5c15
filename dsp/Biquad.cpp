/*
 * Runs chains of `Biquad` filters over channel buffers in place. `processInSeries` splits the
 * channels into groups of four, builds each group's table of coefficient and state pointers on the
 * stack, and passes it to `processLanes`. `processLanes` dispatches on lane and section counts to
 * a `SectionChain` that reads the states, steps every sample through every section and writes the
 * states back, snapped to zero. `prepare` and `reset` size and zero the per-channel states those
 * tables point at.
 */
#include "dsp/Biquad.h"

#include <algorithm>

namespace nimbdsp
{
namespace
{
constexpr int lanesPerGroup = (int) laneCount;

/** Up to four lanes through `Sections` sections. */
template <size_t UsedLanes, size_t Sections>
void processGroup (float* const* lanes, int numSamples, const LaneSection* const* sections) noexcept
{
    // Loads the coefficients and states of every section into registers for the whole block.
    SectionChain<Sections> chain (sections, UsedLanes);

    float* p[UsedLanes];
    for (size_t l = 0; l < UsedLanes; ++l)
        p[l] = lanes[l];

    // In place: sample i is gathered from each lane, run through all sections, and written back to
    // the same position.
    for (size_t i = 0; i < (size_t) numSamples; ++i)
        scatterLanes<UsedLanes> (chain.step (gatherLanes<UsedLanes> (p, i)), p, i);

    // As the framework does at the end of every block, even an empty one.
    chain.finish();
}

template <int UsedLanes>
void processGroupOfLanes (float* const* lanes, int numSamples, const LaneSection* const* sections, int numSections) noexcept
{
    // `processLanes` has already limited the count to 1–4, so the default case cannot be reached.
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
    // With no sections, the samples and states are left untouched.
    if (numSections < 1)
        return;

    jassert (numSections <= maximumSections);
    numSections = std::min (numSections, maximumSections);

    // Six lanes form two groups: lanes 0–3 (four used) and lanes 4–5 (two used).
    for (int first = 0; first < numLanes; first += lanesPerGroup)
    {
        const int used = std::min (lanesPerGroup, numLanes - first);
        const LaneSection* groupSections[maximumSections];
        // With six lanes, section 1 of the group starting at lane 4 begins at `sections + 10`.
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
        // Room for four filters × four lanes on the stack, so nothing is allocated per block.
        LaneSection sections[maximumSections * lanesPerGroup];
        int numSections = 0;

        // The sections of filter f start at f × used, the section-major layout that `processLanes`
        // expects with `used` lanes.
        for (int f = 0; f < numFilters && f < maximumSections; ++f)
        {
            // Every coefficient set of the chain is second order: five values after normalising.
            laneSectionsFor (*filters[f], first, used, sections + numSections * used);
            ++numSections;
        }

        // Each group has at most four channels, so `processLanes` handles it as a single group.
        processLanes (channels + first, used, numSamples, sections, numSections);
    }
}
} // namespace nimbdsp
