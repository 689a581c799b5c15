/*
 * Runs the stereo doubler. Each block binds the parameters, sets the smoothers' targets, then
 * overwrites channel 0, and channel 1 when present, in place. If no smoother is ramping, it uses
 * processSteady, which reads each target once; otherwise it uses a per-sample loop that advances
 * every smoother. Each sample pushes mid plus or minus a scaled side into the two VoiceDelayLines,
 * reads one voice from each line, and mixes the voices back against the dry sample. A shifted
 * voice reads two taps that sweep a ramp half a cycle apart, crossfaded by a raised cosine of the
 * voice's phase. prepare must run first: it sizes the lines and ends by calling reset.
 */
#include "dsp/MicroPitchDoubler.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void VoiceDelayLine::resize (int length)
{
    // A negative length gives an empty ring; push and read both treat that as "nothing to do".
    buffer.assign ((size_t) std::max (length, 0), 0.0f);
    clear();
}

void VoiceDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void VoiceDelayLine::push (float sample) noexcept
{
    const int length = (int) buffer.size();

    if (length == 0)
        return;

    // writeIndex is always the slot after the newest sample, which is why read subtracts one more
    // sample.
    buffer[(size_t) writeIndex] = sample;

    if (++writeIndex == length)
        writeIndex = 0;
}

float VoiceDelayLine::read (float delaySamples) const noexcept
{
    const int length = (int) buffer.size();

    // An unprepared line has nothing to give (and wrapping by 0 would never end).
    if (length == 0)
        return 0.0f;

    const auto lengthFloat = (float) length;
    // Example: length 10, writeIndex 3, delay 2.5 gives position -0.5, which wraps to 9.5 and
    // blends buffer[9] and buffer[0] half and half.
    float position = (float) writeIndex - delaySamples - 1.0f;

    // Loops rather than one fmod, since the delay is normally under one ring length and needs at
    // most one pass.
    while (position < 0.0f)
        position += lengthFloat;

    while (position >= lengthFloat)
        position -= lengthFloat;

    const int index = (int) position;
    // index + 1 is the next newer slot, so the fractional part moves the result towards the newer
    // of the two samples.
    const int nextIndex = index + 1 == length ? 0 : index + 1;
    const float current = buffer[(size_t) index];
    return current + (buffer[(size_t) nextIndex] - current) * (position - (float) index);
}

//==============================================================================
float mapMacroToPlateau (float macro, float plateauStart, float plateauEnd, float plateauHeight, float maximum) noexcept
{
    // Each input is clamped first. A start of at least 0.01 keeps the division by s finite, and an
    // end of at most 99.99 keeps 100 - e above zero. A height above maximum is capped at maximum.
    const float m = macro >= 0.0f ? std::min (macro, 100.0f) : 0.0f;
    const float s = plateauStart >= 0.01f ? std::min (plateauStart, 99.99f) : 0.01f;
    const float e = plateauEnd >= s ? std::min (plateauEnd, 99.99f) : s;
    const float h = plateauHeight >= 0.0f ? std::min (plateauHeight, maximum) : 0.0f;

    // Example: start 20, end 60, height 0.5, maximum 1.5. Macro 10 gives 0.25, macro 40 gives 0.5,
    // macro 80 gives 20 * 1.0 / 40 + 0.5 = 1.0, and macro 100 gives 1.5.
    if (m <= s)
        return h * m / s;

    if (m <= e)
        return h;

    return (m - e) * (maximum - h) / (100.0f - e) + h;
}

//==============================================================================
namespace
{
constexpr double smoothingSeconds = nimbdsp::rampSeconds;
// Longest tap the parameters allow is 50 ms delay + 80 ms ramp; the line keeps 0.14 s plus a
// block and a few samples of interpolation margin.
constexpr double lineSeconds = 0.14;
constexpr int lineMarginSamples = 8;
constexpr float silentCents = 0.001f;
constexpr float centsToOctaves = 0.00083333335f; // 1 / 1200
constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;
constexpr float widthMaximum = 1.5f;
constexpr float mixMaximum = 1.0f;
} // namespace

