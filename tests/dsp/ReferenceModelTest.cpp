// Each stage against a plain reference model written straight from its design: every step in
// the design's order, every smoother advanced where the design advances it, no shortcuts. The
// stages may take shortcuts (settled ramps, cached powers and cosines, coefficients written in
// place), so long as the numbers stay the same: the comparisons here are bit for bit, over long
// streams of random blocks with parameters that jump, ramp, leave their ranges and, where the
// design gives a clamp for it, are not a number.

#include "processor/ParameterIDs.h"
#include <gtest/gtest.h>

#include "dsp/AutoGainCompensator.h"
#include "dsp/AxExciter.h"
#include "dsp/DeEsser.h"
#include "dsp/EqSection.h"
#include "dsp/InputAutoGain.h"
#include "dsp/MicroPitchDoubler.h"
#include "support/Signals.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace nimbtest;

namespace model
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** gain(dB) as the design writes it: 10^(0.05 dB) above -100 dB, else 0; single precision. */
float gain (float db) { return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f; }

/** One framework IIR filter per channel sharing one coefficient set, as a duplicator holds them. */
struct FilterBank
{
    // The one coefficient set every channel's filter points to; set() overwrites its contents in
    // place, so all channels pick up new coefficients without the filters being rebuilt.
    Coefficients::Ptr coefficients = new Coefficients();
    // One filter per channel, each with its own state; run() indexes these directly by channel.
    std::vector<std::unique_ptr<juce::dsp::IIR::Filter<float>>> filters;

    // Rebuilds the per-channel filters from scratch, so any earlier filter state is dropped; each
    // filter is prepared as mono at the given rate and block size.
    void prepare (double sampleRate, int maximumBlockSize, int channels)
    {
        filters.clear();
        for (int c = 0; c < channels; ++c)
        {
            filters.push_back (std::make_unique<juce::dsp::IIR::Filter<float>> (coefficients));
            // Each filter handles a single channel, hence the one-channel spec.
            filters.back()->prepare ({ sampleRate, (juce::uint32) maximumBlockSize, 1 });
        }
    }

    // Copies the fresh values into the shared object instead of swapping the pointer, since every
    // filter holds that pointer; filter state is kept, so a change mid-stream carries on from the
    // current state.
    void set (const Coefficients::Ptr& fresh) { *coefficients = *fresh; }
    void reset() { for (auto& f : filters) f->reset(); }

    // Filters each channel of the buffer with its own filter; the buffer must have no more
    // channels than the bank was prepared with, since filters[c] is indexed without a check.
    void run (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            auto channel = block.getSingleChannelBlock (c);
            filters[c]->process (juce::dsp::ProcessContextReplacing<float> (channel));
        }
    }

    // Runs one mono array through the first channel's filter only, as the de-esser does for its
    // side chain.
    void run (float* samples, int numSamples)
    {
        // Wraps the raw pointer as a one-channel block, so the array is filtered where it lies.
        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
        filters[0]->process (juce::dsp::ProcessContextReplacing<float> (block));
    }
};

//==============================================================================
// De-esser
struct LevelDetector
{
    double sampleRate = 44100.0;
    // Times in milliseconds and the one-pole coefficients derived from them; power is the smoothed
    // mean square and carries across blocks.
    float attackMs = 10.0f, releaseMs = 100.0f, attackCoefficient = 0.0f, releaseCoefficient = 0.0f, power = 0.0f;

    // One-pole coefficient 1 - exp(-1 / (time * rate)); for example 10 ms at 44100 Hz spans 441
    // samples and gives about 0.00227.
    void updateCoefficients()
    {
        // A zero, negative or NaN rate leaves the old coefficients as they were.
        if (! (sampleRate > 0.0))
            return;
        const float sr = (float) sampleRate;
        attackCoefficient = 1.0f - std::exp (-1.0f / (attackMs * 0.001f * sr));
        releaseCoefficient = 1.0f - std::exp (-1.0f / (releaseMs * 0.001f * sr));
    }

    // Squares each sample and moves power towards it with the attack coefficient when rising and
    // the release coefficient when falling, then returns the level in dB.
    float measure (const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float s = x[i] * x[i];
            const float coefficient = s > power ? attackCoefficient : releaseCoefficient;
            // Written as (s - power) * k + power; in float this need not round like power * (1 -
            // k) + s * k, so the form is part of what must match bit for bit.
            power = (s - power) * coefficient + power;
        }
        // Power below 1e-5 (-50 dB) reads as -100 dB, so the returned level is either -100 or at
        // least -50 dB.
        return power >= 1e-5f ? 10.0f * std::log10 (power) : -100.0f;
    }
};

struct DeEsser
{
    // mainFilter carries the audio through a peak filter; sideChainFilter band-passes the mono
    // side chain.
    FilterBank mainFilter, sideChainFilter;
    // bandDetector follows the band-passed side chain, fullDetector the unfiltered one.
    LevelDetector bandDetector, fullDetector;
    // Scratch arrays: the mono mean of all channels and its band-passed copy.
    std::vector<float> sideChain, bandSignal;
    bool enabled = false;
    // Settings the test writes as members, not read from a parameter tree.
    float frequencyHz = 6000.0f, rangeDb = -6.0f, q = 4.0f, thresholdDb = -20.0f, ratio = 4.0f;
    bool relativeToFullBand = true;
    // Smoothed reduction in dB; it moves once per block, not per sample, and carries across
    // blocks.
    float gainReductionDb = 0.0f;
    // Fraction of the remaining distance to the target covered in each block.
    float reductionSmoothing = 0.1f;
    double sampleRate = 44100.0;
    // process() does nothing until prepare() has run.
    bool prepared = false;

    void prepare (double sr, int maximumBlockSize, int channels)
    {
        sampleRate = sr;
        mainFilter.prepare (sr, maximumBlockSize, channels);
        sideChainFilter.prepare (sr, maximumBlockSize, channels);
        for (auto* d : { &bandDetector, &fullDetector })
        {
            d->sampleRate = sr;
            d->updateCoefficients();
        }
        sideChain.resize ((size_t) maximumBlockSize, 0.0f);
        bandSignal.resize ((size_t) maximumBlockSize, 0.0f);
        prepared = true;
        // prepare ends in reset, so filter state, detector power and reduction all start from zero
        // after every prepare.
        reset();
    }

    // Clears filter state, detector power and the smoothed reduction; settings and detector
    // coefficients are kept.
    void reset()
    {
        mainFilter.reset();
        sideChainFilter.reset();
        bandDetector.power = fullDetector.power = 0.0f;
        gainReductionDb = 0.0f;
    }

    // Both detectors always share one attack time and one release time.
    void setAttackMs (float ms) { for (auto* d : { &bandDetector, &fullDetector }) { d->attackMs = ms; d->updateCoefficients(); } }
    void setReleaseMs (float ms) { for (auto* d : { &bandDetector, &fullDetector }) { d->releaseMs = ms; d->updateCoefficients(); } }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const int n = buffer.getNumSamples(), C = buffer.getNumChannels();
        if (! prepared || n == 0)
            return;
        // A block longer than the prepared size grows the scratch arrays, as happens with the
        // fuzz's 1500-sample blocks after a 512 prepare.
        if ((int) sideChain.size() < n) sideChain.resize ((size_t) n);
        if ((int) bandSignal.size() < n) bandSignal.resize ((size_t) n);

        for (int j = 0; j < n; ++j)
            sideChain[(size_t) j] = 0.0f;
        for (int c = 0; c < C; ++c)
            for (int j = 0; j < n; ++j)
                sideChain[(size_t) j] += buffer.getSample (c, j);
        // max(C, 1) keeps the scale finite for a buffer with no channels, where the side chain
        // simply stays zero.
        const float scale = 1.0f / (float) std::max (C, 1);
        for (int j = 0; j < n; ++j)
            sideChain[(size_t) j] *= scale;

