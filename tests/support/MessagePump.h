#pragma once

// Runs the message loop from a test, for tests that wait on timers, asynchronous callbacks or
// other threads posting back to the message thread.

#include <juce_events/juce_events.h>

#if ! JUCE_MODAL_LOOPS_PERMITTED
namespace juce
{
// The framework's step of its message loop (what runDispatchLoopUntil calls); it is public
// only when modal loops are enabled, which this build leaves off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace nimbtest
{
/** Dispatches messages until `done` holds, calling `whileWaiting` every 50 ms meanwhile.
    Returns false if `timeoutMs` passes first. */
template <typename Predicate, typename WhileWaiting>
bool pumpUntil (Predicate done, int timeoutMs, WhileWaiting whileWaiting)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto nextNudge = juce::Time::getMillisecondCounter();

    while (! done())
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= end)
            return false;

        if (now >= nextNudge)
        {
            whileWaiting();
            nextNudge = now + 50;
        }

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

template <typename Predicate>
bool pumpUntil (Predicate done, int timeoutMs)
{
    return pumpUntil (done, timeoutMs, [] {});
}

/** Dispatches whatever arrives for the given time. */
inline void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}
} // namespace nimbtest