void MicroPitchDoubler::prepare (double newSampleRate, int maximumBlockSize, int /* numChannels: the doubler works in place and keeps no per-channel storage */)
{
    sampleRate = newSampleRate;
    const int blockSize = std::max (maximumBlockSize, 0);
    // Example: 48 kHz with 512-sample blocks gives 512 + 6720 + 8 = 7240 samples.
    const int lineLength = blockSize + (int) std::ceil (lineSeconds * sampleRate) + lineMarginSamples;

    for (auto& line : lines)
        line.resize (lineLength);

    // This list must stay the same as the one in anySmootherRamping. A smoother missing there
    // would let processSteady skip its ramp.
    for (auto* smoother : { &mixSmoother, &widthSmoother, &correlationSmoother, &gainSmoother, &panSmoother,
                            &pitchSmoothers[0], &pitchSmoothers[1], &delaySmoothers[0], &delaySmoothers[1],
                            &rampSmoothers[0], &rampSmoothers[1] })
        smoother->reset (sampleRate, smoothingSeconds);

    // Comes after the smoothers have the rate, so the values reset pins hold at that rate.
    reset();
}

void MicroPitchDoubler::reset() noexcept
{
    for (auto& line : lines)
        line.clear();

    // The two voices start their crossfade cycles half a cycle apart.
    phase = { 0.25, 0.75 };

    // Pins each smoother without a ramp. The first process call then ramps from these values to
    // the parameter values, which sends that block down the per-sample path.
    mixSmoother.setCurrentAndTargetValue (0.0f);
    widthSmoother.setCurrentAndTargetValue (1.0f);
    correlationSmoother.setCurrentAndTargetValue (0.0f);
    gainSmoother.setCurrentAndTargetValue (1.0f);
    panSmoother.setCurrentAndTargetValue (0.0f);
    pitchSmoothers[0].setCurrentAndTargetValue (-10.0f);
    pitchSmoothers[1].setCurrentAndTargetValue (10.0f);
    delaySmoothers[0].setCurrentAndTargetValue (10.0f);
    delaySmoothers[1].setCurrentAndTargetValue (20.0f);
    rampSmoothers[0].setCurrentAndTargetValue (15.0f);
    rampSmoothers[1].setCurrentAndTargetValue (30.0f);
}

float MicroPitchDoubler::pitchRatioFor (size_t voice, float cents) noexcept
{
    if (cents != ratioCents[voice])
    {
        ratioCents[voice] = cents;
        // Cents over 1200 is octaves. For example, 10 cents gives 2^(0.00833), about 1.00579.
        ratios[voice] = std::pow (2.0f, cents * centsToOctaves);
    }

    return ratios[voice];
}

float MicroPitchDoubler::nextVoiceSample (size_t voice, float sampleRateFloat) noexcept
{
    // The pitch and delay smoothers advance every sample, whether or not the voice is shifted.
    const float cents = pitchSmoothers[voice].getNextValue();
    const float delayMs = delaySmoothers[voice].getNextValue();
    const float delaySamples = sampleRateFloat * delayMs * 0.001f;
    const auto& line = lines[voice];

    // An unshifted voice is a plain delay, and its ramp does not move.
    if (std::abs (cents) < silentCents)
        return line.read (std::max (delaySamples, 1.0f));

    const float ratio = pitchRatioFor (voice, cents);
    const float rampSamples = std::max (sampleRateFloat * rampSmoothers[voice].getNextValue() * 0.001f, 1.0f);
    const auto w = (float) phase[voice];
    // x is w moved by half a cycle, so tap X sits in the middle of the ramp when tap W wraps.
    const float x = w >= 0.5f ? w - 0.5f : w + 0.5f;

    // Rising pitch: the taps run from the far end of the ramp towards the delay; falling: away.
    const float tapW = cents > 0.0f ? (1.0f - w) * rampSamples + delaySamples : w * rampSamples + delaySamples;
    const float tapX = cents > 0.0f ? (1.0f - x) * rampSamples + delaySamples : x * rampSamples + delaySamples;

    const float a = line.read (tapW);
    // Zero exactly where the W tap jumps back across the ramp, so the jump is silent.
    const float weight = 0.5f - 0.5f * std::cos (twoPi * w);
    const float b = line.read (tapX);
    // X's weight is 1 - weight, which is the same raised cosine half a cycle later, so the two
    // gains always sum to 1.
    const float output = b * (1.0f - weight) + weight * a;

    // The phase and its step are never negative, so below 1 the fractional part is the value.
    const double advanced = phase[voice] + (double) (std::abs (1.0f - ratio) / rampSamples);
    phase[voice] = advanced < 1.0 ? advanced : advanced - std::floor (advanced);
    return output;
}