        // Upper frequency limit at 45% of the rate: 19845 Hz at 44100 Hz, 9922.5 Hz at 22050 Hz.
        const float g = 0.45f * (float) sampleRate;
        // NaN fails the >= test, so NaN and anything below 20 Hz become 20 Hz; above the limit,
        // e.g. 16000 Hz at 22050, it comes down to 9922.5 Hz.
        const float f = frequencyHz >= 20.0f ? std::min (g, frequencyHz) : 20.0f;
        // Stays zero unless the level exceeds the threshold, so a disabled or quiet block relaxes
        // the reduction back towards 0 dB.
        float target = 0.0f;

        // The band-pass coefficients are rebuilt every enabled block; while disabled, neither
        // detector advances and both hold their power.
        if (enabled && f <= g)
        {
            sideChainFilter.set (Coefficients::makeBandPass (sampleRate, f, q));
            // The band-pass runs on a copy, so sideChain stays unfiltered for the full-band
            // detector.
            for (int j = 0; j < n; ++j)
                bandSignal[(size_t) j] = sideChain[(size_t) j];
            sideChainFilter.run (bandSignal.data(), n);
            const float band = bandDetector.measure (bandSignal.data(), n);
            const float full = fullDetector.measure (sideChain.data(), n);
            // Since measure returns either -100 or at least -50 dB, this passes exactly when the
            // full-band power is at least 1e-5, so near silence gets no reduction.
            if (full >= -60.0f)
            {
                // In relative mode the threshold applies to the band level minus the full-band
                // level.
                const float level = relativeToFullBand ? band - full : band;
                if (level > thresholdDb)
                {
                    const float over = level - thresholdDb;
                    // Reduction is over * (1 - 1/ratio), capped at -rangeDb, then negated; e.g. 10
                    // dB over at ratio 4 wants 7.5 dB, a range of -6 caps it at 6, and the target
                    // is -6 dB.
                    target = -std::min (over - over / ratio, -rangeDb);
                }
            }
        }

        // One smoothing step per block; moving from 0 towards -6 at 0.1 gives -0.6 after the first
        // block and -1.14 after the second.
        gainReductionDb = (target - gainReductionDb) * reductionSmoothing + gainReductionDb;
        // The same dB-to-gain rule as model::gain, written out in full.
        const float gainFactor = gainReductionDb > -100.0f ? std::pow (10.0f, 0.05f * gainReductionDb) : 0.0f;
        // The peak filter is rebuilt every block, enabled or not; at a reduction of 0 dB its gain
        // factor is 1.
        mainFilter.set (Coefficients::makePeakFilter (sampleRate, f, q, gainFactor));
        mainFilter.run (buffer);
    }
};

//==============================================================================
// Equaliser section
struct EqSection
{
    // Last clamped values a band was built from; the start values lie outside every clamped range,
    // so the first update after a reset always builds coefficients.
    struct Cache { float frequencyHz = -1.0f, gainDb = 1000.0f, q = -1.0f; };

    // Band 0 is a low shelf written out by hand; bands 1 and 2 are peak filters from the
    // framework.
    FilterBank bands[3];
    double sampleRate = 44100.0;
    Cache caches[3];

    void prepare (double sr, int maximumBlockSize, int channels)
    {
        sampleRate = sr;
        for (auto& b : bands) b.prepare (sr, maximumBlockSize, channels);
        reset();
    }

    void reset()
    {
        for (auto& b : bands) b.reset();
        // Reset also sets the caches back to their start values, so the next update rebuilds even
        // for unchanged parameters.
        for (auto& c : caches) c = { -1.0f, 1000.0f, -1.0f };
    }

    // Clamps the inputs, skips the rebuild when every clamped value is within its tolerance of the
    // cache, else writes new coefficients and stores the clamped values.
    void update (int band, float frequency, float gainDb, float q)
    {
        const float g = (float) (0.45 * sampleRate);
        // NaN fails each >= test and lands on the low end: 20 Hz, -18 dB and Q 0.1.
        const float f = frequency >= 20.0f ? std::min (g, frequency) : 20.0f;
        const float gain = gainDb >= -18.0f ? std::min (gainDb, 18.0f) : -18.0f;
        const float Q = q >= 0.1f ? std::min (q, 10.0f) : 0.1f;
        auto& cache = caches[band];

        // Tolerances of 0.1 Hz, 0.01 dB and 0.001 in Q; since the cache only moves on a rebuild,
        // small nudges add up: from 1000 Hz, 1000.05 keeps the old filter and 1000.15 rebuilds it.
        if (! (std::abs (f - cache.frequencyHz) > 0.1f || std::abs (gain - cache.gainDb) > 0.01f || std::abs (Q - cache.q) > 0.001f))
            return;

        // gain is already clamped to at least -18 dB, so the zero branch cannot be taken here.
        const float G = gain > -100.0f ? std::pow (10.0f, 0.05f * gain) : 0.0f;

        if (band == 0)
        {
            // Shelf amplitude A = sqrt(G), that is 10^(dB/40).
            const float A = std::sqrt (std::max (G, 1e-15f));
            // 6.2831855 is 2 pi in single precision; w is the angular frequency per sample, with f
            // held to at least 2 Hz.
            const float w = 6.2831855f * std::max (f, 2.0f) / (float) sampleRate;
            const float c = std::cos (w), s = std::sin (w);
            // Slope term sqrt(A) * sin(w) / Q; the six values below are passed with a0
            // unnormalised, and the Coefficients constructor divides through by it.
            const float beta = std::sqrt (A) * s / Q;
            const float b0 = A * ((A + 1) - (A - 1) * c + beta);
            const float b1 = 2 * A * ((A - 1) - (A + 1) * c);
            const float b2 = A * ((A + 1) - (A - 1) * c - beta);
            const float a0 = (A + 1) + (A - 1) * c + beta;
            const float a1 = -2 * ((A - 1) + (A + 1) * c);
            const float a2 = (A + 1) + (A - 1) * c - beta;
            // The new object is held by a temporary Ptr, copied into the shared set and then
            // released.
            bands[0].set (new Coefficients (b0, b1, b2, a0, a1, a2));
        }
        else
        {
            bands[band].set (Coefficients::makePeakFilter (sampleRate, f, Q, G));
        }

        cache = { f, gain, Q };
    }

    // Reads each band's raw values from the tree every block; a disabled band is neither updated
    // nor run, so its cache and filter state stay as they were until it is enabled again.
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioProcessorValueTreeState& tree)
    {
        const auto raw = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load(); };
        const char* prefixes[] = { "lowShelf", "eq1", "eq2" };

        for (int band = 0; band < 3; ++band)
        {
            const std::string p (prefixes[band]);
            // On at 0.5 or more; NaN reads as off.
            if (raw ((p + "Enabled").c_str()) >= 0.5f)
            {
                const float q = raw ((p + "Q").c_str());
                const float gainDb = raw ((p + "GainDb").c_str());
                const float frequency = raw ((p + "FreqHz").c_str());
                update (band, frequency, gainDb, q);
                // Bands run in series, low shelf then eq1 then eq2, each on the output of the one
                // before.
                bands[band].run (buffer);
            }
        }
    }
};

//==============================================================================
// AX exciter
float generatorCurve (float v, float drive, float shape, int index)
{
    // d is the driven input, s the shape; index picks one of five curves, with any index other
    // than 1 to 4 taking the default.
    const float d = v * drive, s = shape;
    switch (index)
    {
        case 1:
        {
            // A biased soft clip f / (|f| + 1) minus its own value at d = 0, so the curve passes
            // through zero.
            const float b = s * 0.54f + 0.18f;
            const float f = (s * 0.70000005f + 1.15f) * d + b;
            return f / (std::abs (f) + 1.0f) - b / (std::abs (b) + 1.0f);
        }
        case 2:
        {
            // Exponential saturation; the negative side is the same curve scaled by s * 0.54 +
            // 0.18, e.g. 0.45 at s = 0.5, which makes it asymmetric.
            const float e = 1.0f - std::exp (-(std::abs (d) * (s * 2.6000001f + 1.8f)));
            return d >= 0.0f ? e : -((s * 0.54f + 0.18f) * e);
        }
        case 3:
        {
            // Adds a d squared term before the soft clip, then subtracts a fraction of d; at d = 0
            // it returns 0.
            const float e = (s * 0.6f + 0.25f) * (d * d) + d;
            return e / (std::abs (e) + 1.0f) - (s * 0.19999999f + 0.12f) * d;
        }
        case 4:
        {
            // e is the plain soft clip; the expression below blends it, weighted by s, with a soft
            // clip offset by 0.85 s minus its zero value, so s = 0 gives e alone.
            const float e = d / (std::abs (d) + 1.0f);
            const float f = s * 0.85f;
            return ((f + d) / (std::abs (f + d) + 1.0f) - f / (std::abs (f) + 1.0f) - e) * s + e;
        }
        default:
        {
            // The positive half is soft-clipped in full, the negative half soft-clipped and scaled
            // by s * 0.3 + 0.08; e.g. d = 1 gives 0.5, and at s = 0.5, d = -1 gives -0.115.
            const float p = std::max (d, 0.0f), n = std::max (-d, 0.0f);
            return p / (p + 1.0f) - (n / (n + 1.0f)) * (s * 0.3f + 0.08f);
        }
    }
}

