#include <gtest/gtest.h>

#include "support/ProcessorTools.h"

#include <atomic>
#include <cmath>
#include <thread>

// What a host does at once: plays on its audio thread, automates the host parameters from
// another, and saves and restores the state on the message thread. Each part runs a fixed number
// of steps; the check that matters is ThreadSanitizer's, in the build folder made for it.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int minimumBlocks = 400;
constexpr int automationSweeps = 300;
constexpr int stateRoundTrips = 60;

TEST (ConcurrentUse, PlayingAutomatingAndRestoringTogetherLeaveTheProcessorSound)
{
    AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> othersDone { false };
    std::atomic<bool> audioFinite { true };

    // All three start together, so that their work overlaps.
    constexpr int numThreads = 3;
    std::atomic<int> waiting { numThreads };
    const auto startTogether = [&waiting]
    {
        --waiting;
        while (waiting.load() > 0)
            std::this_thread::yield();
    };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (11);
        startTogether();

        for (int block = 0; block < minimumBlocks || ! othersDone.load(); ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        audioFinite = false;
        }
    });

    std::thread automation ([&]
    {
        const auto hostParameters = nimbtest::parametersOf (processor.parameters);
        startTogether();

        for (int sweep = 0; sweep < automationSweeps; ++sweep)
        {
            for (auto* parameter : hostParameters)
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost ((float) ((sweep * 7 + 3) % 11) / 10.0f);
                parameter->endChangeGesture();
            }
        }
    });

    // The test's own thread is the message thread.
    int failedSaves = 0;
    nimbtest::setEveryParameterOffDefault (processor);
    const auto firstState = nimbtest::saveState (processor);
    startTogether();

    for (int trip = 0; trip < stateRoundTrips; ++trip)
    {
        const auto saved = nimbtest::saveState (processor);

        if (nimbtest::stateXmlText (saved).isEmpty())
            ++failedSaves;

        nimbtest::restoreState (processor, trip % 2 == 0 ? firstState : saved);
    }

    automation.join();
    othersDone = true;
    audio.join();

    EXPECT_EQ (failedSaves, 0);
    EXPECT_TRUE (audioFinite.load());
    EXPECT_TRUE (nimbtest::everyParameterLegal (processor));

    // With every thread stopped, the last restore stands as it was stored.
    nimbtest::restoreState (processor, firstState);
    EXPECT_EQ (nimbtest::stateXmlText (nimbtest::saveState (processor)), nimbtest::stateXmlText (firstState));
}
} // namespace