bool MicroPitchDoubler::anySmootherRamping() const noexcept
{
    for (const auto* smoother : { &mixSmoother, &widthSmoother, &correlationSmoother, &gainSmoother, &panSmoother,
                                  &pitchSmoothers[0], &pitchSmoothers[1], &delaySmoothers[0], &delaySmoothers[1],
                                  &rampSmoothers[0], &rampSmoothers[1] })
        if (smoother->isSmoothing())
            return true;
    return false;
}

MicroPitchDoubler::SteadyVoice MicroPitchDoubler::steadyVoice (size_t voice, float sampleRateFloat) noexcept
{
    // The values nextVoiceSample works out every sample, worked out once: a smoother that does
    // not ramp gives its target at every step.
    const float cents = pitchSmoothers[voice].getTargetValue();
    const float delaySamples = sampleRateFloat * delaySmoothers[voice].getTargetValue() * 0.001f;
    // An unshifted voice keeps rampSamples 1 and phaseStep 0, so its phase stays still, just as in
    // nextVoiceSample.
    SteadyVoice settings { std::abs (cents) >= silentCents, cents > 0.0f, delaySamples, std::max (delaySamples, 1.0f), 1.0f, 0.0 };

    if (settings.shifted)
    {
        // This also refreshes the cached ratio, so the per-sample path finds it ready when ramping
        // resumes.
        const float ratio = pitchRatioFor (voice, cents);
        settings.rampSamples = std::max (sampleRateFloat * rampSmoothers[voice].getTargetValue() * 0.001f, 1.0f);
        settings.phaseStep = (double) (std::abs (1.0f - ratio) / settings.rampSamples);
    }

    return settings;
}

float MicroPitchDoubler::steadyVoiceSample (size_t voice, const SteadyVoice& settings) noexcept
{
    const auto& line = lines[voice];

    if (! settings.shifted)
        return line.read (settings.plainDelaySamples);

    const auto w = (float) phase[voice];
    const float x = w >= 0.5f ? w - 0.5f : w + 0.5f;
    // Uses the same tap arithmetic as nextVoiceSample with the per-voice values fixed. Any change
    // to one must be copied to the other, or the steady and ramping blocks will sound different.
    const float tapW = settings.rising ? (1.0f - w) * settings.rampSamples + settings.delaySamples : w * settings.rampSamples + settings.delaySamples;
    const float tapX = settings.rising ? (1.0f - x) * settings.rampSamples + settings.delaySamples : x * settings.rampSamples + settings.delaySamples;

    const float a = line.read (tapW);
    const float weight = 0.5f - 0.5f * std::cos (twoPi * w);
    const float b = line.read (tapX);
    const float output = b * (1.0f - weight) + weight * a;

    const double advanced = phase[voice] + settings.phaseStep;
    phase[voice] = advanced < 1.0 ? advanced : advanced - std::floor (advanced);
    return output;
}

void MicroPitchDoubler::processSteady (const float* dryLeft, const float* dryRight, float* left, float* right, int numSamples) noexcept
{
    const auto sampleRateFloat = (float) sampleRate;
    const SteadyVoice voices[] = { steadyVoice (0, sampleRateFloat), steadyVoice (1, sampleRateFloat) };

    // Correlation 1 feeds both lines plain mid, and 0 feeds them the full side.
    const float sideScale = 1.0f - correlationSmoother.getTargetValue();
    const float gain = gainSmoother.getTargetValue();
    const float width = widthSmoother.getTargetValue();
    const float pan = panSmoother.getTargetValue();
    const float mix = mixSmoother.getTargetValue();
    // Only the channel that the pan points away from is turned down. Pan 0.5 gives a left factor
    // of cos(pi/4), about 0.707, and a right factor of 1, while pan 1 silences the voices on the
    // left.
    const float leftFactor = pan > 0.0f ? std::cos (pan * halfPi) : 1.0f;
    const float rightFactor = pan < 0.0f ? std::cos (-pan * halfPi) : 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = dryLeft[i];
        const float r = dryRight[i];

        const float mid = (r + l) * 0.5f;
        const float side = (l - r) * 0.5f * sideScale;
        // Each sample is pushed before the voices read, so a delay of 0 would read the sample just
        // pushed.
        lines[0].push (mid + side);
        lines[1].push (mid - side);

        const float leftVoice = steadyVoiceSample (0, voices[0]);
        const float rightVoice = steadyVoiceSample (1, voices[1]);

        const float voiceMid = (rightVoice * gain + leftVoice * gain) * 0.5f;
        // Width 0 sends voiceMid to both channels; width 1.5 widens the voice side by half again.
        const float voiceSide = (leftVoice * gain - rightVoice * gain) * 0.5f * width;

        // This is l + mix * (wet - l): mix 0 leaves the dry sample, and mix 1 leaves the voices
        // alone.
        left[i] = ((voiceSide + voiceMid) * leftFactor - l) * mix + l;

        // A mono buffer passes a null right and reuses left as dryRight, so the side is 0 and both
        // lines carry the same signal.
        if (right != nullptr)
            right[i] = ((voiceMid - voiceSide) * rightFactor - r) * mix + r;
    }
}