struct AxExciter
{
    // Run in the order pre high-pass, tone shelf, generator, air shelf, post low-cut.
    FilterBank preHighpass, toneShelf, airShelf, postLowcut;
    // Copy of the block taken before any processing, for the final dry/wet blend.
    juce::AudioBuffer<float> dryCopy;
    double sampleRate = 44100.0;
    // Linear smoothers, given 30 ms ramps in prepare; each advances once per sample.
    Smoother mix, calibration, threshold, drive, shape, output;
    // Values the filters were last built from; the start values lie outside the clamped ranges so
    // the first block builds each filter.
    float lastPreHighpassHz = -1.0f, lastTone = -1.0f, lastAirFreqHz = -1.0f, lastAirGainDb = 1000.0f, lastPostLowcutHz = -1.0f;

    void prepare (double sr, int maximumBlockSize, int channels)
    {
        sampleRate = sr;
        for (auto* f : { &preHighpass, &toneShelf, &airShelf, &postLowcut })
            f->prepare (sr, maximumBlockSize, channels);
        dryCopy.setSize (channels, maximumBlockSize);
        // 0.03 s ramps: at 44100 Hz a new target is reached over 1323 steps.
        for (auto* s : { &mix, &calibration, &threshold, &drive, &shape, &output })
            s->reset (sr, 0.03);
        reset();
    }

    void reset()
    {
        for (auto* f : { &preHighpass, &toneShelf, &airShelf, &postLowcut })
            f->reset();
        // setCurrentAndTargetValue sets each start value with no ramp: no mix, unity calibration,
        // drive and output, threshold 0.25 and shape 0.5.
        mix.setCurrentAndTargetValue (0.0f);
        calibration.setCurrentAndTargetValue (1.0f);
        threshold.setCurrentAndTargetValue (0.25f);
        drive.setCurrentAndTargetValue (1.0f);
        shape.setCurrentAndTargetValue (0.5f);
        output.setCurrentAndTargetValue (1.0f);
        // The cache start values again, so the first block after a reset rebuilds every filter.
        lastPreHighpassHz = -1.0f; lastTone = -1.0f; lastAirFreqHz = -1.0f; lastAirGainDb = 1000.0f; lastPostLowcutHz = -1.0f;
        dryCopy.clear();
    }

    // Clamps the raw values, then rebuilds each filter only when its value moved past its
    // tolerance.
    void updateFilters (float pre, float tone, float airFreq, float airGain, float post)
    {
        const float g = (float) (0.45 * sampleRate);
        // Negative or NaN frequencies become 0, which marks a high-pass as off; anything above the
        // limit comes down to 45% of the rate.
        const float h = pre >= 0.0f ? std::min (g, pre) : 0.0f;
        const float t = tone >= 0.0f ? std::min (tone, 1.0f) : 0.0f;
        const float a = airFreq >= 20.0f ? std::min (g, airFreq) : 20.0f;
        const float G = airGain >= -12.0f ? std::min (airGain, 12.0f) : -12.0f;
        const float l = post >= 0.0f ? std::min (g, post) : 0.0f;

        // A 0 Hz high-pass is never built; at 0 the cache is set to 0 and the old coefficients
        // stay, while process() skips running the filter for a raw value that is not above 0.
        if (h > 0.0f && std::abs (h - lastPreHighpassHz) > 0.1f)
        {
            preHighpass.set (Coefficients::makeHighPass (sampleRate, h, 0.707f));
            lastPreHighpassHz = h;
        }
        else if (h == 0.0f)
        {
            lastPreHighpassHz = 0.0f;
        }

        if (std::abs (t - lastTone) > 1e-4f)
        {
            // Tone sweeps the shelf corner from 2200 to 9000 Hz and its linear gain from 10^-0.2
            // to 10^0.35, about 0.63 to 2.24, as t goes from 0 to 1.
            toneShelf.set (Coefficients::makeHighShelf (sampleRate, 2200.0f + 6800.0f * t, 0.707f, std::pow (10.0f, 0.55f * t - 0.2f)));
            lastTone = t;
        }

        if (std::abs (a - lastAirFreqHz) > 0.1f || std::abs (G - lastAirGainDb) > 0.01f)
        {
            // Air gain dB turned into a linear factor; e.g. 6 dB gives about 1.995.
            airShelf.set (Coefficients::makeHighShelf (sampleRate, a, 0.707f, std::pow (10.0f, 0.05f * G)));
            lastAirFreqHz = a;
            lastAirGainDb = G;
        }

        if (l > 0.0f && std::abs (l - lastPostLowcutHz) > 0.1f)
        {
            postLowcut.set (Coefficients::makeHighPass (sampleRate, l, 0.707f));
            lastPostLowcutHz = l;
        }
        else if (l == 0.0f)
        {
            lastPostLowcutHz = 0.0f;
        }
    }

    // Per block: copy the dry input, set smoother targets, update filters, filter, shape sample by
    // sample, filter again, then blend with the dry copy.
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioProcessorValueTreeState& tree)
    {
        const int n = buffer.getNumSamples(), C = buffer.getNumChannels();
        if (n == 0)
            return;
        // The dry copy is taken before any filter runs.
        dryCopy.makeCopyOf (buffer, true);

        const auto raw = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load(); };
        // Targets are set every block; the ramp restarts only when a target differs from the
        // current one.
        mix.setTargetValue (raw (ParameterIDs::axAmount));
        calibration.setTargetValue (gain (raw (ParameterIDs::axInputCalibrationDb)));
        // A threshold of -200 dB becomes 0 through gain().
        threshold.setTargetValue (gain (raw (ParameterIDs::axLimiterThresholdDb)));
        drive.setTargetValue (gain (raw (ParameterIDs::axSaturationDriveDb)));
        shape.setTargetValue (raw (ParameterIDs::axSaturationShape));
        output.setTargetValue (gain (raw (ParameterIDs::axOutputDb)));

        const float mode = raw (ParameterIDs::axGeneratorMode);
        // Truncation picks the curve: 2.9 selects 2, while 5 or -0.5 select 0.
        const int index = mode >= 0.0f && mode < 5.0f ? (int) mode : 0; // the kept departure for NaN and out of range

        // The raw, unclamped pre and post values decide below whether the high-passes run at all.
        const float pre = raw (ParameterIDs::axPreHighpassHz), post = raw (ParameterIDs::axPostLowcutHz);
        updateFilters (pre, raw (ParameterIDs::axTone), raw (ParameterIDs::axAirFreqHz), raw (ParameterIDs::axAirGainDb), post);

        if (pre > 0.0f)
            preHighpass.run (buffer);
        // The tone shelf always runs.
        toneShelf.run (buffer);

        for (int i = 0; i < n; ++i)
        {
            // These five smoothers advance once per sample before the channel loop, so every
            // channel sees the same values; mix advances in its own loop further down.
            const float cal = calibration.getNextValue();
            const float thr = threshold.getNextValue();
            const float drv = drive.getNextValue();
            const float shp = shape.getNextValue();
            const float out = output.getNextValue();
            // The 0.001 floor keeps the division finite when the threshold is 0.
            const float T = std::max (thr, 0.001f);
            for (int c = 0; c < C; ++c)
            {
                const float x = buffer.getSample (c, i);
                // Soft limiter: u / (|u| + 1) scaled back by T keeps |v| below T; e.g. T = 0.25
                // and x = 0.25 at unity calibration give u = 1 and v = 0.125.
                const float u = (cal * x) / T;
                const float v = (u / (std::abs (u) + 1.0f)) * T;
                // Output gain is applied after the curve.
                buffer.setSample (c, i, generatorCurve (v, drv, shp, index) * out);
            }
        }

        airShelf.run (buffer);
        if (post > 0.0f)
            postLowcut.run (buffer);

        // Second pass blends (1 - m) * dry + m * wet; m advances once per sample, so its ramp
        // stays in step with the other smoothers.
        for (int i = 0; i < n; ++i)
        {
            const float m = mix.getNextValue();
            for (int c = 0; c < C; ++c)
                buffer.setSample (c, i, (1.0f - m) * dryCopy.getSample (c, i) + m * buffer.getSample (c, i));
        }
    }
};

