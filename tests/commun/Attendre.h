#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// The tests' thread is the message thread: a test waits by pumping it, so that the
// timers and callbacks it waits on run meanwhile.
namespace essai
{
// Pumps the message thread until `condition` holds or `delaiMs` has passed; whether it
// holds. The default limit is generous: a loaded machine, or Wine, can stall the
// threads for seconds, and a condition that holds returns at once.
inline bool attendre (const std::function<bool()>& condition, int delaiMs = 60000)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= fin)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Pumps the message thread for `dureeMs`.
inline void pomper (int dureeMs)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (dureeMs);
}
} // namespace essai
