#include "editor/CompactAudioProcessorEditor.h"

#include "processor/ParameterIDs.h"
#include "processor/PluginProcessor.h"

namespace
{
// Everything that moves on its own is updated 30 times a second, whatever the display's rate.
constexpr double updatePeriodSeconds = 1.0 / 30.0;

constexpr float silenceDb = -100.0f;
constexpr float stereoPercentToFraction = 0.01f;

// The output meter's held peak stays put for 2 s after it was last raised, then sinks at
// 15 dB/s until it meets the level.
constexpr double peakHoldSeconds = 2.0;
constexpr float peakFallDbPerSecond = 15.0f;

float rawValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    return tree.getRawParameterValue (id)->load (std::memory_order_relaxed);
}
} // namespace

void CompactAudioProcessorEditor::handleVBlank (double t)
{
    // Hidden: the next tick after showing again is processed at once, with a nominal step. The
    // wait for an OpenGL context counts only time on screen, where the context is made.
    if (! isShowing())
    {
        nextFrameTime = 0.0;
        lastFrameTime = 0.0;
        openGLWaitStartMs = 0.0;
        return;
    }

    watchOpenGLStart (juce::Time::getMillisecondCounterHiRes());

    if (t < nextFrameTime)
        return;

    const auto dt = lastFrameTime > 0.0 ? (float) (t - lastFrameTime) : (float) updatePeriodSeconds;
    lastFrameTime = t;

    // Keep the 30 Hz grid while ticks come on time; after a late one, restart it from now
    // rather than rushing through the missed grid points.
    if (nextFrameTime == 0.0 || t - nextFrameTime > updatePeriodSeconds)
        nextFrameTime = t + updatePeriodSeconds;
    else
        nextFrameTime += updatePeriodSeconds;

    constexpr auto relaxed = std::memory_order_relaxed;
    const auto bypassed = processorRef.hostBypassed.load (relaxed);
    const auto playing = processorRef.hostPlaying.load (relaxed);

    // Particle field: silent and still while the host bypasses the plug-in.
    const auto stereo = rawValue (processorRef.parameters, ParameterIDs::microPitchMacro) * stereoPercentToFraction;
    const auto level = bypassed ? silenceDb : processorRef.inputLevelDb.load (relaxed);
    const auto intensity = bypassed ? 0.0f : rawValue (processorRef.parameters, ParameterIDs::nimbAmount);
    sparkle.advance (dt, level, intensity, stereo);

    // Output meter and its peak hold; a new play start begins from silence.
    if (playing && ! lastHostPlaying)
    {
        outputPeakHoldDb = silenceDb;
        outputPeakHoldTime = 0.0;
        lastMeterTime = 0.0;
        outputMeter.resetPeaks();
    }

    lastHostPlaying = playing;

    const auto outputDb = processorRef.outputLevelDb.load (relaxed);
    const auto fallTime = lastMeterTime > 0.0 ? (float) (t - lastMeterTime) : 0.0f;
    lastMeterTime = t;

    if (outputDb >= outputPeakHoldDb)
    {
        outputPeakHoldDb = outputDb;
        outputPeakHoldTime = t;
    }
    else if (t - outputPeakHoldTime > peakHoldSeconds)
    {
        outputPeakHoldDb = std::max (outputPeakHoldDb - peakFallDbPerSecond * fallTime, outputDb);
    }

    outputMeter.channel.levelDb = outputDb;
    outputMeter.channel.secondaryDb = silenceDb;
    outputMeter.channel.peakHoldDb = outputPeakHoldDb;

    if (outputMeter.updateSegments())
        outputMeter.repaint();

    if (outputDb > outputMeter.maxLevelDb)
    {
        outputMeter.maxLevelDb = outputDb;

        if (outputMeter.updateSegments())
            outputMeter.repaint();
    }

    // The veil follows the host's bypass; it lets every click through to the controls.
    if (bypassed != lastHostBypassed)
    {
        lastHostBypassed = bypassed;
        hostBypassOverlay.setVisible (bypassed);

        if (bypassed)
            hostBypassOverlay.toFront (false);
    }
}