//==============================================================================
// Input automatic gain
struct InputAutoGain
{
    // Per-sample linear gains of the last block, compared by the test along with the audio.
    std::vector<float> gains;
    double sampleRate = 44100.0;
    // meanSquare and gainDb carry across blocks; windowCoefficient is cached together with the
    // window time it came from.
    float meanSquare = 0.0f, gainDb = 0.0f, windowCoefficient = 0.0f, lastWindowMs = -1.0f;
    bool enabled = false;

    void prepare (double sr, int maximumBlockSize)
    {
        sampleRate = sr;
        // resize keeps old values, but reset then fills every entry with 1.
        gains.resize ((size_t) maximumBlockSize, 1.0f);
        reset();
    }

    void reset()
    {
        // -1 makes the next enabled block compute the window coefficient.
        lastWindowMs = -1.0f;
        meanSquare = gainDb = windowCoefficient = 0.0f;
        // Reset clears enabled; each process() sets it again from the tree.
        enabled = false;
        std::fill (gains.begin(), gains.end(), 1.0f);
    }

    // One-pole coefficient with the time floored at 0.1 ms; e.g. 0 ms at 48000 Hz uses 4.8 samples
    // and gives about 0.188.
    float coefficient (float ms) const
    {
        return 1.0f - std::exp (-1.0f / (std::max (ms * 0.001f, 0.0001f) * (float) sampleRate));
    }

    void process (juce::AudioBuffer<float>& buffer, const juce::AudioProcessorValueTreeState& tree)
    {
        const int n = buffer.getNumSamples(), C = buffer.getNumChannels();
        // Empty or channel-less blocks leave the state and the gains untouched.
        if (n < 1 || C < 1)
            return;
        // A longer block grows the gains, filling new entries with 1.
        if ((int) gains.size() < n)
            gains.resize ((size_t) n, 1.0f);

        const auto raw = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load(); };
        // On at 0.5 or more; NaN reads as off.
        enabled = raw (ParameterIDs::inputAutoGainEnabled) >= 0.5f;
        if (! enabled)
        {
            // Disabling clears the detector and the gain, so re-enabling starts from 0 dB; the
            // block's gains read 1 and the audio passes unchanged.
            meanSquare = 0.0f;
            gainDb = 0.0f;
            std::fill_n (gains.begin(), n, 1.0f);
            return;
        }

        const float windowMs = raw (ParameterIDs::inputAutoGainWindowMs);
        const float target = raw (ParameterIDs::inputAutoGainTargetDb);
        const float maxBoost = raw (ParameterIDs::inputAutoGainMaxBoostDb);
        const float maxAttenuation = raw (ParameterIDs::inputAutoGainMaxAttenuationDb);
        const float freeze = raw (ParameterIDs::inputAutoGainFreezeThresholdDb);
        const float attackMs = raw (ParameterIDs::inputAutoGainAttackMs);
        const float releaseMs = raw (ParameterIDs::inputAutoGainReleaseMs);

        // The window coefficient is rebuilt only when the window moves by more than 0.001 ms;
        // attack and release are recomputed every block.
        if (std::abs (windowMs - lastWindowMs) > 0.001f)
        {
            windowCoefficient = coefficient (windowMs);
            lastWindowMs = windowMs;
        }
        const float attack = coefficient (attackMs), release = coefficient (releaseMs);
        // The detector averages channels by scaling the summed squares by 1/C.
        const float oneOverC = 1.0f / (float) C;

        for (int i = 0; i < n; ++i)
        {
            float s = 0.0f;
            for (int c = 0; c < C; ++c)
                s += buffer.getSample (c, i) * buffer.getSample (c, i);
            meanSquare = (oneOverC * s - meanSquare) * windowCoefficient + meanSquare;
            // Below 1e-12 the level reads -120 dB, which is also the log of that floor.
            const float level = meanSquare > 1e-12f ? 10.0f * std::log10 (meanSquare) : -120.0f;

            // Below the freeze threshold the gain holds its last value instead of chasing a target
            // set by near silence.
            if (level >= freeze)
            {
                // E.g. a target of -20 dB and a level of -30 dB want +10 dB; a max boost of 6
                // limits it to +6.
                const float wanted = target - level;
                // Attenuation is checked first: with a max attenuation of 6 dB, wanting -10 gives
                // -6.
                const float desired = wanted < -maxAttenuation ? -maxAttenuation : std::min (maxBoost, wanted);
                // Attack coefficient while the gain is falling, release while it is rising.
                const float k = desired < gainDb ? attack : release;
                gainDb = (desired - gainDb) * k + gainDb;
            }

            // Same dB-to-linear rule as gain(), evaluated for every sample.
            const float g = gainDb > -100.0f ? std::pow (10.0f, 0.05f * gainDb) : 0.0f;
            gains[(size_t) i] = g;
            for (int c = 0; c < C; ++c)
                buffer.setSample (c, i, buffer.getSample (c, i) * g);
        }
    }
};

//==============================================================================
// Micro-pitch doubler
struct DelayLine
{
    // Circular buffer; writeIndex is the slot the next push writes.
    std::vector<float> buffer;
    int writeIndex = 0;

    // assign already zeros the buffer; clear also moves writeIndex back to 0.
    void resize (int length) { buffer.assign ((size_t) length, 0.0f); clear(); }
    void clear() { std::fill (buffer.begin(), buffer.end(), 0.0f); writeIndex = 0; }

    void push (float x)
    {
        // Pushing into an empty line does nothing.
        if (buffer.empty())
            return;
        buffer[(size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) % (int) buffer.size();
    }

    // Reads d samples before the newest with linear interpolation towards the next slot round the
    // ring; d = 0 is the newest, and with N = 10, writeIndex 3 and d = 4.5, p wraps from -2.5 to
    // 7.5, halfway between slots 7 and 8.
    float read (float d) const
    {
        const int N = (int) buffer.size();
        float p = (float) writeIndex - d - 1.0f;
        while (p < 0.0f) p += (float) N;
        while (p >= (float) N) p -= (float) N;
        const int i = (int) p;
        return buffer[(size_t) i] + (buffer[(size_t) ((i + 1) % N)] - buffer[(size_t) i]) * (p - (float) i);
    }
};

// Piecewise-linear map of a 0 to 100 macro: rises from 0 to height h over [0, s], holds h over [s,
// e], then rises to maximum at 100.
float plateau (float m, float s, float e, float h, float maximum)
{
    // NaN fails each >= test and takes the low bound: macro 0, start 0.01, end equal to start,
    // height 0.
    m = m >= 0.0f ? std::min (m, 100.0f) : 0.0f;
    s = s >= 0.01f ? std::min (s, 99.99f) : 0.01f;
    // End is kept at or after start and at most 99.99, so 100 - e below is at least 0.01, and s is
    // at least 0.01 for the first division.
    e = e >= s ? std::min (e, 99.99f) : s;
    h = h >= 0.0f ? std::min (h, maximum) : 0.0f;
    if (m <= s) return h * m / s;
    if (m <= e) return h;
    // E.g. m = 80, s = 20, e = 60, h = 0.5 and maximum 1 give 20 * 0.5 / 40 + 0.5 = 0.75; m = 10
    // would give 0.25.
    return (m - e) * (maximum - h) / (100.0f - e) + h;
}

struct MicroPitchDoubler
{
    // One delay line per voice, fed the correlation-adjusted left and right.
    DelayLine lines[2];
    // At least two channels, so a mono block still has a copy to read from.
    juce::AudioBuffer<float> dryCopy;
    double sampleRate = 44100.0;
    // Crossfade phase per voice in [0, 1), starting half a cycle apart.
    double phase[2] = { 0.25, 0.75 };
    // gainS is the voices' gain; pitch, delay and ramp are per voice; all are linear smoothers.
    Smoother mix, width, correlation, gainS, pan, pitch[2], delay[2], ramp[2];