void MicroPitchDoubler::process (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState& tree)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // Returns before bind, so an empty block neither looks up IDs nor moves any smoother.
    if (numSamples == 0 || numChannels == 0)
        return;

    // Looks up the IDs only when the tree differs from the last one; later blocks just read
    // atomics.
    parameters.bind (tree);
    const float macro = parameters[Param::microPitchMacro];
    mixSmoother.setTargetValue (mapMacroToPlateau (macro, parameters[Param::microPitchMixPlateauStart], parameters[Param::microPitchMixPlateauEnd], parameters[Param::microPitchMixPlateauHeight], mixMaximum));
    widthSmoother.setTargetValue (mapMacroToPlateau (macro, parameters[Param::microPitchWidthPlateauStart], parameters[Param::microPitchWidthPlateauEnd], parameters[Param::microPitchWidthPlateauHeight], widthMaximum));
    correlationSmoother.setTargetValue (parameters[Param::chorusCorrelation]);
    gainSmoother.setTargetValue (juce::Decibels::decibelsToGain (parameters[Param::chorusGainDb]));
    panSmoother.setTargetValue (parameters[Param::chorusPan]);
    pitchSmoothers[0].setTargetValue (parameters[Param::chorusPitchLeftCents]);
    pitchSmoothers[1].setTargetValue (parameters[Param::chorusPitchRightCents]);
    delaySmoothers[0].setTargetValue (parameters[Param::chorusDelayLeftMs]);
    delaySmoothers[1].setTargetValue (parameters[Param::chorusDelayRightMs]);
    rampSmoothers[0].setTargetValue (parameters[Param::chorusRampLeftMs]);
    rampSmoothers[1].setTargetValue (parameters[Param::chorusRampRightMs]);

    const auto sampleRateFloat = (float) sampleRate;
    const bool stereo = numChannels > 1;
    // Sample i of the output is written only after sample i of the input has been read, so
    // the block is both the dry input and the output.
    float* left = buffer.getWritePointer (0);
    float* right = stereo ? buffer.getWritePointer (1) : nullptr;
    const float* dryLeft = left;
    const float* dryRight = stereo ? right : left;

    // A smoother that is not ramping returns its target at every step, so reading the targets once
    // gives the same samples.
    if (! anySmootherRamping())
    {
        processSteady (dryLeft, dryRight, left, right, numSamples);
        return;
    }

    // The pan factor only changes with the pan value, so its cosine follows it.
    float panOfFactors = 0.0f;
    float leftFactor = 1.0f;
    float rightFactor = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = dryLeft[i];
        const float r = dryRight[i];

        // Advanced before the push, in the same order as the voice smoothers, so every smoother
        // steps once per sample.
        const float correlation = correlationSmoother.getNextValue();
        const float mid = (r + l) * 0.5f;
        const float side = (l - r) * 0.5f * (1.0f - correlation);
        lines[0].push (mid + side);
        lines[1].push (mid - side);

        const float leftVoice = nextVoiceSample (0, sampleRateFloat);
        const float rightVoice = nextVoiceSample (1, sampleRateFloat);

        const float gain = gainSmoother.getNextValue();
        const float width = widthSmoother.getNextValue();
        const float pan = panSmoother.getNextValue();
        const float mix = mixSmoother.getNextValue();

        const float voiceMid = (rightVoice * gain + leftVoice * gain) * 0.5f;
        const float voiceSide = (leftVoice * gain - rightVoice * gain) * 0.5f * width;

        if (pan != panOfFactors)
        {
            panOfFactors = pan;
            leftFactor = pan > 0.0f ? std::cos (pan * halfPi) : 1.0f;
            rightFactor = pan < 0.0f ? std::cos (-pan * halfPi) : 1.0f;
        }

        left[i] = ((voiceSide + voiceMid) * leftFactor - l) * mix + l;

        if (stereo)
            right[i] = ((voiceMid - voiceSide) * rightFactor - r) * mix + r;
    }
}