    void prepare (double sr, int maximumBlockSize, int channels)
    {
        sampleRate = sr;
        // Room for a prepared block plus 140 ms plus 8 samples: 512 + 6174 + 8 = 6694 at 44100 Hz.
        for (auto& l : lines)
            l.resize (maximumBlockSize + (int) std::ceil (0.14 * sr) + 8);
        dryCopy.setSize (std::max (channels, 2), maximumBlockSize);
        for (auto* s : { &mix, &width, &correlation, &gainS, &pan, &pitch[0], &pitch[1], &delay[0], &delay[1], &ramp[0], &ramp[1] })
            s->reset (sr, 0.03);
        reset();
    }

    void reset()
    {
        for (auto& l : lines) l.clear();
        // Phases go back to their start values along with the smoothers, so runs after a reset
        // repeat exactly.
        phase[0] = 0.25; phase[1] = 0.75;
        mix.setCurrentAndTargetValue (0.0f);
        width.setCurrentAndTargetValue (1.0f);
        correlation.setCurrentAndTargetValue (0.0f);
        gainS.setCurrentAndTargetValue (1.0f);
        pan.setCurrentAndTargetValue (0.0f);
        // Start values: voices at -10 and +10 cents, 10 and 20 ms delay, 15 and 30 ms ramp, with
        // no mix and unit width and gain.
        pitch[0].setCurrentAndTargetValue (-10.0f); pitch[1].setCurrentAndTargetValue (10.0f);
        delay[0].setCurrentAndTargetValue (10.0f); delay[1].setCurrentAndTargetValue (20.0f);
        ramp[0].setCurrentAndTargetValue (15.0f); ramp[1].setCurrentAndTargetValue (30.0f);
    }

    // Per sample: turn the dry input into two correlation-adjusted feeds, push them into the
    // lines, read each voice through a two-tap crossfade, then rebuild stereo with gain, width and
    // pan and blend against the dry input.
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioProcessorValueTreeState& tree)
    {
        const int n = buffer.getNumSamples(), C = buffer.getNumChannels();
        if (n == 0 || C == 0)
            return;
        // Reads come from dryCopy, since buffer is overwritten sample by sample.
        dryCopy.makeCopyOf (buffer, true);

        const auto raw = [&tree] (const char* id) { return tree.getRawParameterValue (id)->load(); };
        const float macro = raw (ParameterIDs::microPitchMacro);
        // Mix and width both follow plateau curves over the one macro, topping out at 1 and 1.5.
        mix.setTargetValue (plateau (macro, raw (ParameterIDs::microPitchMixPlateauStart), raw (ParameterIDs::microPitchMixPlateauEnd), raw (ParameterIDs::microPitchMixPlateauHeight), 1.0f));
        width.setTargetValue (plateau (macro, raw (ParameterIDs::microPitchWidthPlateauStart), raw (ParameterIDs::microPitchWidthPlateauEnd), raw (ParameterIDs::microPitchWidthPlateauHeight), 1.5f));
        correlation.setTargetValue (raw (ParameterIDs::chorusCorrelation));
        gainS.setTargetValue (gain (raw (ParameterIDs::chorusGainDb)));
        pan.setTargetValue (raw (ParameterIDs::chorusPan));
        pitch[0].setTargetValue (raw (ParameterIDs::chorusPitchLeftCents));
        pitch[1].setTargetValue (raw (ParameterIDs::chorusPitchRightCents));
        delay[0].setTargetValue (raw (ParameterIDs::chorusDelayLeftMs));
        delay[1].setTargetValue (raw (ParameterIDs::chorusDelayRightMs));
        ramp[0].setTargetValue (raw (ParameterIDs::chorusRampLeftMs));
        ramp[1].setTargetValue (raw (ParameterIDs::chorusRampRightMs));

        const float sr = (float) sampleRate;

        for (int i = 0; i < n; ++i)
        {
            const float L = dryCopy.getSample (0, i);
            // A mono block uses its one channel as both left and right.
            const float R = C < 2 ? L : dryCopy.getSample (1, i);
            const float c = correlation.getNextValue();
            const float mid = (R + L) * 0.5f;
            // Correlation 1 removes the side, so both lines get the mid; 0 feeds plain L and R; -1
            // doubles the side.
            const float side = (L - R) * 0.5f * (1.0f - c);
            // Pushed before reading, so a read at 0 would return this sample; delays below are at
            // least 1.
            lines[0].push (mid + side);
            lines[1].push (mid - side);

            float o[2];
            for (int v = 0; v < 2; ++v)
            {
                const float cents = pitch[v].getNextValue();
                const float ms = delay[v].getNextValue();
                // Delay in samples: 10 ms at 48000 Hz is 480.
                const float D = sr * ms * 0.001f;

                // Near zero cents the voice is a plain delay; its ramp smoother does not advance
                // and its phase holds.
                if (std::abs (cents) < 0.001f)
                {
                    o[v] = lines[v].read (std::max (D, 1.0f));
                    continue;
                }

                // 0.00083333335 is 1/1200, so ratio = 2^(cents / 1200); 50 cents gives about
                // 1.0293.
                const float ratio = std::pow (2.0f, cents * 0.00083333335f);
                // Ramp length in samples, at least 1.
                const float Z = std::max (sr * ramp[v].getNextValue() * 0.001f, 1.0f);
                const float W = (float) phase[v];
                // The second tap runs half a cycle from the first.
                const float X = W >= 0.5f ? W - 0.5f : W + 0.5f;
                // Each tap sits between D and D + Z: for upward pitch the delay shrinks as the
                // phase grows, for downward it grows, and it jumps back when the phase wraps.
                const float tapW = cents > 0.0f ? (1.0f - W) * Z + D : W * Z + D;
                const float tapX = cents > 0.0f ? (1.0f - X) * Z + D : X * Z + D;
                const float a = lines[v].read (tapW);
                // Raised-cosine weight for tap W, 0 at W = 0 and 1 at W = 0.5, with 1 - w on the
                // other tap, so each tap is silent at the moment its phase wraps and its delay
                // jumps.
                const float w = 0.5f - 0.5f * std::cos (6.2831855f * W);
                const float b = lines[v].read (tapX);
                o[v] = b * (1.0f - w) + w * a;
                // The phase steps by |1 - ratio| / Z per sample in double and wraps into [0, 1);
                // 50 cents over a 15 ms ramp at 44100 Hz (661.5 samples) steps about 4.4e-5.
                const double x = phase[v] + (double) (std::abs (1.0f - ratio) / Z);
                phase[v] = x - std::floor (x);
            }

            // These four smoothers advance once per sample, after both voices.
            const float g = gainS.getNextValue();
            const float wd = width.getNextValue();
            const float p = pan.getNextValue();
            const float m = mix.getNextValue();
            // Mid and side of the gained voices, with width scaling the side; width 0 leaves both
            // outputs equal.
            const float vmid = (o[1] * g + o[0] * g) * 0.5f;
            const float vside = (o[0] * g - o[1] * g) * 0.5f * wd;
            // Pan only lowers the opposite side, by cos(p * pi / 2); p = 0.5 scales left by about
            // 0.707 and keeps right.
            float leftFactor = 1.0f, rightFactor = 1.0f;
            if (p > 0.0f) leftFactor = std::cos (p * 1.5707964f);
            else if (p < 0.0f) rightFactor = std::cos (-p * 1.5707964f);

            // Blends (wet - dry) * m + dry against the dry L and R; a mono block writes only its
            // one channel, and channels after the second are left as they were.
            buffer.setSample (0, i, ((vside + vmid) * leftFactor - L) * m + L);
            if (C > 1)
                buffer.setSample (1, i, ((vmid - vside) * rightFactor - R) * m + R);
        }
    }
};

//==============================================================================
// Automatic gain compensation
struct AutoGainCompensator
{
    // Each path has its own high-pass at 38 Hz and high shelf at 1682 Hz, so dry and wet are
    // weighted the same way before their energies are measured.
    FilterBank dryHighPass, dryShelf, wetHighPass, wetShelf;
    juce::AudioBuffer<float> dryCopy, wetCopy;
    // compensationDb carries across calls, so a block that cannot be measured returns the previous
    // value under the new strength and limit.
    float lastAppliedGain = 1.0f, compensationDb = 0.0f;

    void prepare (double sr, int maximumBlockSize, int channels)
    {
        for (auto* f : { &dryHighPass, &dryShelf, &wetHighPass, &wetShelf })
            f->prepare (sr, maximumBlockSize, channels);
        dryCopy.setSize (channels, maximumBlockSize);
        wetCopy.setSize (channels, maximumBlockSize);
        dryHighPass.set (Coefficients::makeHighPass (sr, 38.0f, 0.5f));
        wetHighPass.set (Coefficients::makeHighPass (sr, 38.0f, 0.5f));
        dryShelf.set (Coefficients::makeHighShelf (sr, 1682.0f, 0.707f, 1.5848932f));
        wetShelf.set (Coefficients::makeHighShelf (sr, 1682.0f, 0.707f, 1.5848932f));
        for (auto* f : { &dryHighPass, &dryShelf, &wetHighPass, &wetShelf })
            f->reset();
        lastAppliedGain = 1.0f;
        compensationDb = 0.0f;
    }

    // Measures the energies of filtered dry and wet and their cross term, predicts the energy of
    // dry + amount * wet, sets the dB correction that brings it back to the dry energy, then
    // scales it by strength and limits it to plus or minus the maximum.
    float computeGain (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet, float amount, float strength, float maximumDb)
    {
        const int C = std::min (dry.getNumChannels(), wet.getNumChannels());
        // Only the channels and samples both buffers share are used.
        const int n = std::min (dry.getNumSamples(), wet.getNumSamples());

        if (C > 0 && n > 0)
        {
            dryCopy.setSize (C, n, false, false, true);
            wetCopy.setSize (C, n, false, false, true);
            for (int c = 0; c < C; ++c)
                for (int i = 0; i < n; ++i)
                {
                    // A buffer marked as cleared is read as zeros.
                    dryCopy.setSample (c, i, dry.hasBeenCleared() ? 0.0f : dry.getSample (c, i));
                    wetCopy.setSample (c, i, wet.hasBeenCleared() ? 0.0f : wet.getSample (c, i));
                }
            // The filters keep state across calls, so each call continues the same two streams.
            dryHighPass.run (dryCopy);
            dryShelf.run (dryCopy);
            wetHighPass.run (wetCopy);
            wetShelf.run (wetCopy);

            // Energies are summed in double over all channels and samples.
            double eDry = 0.0, eWet = 0.0, eX = 0.0;
            for (int c = 0; c < C; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const double d = dryCopy.getSample (c, i), w = wetCopy.getSample (c, i);
                    eDry += d * d;
                    eWet += w * w;
                    eX += d * w;
                }

            // Needs dry energy above 1e-10 per sample per channel, e.g. more than about 1.02e-7
            // for 2 channels of 512; below it compensationDb keeps its last value.
            if (eDry > (double) C * (double) 1e-10f * (double) n)
            {
                const double G = (double) juce::jlimit (0.0f, 1.0f, amount);
                // Energy of dry + G * wet; with wet = -dry and G = 1 it falls to zero, and the
                // check below keeps the old value.
                const double eMix = 2.0 * G * eX + eDry + G * G * eWet;
                if (std::isfinite (eMix) && eMix > 1e-20)
                {
                    // E.g. wet equal to dry at amount 1 gives eMix = 4 eDry, r = 0.5 and about
                    // -6.02 dB.
                    const float r = (float) std::sqrt (eDry / eMix);
                    compensationDb = r > 0.0f ? std::max (20.0f * std::log10 (r), -100.0f) : -100.0f;
                }
            }
        }

        // The limit is clamped to 0 to 24 dB and strength to 0 to 1 on every call, whether or not
        // a new measurement was made.
        const float M = juce::jlimit (0.0f, 24.0f, maximumDb);
        const float s = juce::jlimit (0.0f, 1.0f, strength);
        const float d = s * compensationDb;
        const float limited = d < -M ? -M : std::min (d, M);
        // E.g. -6.02 dB at strength 0.5 with a 2 dB limit gives -2 dB, a factor of about 0.794.
        return std::pow (10.0f, 0.05f * limited);
    }
};
} // namespace model

//==============================================================================
namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Equal bit patterns, or both NaN whatever their payload; so -0 and +0 count as different.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b));
}

::testing::AssertionResult buffersIdentical (const juce::AudioBuffer<float>& stage, const juce::AudioBuffer<float>& model)
{
    if (stage.getNumChannels() != model.getNumChannels() || stage.getNumSamples() != model.getNumSamples())
        return ::testing::AssertionFailure() << "shapes differ";

    // Stops at the first mismatch and reports its channel, sample and both values.
    for (int c = 0; c < stage.getNumChannels(); ++c)
        for (int i = 0; i < stage.getNumSamples(); ++i)
            if (! sameBits (stage.getSample (c, i), model.getSample (c, i)))
                return ::testing::AssertionFailure() << "channel " << c << ", sample " << i << ": stage " << stage.getSample (c, i)
                                                     << ", model " << model.getSample (c, i);
    return ::testing::AssertionSuccess();
}

/** A stream of blocks with every few blocks a new signal level and a new set of raw values. */
struct Fuzz
{
    // Seeded, so every run replays the same stream.
    juce::Random random;
    // Block size both sides are prepared for; some fuzzed blocks are longer.
    static constexpr int preparedBlock = 512;

    explicit Fuzz (int seed) : random (seed) {}

    int blockLength()
    {
        // Ten equally likely lengths with 512 three times, including empty blocks and 1500
        // samples, beyond the prepared size.
        static constexpr int lengths[] = { 0, 1, 2, 7, 64, 300, 512, 512, 512, 1500 };
        return lengths[random.nextInt (10)];
    }

    void fill (juce::AudioBuffer<float>& buffer)
    {
        // Six kinds: silence, a very quiet level, a level above full scale, and three chances of a
        // random level below 1.
        const int kind = random.nextInt (6);
        const float level = kind == 0 ? 0.0f : (kind == 1 ? 1.0e-4f : (kind == 2 ? 2.0f : random.nextFloat()));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));
    }

    /** A value in [low, high], sometimes an end, sometimes a little outside. */
    float within (float low, float high)
    {
        // Eight cases: each end 1 in 8, a tenth past each end 1 in 8, otherwise uniform between.
        switch (random.nextInt (8))
        {
            case 0: return low;
            case 1: return high;
            // E.g. within (0, 100) can return -10 or 110.
            case 2: return low - (high - low) * 0.1f;
            case 3: return high + (high - low) * 0.1f;
            default: return low + (high - low) * random.nextFloat();
        }
    }

    /** As `within`, and now and then not a number (for inputs whose clamp the design spells out). */
    float clamped (float low, float high) { return random.nextInt (12) == 0 ? nan : within (low, high); }

    bool chance (int oneIn) { return random.nextInt (oneIn) == 0; }
};

struct Tree
{
    // Both sides read this one tree, so each block's raw values are the same for stage and model.
    StageParameters parameters;
    void set (const char* id, float value) { parameters.setRaw (id, value); }
    juce::AudioProcessorValueTreeState& tree() { return parameters.tree; }
};

// Rates to prepare at; 22050 Hz puts the 45% limit at 9922.5 Hz, below many fuzzed frequencies.
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0 };

/** The part every stage/model pair shares: both prepared from a spec, both reset together, and a
    block of fuzz run through both from the tree and compared. Pairs hide whichever of these differ. */
template <typename Stage, typename Model>
struct Pair
{
    explicit Pair (int numChannels) : channels (numChannels) {}

    // Both sides prepared at the same rate, block size and channel count.
    void prepare (double sr)
    {
        stage.prepare (makeSpec (sr, Fuzz::preparedBlock, channels));
        reference.prepare (sr, Fuzz::preparedBlock, channels);
    }

    void reset()
    {
        stage.reset();
        reference.reset();
    }

    void runAndCompare (Fuzz& fuzz)
    {
        juce::AudioBuffer<float> a (channels, fuzz.blockLength());
        fuzz.fill (a);
        // b gets its own copy of the samples, so each side processes identical input
        // independently.
        juce::AudioBuffer<float> b (a);
        stage.process (a, t.tree());
        reference.process (b, t.tree());
        ASSERT_TRUE (buffersIdentical (a, b));
    }

    int channels;
    Tree t;
    Stage stage;
    Model reference;
};

/** Drives a fresh pair per seed and channel count through `blocks` blocks. Each block first moves the
    parameters, then now and then re-prepares both at a new rate or resets both, then runs and compares. */
template <typename P>
void fuzzAgainstReference (std::initializer_list<int> channelCounts, int blocks)
{
    // Eight seeds for each channel count, each with a fresh pair and its own fuzz stream.
    for (int seed = 1; seed <= 8; ++seed)
        for (const int channels : channelCounts)
        {
            // The seed includes the channel count, so each count draws a different stream.
            Fuzz fuzz (seed * 10 + channels);
            // Starting rate cycles through the four by seed.
            double sr = rates[seed % 4];
            P pair (channels);
            pair.prepare (sr);

            for (int block = 0; block < blocks; ++block)
            {
                SCOPED_TRACE (testing::Message() << "seed " << seed << ", " << channels << " channels, block " << block);
                pair.vary (fuzz);
                // About 1 block in 151 re-prepares at a random rate; otherwise about 1 in 97
                // resets both.
                if (fuzz.chance (151))
                {
                    sr = rates[fuzz.random.nextInt (4)];
                    pair.prepare (sr); // prepare ends in a reset, so a new rate starts from the start values
                }
                else if (fuzz.chance (97))
                {
                    pair.reset();
                }

                pair.runAndCompare (fuzz);
                // An ASSERT only returns from runAndCompare, so the fatal failure is checked here
                // to end the whole run.
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
}
} // namespace

//==============================================================================
TEST (ReferenceModel, DeEsserMatchesItsReferenceBitForBit)
{
    // Set as members rather than through the tree; applied after any re-prepare, just before the block.
    struct DeEsserPair : Pair<DeEsser, model::DeEsser>
    {
        using Pair::Pair;

        // Starting settings, used until vary first draws new ones.
        bool enabled = true;
        float frequency = 8000.0f, range = -8.0f, q = 0.5f, threshold = -10.0f, ratio = 6.0f;

        void vary (Fuzz& fuzz)
        {
            // One block in six draws fresh settings, with the stage enabled three times in four.
            if (fuzz.chance (6))
            {
                enabled = ! fuzz.chance (4);
                // clamped can give a NaN frequency, which both sides clamp to 20 Hz.
                frequency = fuzz.clamped (1000.0f, 16000.0f);
                range = fuzz.within (-24.0f, 0.0f);
                // q and ratio are floored so they stay at least 0.1 and 1.
                q = std::max (fuzz.within (0.1f, 10.0f), 0.1f);
                threshold = fuzz.within (-40.0f, 20.0f);
                ratio = std::max (fuzz.within (1.0f, 20.0f), 1.0f);
            }
        }

        void runAndCompare (Fuzz& fuzz)
        {
            juce::AudioBuffer<float> a (channels, fuzz.blockLength());
            fuzz.fill (a);
            juce::AudioBuffer<float> b (a);

            stage.enabled = enabled;
            stage.frequencyHz = frequency; stage.rangeDb = range; stage.q = q; stage.thresholdDb = threshold; stage.ratio = ratio;
            // Attack 1 ms and release 10 ms are set on both every block, so both use the same
            // times after any re-prepare too.
            stage.setAttackMs (1.0f); stage.setReleaseMs (10.0f); stage.relativeToFullBand = true;
            reference.enabled = enabled;
            reference.frequencyHz = frequency; reference.rangeDb = range; reference.q = q; reference.thresholdDb = threshold; reference.ratio = ratio;
            reference.setAttackMs (1.0f); reference.setReleaseMs (10.0f); reference.relativeToFullBand = true;

            stage.process (a);
            reference.process (b);
            ASSERT_TRUE (buffersIdentical (a, b));
            // The smoothed reduction carries across blocks, so it is compared as well.
            ASSERT_TRUE (sameBits (stage.getGainReductionDb(), reference.gainReductionDb));
        }
    };
    fuzzAgainstReference<DeEsserPair> ({ 1, 2 }, 400);
}

TEST (ReferenceModel, EqSectionMatchesItsReferenceBitForBit)
{
    struct EqPair : Pair<EqSection, model::EqSection>
    {
        using Pair::Pair;

        void vary (Fuzz& fuzz)
        {
            // Each band's values move independently.
            for (const char* p : { "lowShelf", "eq1", "eq2" })
            {
                const std::string prefix (p);
                if (fuzz.chance (8))
                    t.set ((prefix + "Enabled").c_str(), fuzz.chance (4) ? 0.0f : 1.0f);
                if (fuzz.chance (5))
                {
                    // Small moves around the thresholds as well as jumps.
                    const auto nudge = [&] (const char* suffix, float low, float high, float step)
                    {
                        const auto id = prefix + suffix;
                        const float now = t.tree().getRawParameterValue (id)->load();
                        // Half the time a fresh value, possibly NaN; otherwise a move of 0, half a
                        // step or a whole step either way from the current value, starting from
                        // low when that is NaN.
                        const float next = fuzz.chance (2) ? fuzz.clamped (low, high)
                                                           : (std::isnan (now) ? low : now) + step * (float) (fuzz.random.nextInt (5) - 2) * 0.5f;
                        t.set (id.c_str(), next);
                    };
                    // Steps equal the cache tolerances, so half and whole steps land on both sides
                    // of the rebuild test.
                    nudge ("FreqHz", 20.0f, 20000.0f, 0.1f);
                    nudge ("GainDb", -18.0f, 18.0f, 0.01f);
                    nudge ("Q", 0.1f, 10.0f, 0.001f);
                }
            }
        }
    };
    fuzzAgainstReference<EqPair> ({ 1, 2 }, 400);
}

TEST (ReferenceModel, AxExciterMatchesItsReferenceBitForBit)
{
    struct AxPair : Pair<AxExciter, model::AxExciter>
    {
        using Pair::Pair;

        void vary (Fuzz& fuzz)
        {
            if (fuzz.chance (5)) t.set (ParameterIDs::axAmount, fuzz.within (0.0f, 1.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::axInputCalibrationDb, fuzz.within (-18.0f, 18.0f));
            // -200 dB turns the threshold into 0 through gain(), reaching the 0.001 floor.
            if (fuzz.chance (5)) t.set (ParameterIDs::axLimiterThresholdDb, fuzz.chance (10) ? -200.0f : fuzz.within (-36.0f, 0.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::axSaturationDriveDb, fuzz.within (0.0f, 30.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::axSaturationShape, fuzz.within (0.0f, 1.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::axOutputDb, fuzz.within (-24.0f, 12.0f));
            // One time in six any value near -1 to 6 or NaN; otherwise an integer 0 to 4, plus 0.9
            // a third of the time to test truncation.
            if (fuzz.chance (4)) t.set (ParameterIDs::axGeneratorMode, fuzz.chance (6) ? fuzz.clamped (-1.0f, 6.0f) : (float) fuzz.random.nextInt (5) + (fuzz.chance (3) ? 0.9f : 0.0f));
            // A third of the time exactly 0, to switch the filter off.
            if (fuzz.chance (5)) t.set (ParameterIDs::axPreHighpassHz, fuzz.chance (3) ? 0.0f : fuzz.clamped (0.0f, 30000.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::axPostLowcutHz, fuzz.chance (3) ? 0.0f : fuzz.clamped (0.0f, 30000.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::axTone, fuzz.clamped (0.0f, 1.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::axAirFreqHz, fuzz.clamped (0.0f, 30000.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::axAirGainDb, fuzz.clamped (-12.0f, 12.0f));
        }
    };
    fuzzAgainstReference<AxPair> ({ 1, 2 }, 300);
}

TEST (ReferenceModel, InputAutoGainMatchesItsReferenceBitForBit)
{
    struct InputAutoGainPair : Pair<InputAutoGain, model::InputAutoGain>
    {
        using Pair::Pair;

        // Channel-count agnostic: prepared from the rate and block size alone.
        void prepare (double sr)
        {
            // This stage is prepared from rate and block size alone.
            stage.prepare (sr, Fuzz::preparedBlock);
            reference.prepare (sr, Fuzz::preparedBlock);
        }

        void vary (Fuzz& fuzz)
        {
            if (fuzz.chance (10)) t.set (ParameterIDs::inputAutoGainEnabled, fuzz.chance (4) ? 0.0f : 1.0f);
            if (fuzz.chance (6)) t.set (ParameterIDs::inputAutoGainWindowMs, fuzz.within (1.0f, 200.0f));
            if (fuzz.chance (6)) t.set (ParameterIDs::inputAutoGainTargetDb, fuzz.within (-60.0f, -3.0f));
            if (fuzz.chance (6)) t.set (ParameterIDs::inputAutoGainMaxBoostDb, fuzz.within (0.0f, 36.0f));
            if (fuzz.chance (6)) t.set (ParameterIDs::inputAutoGainMaxAttenuationDb, fuzz.within (0.0f, 36.0f));
            if (fuzz.chance (6)) t.set (ParameterIDs::inputAutoGainFreezeThresholdDb, fuzz.within (-100.0f, -30.0f));
            // Attack and release at 0 ms reach the 0.1 ms floor in the coefficient.
            if (fuzz.chance (6)) t.set (ParameterIDs::inputAutoGainAttackMs, fuzz.within (0.0f, 200.0f));
            if (fuzz.chance (6)) t.set (ParameterIDs::inputAutoGainReleaseMs, fuzz.within (0.0f, 2000.0f));
        }

        void runAndCompare (Fuzz& fuzz)
        {
            // The base comparison runs first; its ASSERT only returns from it, hence the check
            // below.
            Pair::runAndCompare (fuzz);
            if (::testing::Test::HasFatalFailure())
                return;
            // Both must agree on whether the block was enabled.
            ASSERT_EQ (stage.enabled, reference.enabled);
            // The whole gains arrays are compared, including entries past the current block.
            ASSERT_EQ (stage.gains.size(), reference.gains.size());
            for (size_t i = 0; i < stage.gains.size(); ++i)
                ASSERT_TRUE (sameBits (stage.gains[i], reference.gains[i])) << "gain " << i;
        }
    };
    fuzzAgainstReference<InputAutoGainPair> ({ 1, 2, 3 }, 400);
}

TEST (ReferenceModel, MicroPitchDoublerMatchesItsReferenceBitForBit)
{
    struct MicroPitchPair : Pair<MicroPitchDoubler, model::MicroPitchDoubler>
    {
        using Pair::Pair;

        // Prepared from plain arguments rather than a spec.
        void prepare (double sr)
        {
            stage.prepare (sr, Fuzz::preparedBlock, channels);
            reference.prepare (sr, Fuzz::preparedBlock, channels);
        }

        void vary (Fuzz& fuzz)
        {
            if (fuzz.chance (5)) t.set (ParameterIDs::microPitchMacro, fuzz.clamped (0.0f, 100.0f));
            for (const char* id : { ParameterIDs::microPitchMixPlateauStart, ParameterIDs::microPitchMixPlateauEnd, ParameterIDs::microPitchWidthPlateauStart, ParameterIDs::microPitchWidthPlateauEnd })
                if (fuzz.chance (8)) t.set (id, fuzz.clamped (1.0f, 99.0f));
            if (fuzz.chance (8)) t.set (ParameterIDs::microPitchMixPlateauHeight, fuzz.clamped (0.0f, 1.0f));
            if (fuzz.chance (8)) t.set (ParameterIDs::microPitchWidthPlateauHeight, fuzz.clamped (0.0f, 1.5f));
            if (fuzz.chance (5)) t.set (ParameterIDs::chorusCorrelation, fuzz.within (-1.0f, 1.0f));
            if (fuzz.chance (5)) t.set (ParameterIDs::chorusGainDb, fuzz.within (-18.0f, 12.0f));
            // Exact zero pan, and exact zero cents below, are drawn one time in four to reach
            // those branches.
            if (fuzz.chance (5)) t.set (ParameterIDs::chorusPan, fuzz.chance (4) ? 0.0f : fuzz.within (-1.0f, 1.0f));
            for (const char* id : { ParameterIDs::chorusPitchLeftCents, ParameterIDs::chorusPitchRightCents })
                if (fuzz.chance (5)) t.set (id, fuzz.chance (4) ? 0.0f : fuzz.within (-50.0f, 50.0f));
            for (const char* id : { ParameterIDs::chorusDelayLeftMs, ParameterIDs::chorusDelayRightMs })
                if (fuzz.chance (5)) t.set (id, fuzz.within (1.0f, 50.0f));
            for (const char* id : { ParameterIDs::chorusRampLeftMs, ParameterIDs::chorusRampRightMs })
                if (fuzz.chance (5)) t.set (id, fuzz.within (1.0f, 80.0f));
        }
    };
    fuzzAgainstReference<MicroPitchPair> ({ 1, 2, 3 }, 300);
}

TEST (ReferenceModel, AutoGainCompensatorMatchesItsReferenceBitForBit)
{
    // Here the fuzzed dry/wet pair and settings are drawn before any re-prepare or reset, then
    // measured by both after it.
    struct CompensatorPair : Pair<AutoGainCompensator, model::AutoGainCompensator>
    {
        using Pair::Pair;

        // Inputs drawn in vary and kept for runAndCompare.
        juce::AudioBuffer<float> dry, wet;
        float amount = 0.0f, strength = 0.0f, maximum = 0.0f;

        void vary (Fuzz& fuzz)
        {
            const int n = fuzz.blockLength();
            dry = juce::AudioBuffer<float> (channels, n);
            wet = juce::AudioBuffer<float> (channels, n);
            fuzz.fill (dry);
            fuzz.fill (wet);
            // Special cases: wet equal to dry, wet the negation of dry, which empties the mix
            // energy at amount 1, and silent dry, below the energy threshold.
            if (fuzz.chance (6))
                wet.makeCopyOf (dry);
            if (fuzz.chance (10))
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        wet.setSample (c, i, -dry.getSample (c, i));
            if (fuzz.chance (10))
                dry.clear();

            amount = fuzz.within (0.0f, 1.0f);
            strength = fuzz.within (0.0f, 1.0f);
            maximum = fuzz.within (0.0f, 24.0f);
        }

        // The model's reset is written out here: gain, compensation and filter states go back to
        // their start, coefficients stay.
        void reset()
        {
            stage.reset();
            reference.lastAppliedGain = 1.0f;
            reference.compensationDb = 0.0f;
            for (auto* f : { &reference.dryHighPass, &reference.dryShelf, &reference.wetHighPass, &reference.wetShelf })
                f->reset();
        }

        // The fuzz goes unused here; the inputs were drawn in vary.
        void runAndCompare (Fuzz&)
        {
            const float k = stage.computeGain (dry, wet, amount, strength, maximum);
            const float r = reference.computeGain (dry, wet, amount, strength, maximum);
            ASSERT_TRUE (sameBits (k, r)) << "stage " << k << ", model " << r;
            // The carried compensation is compared too, since later calls depend on it.
            ASSERT_TRUE (sameBits (stage.compensationDb, reference.compensationDb));
        }
    };
    fuzzAgainstReference<CompensatorPair> ({ 1, 2 }, 400);
}
