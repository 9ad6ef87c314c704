#include "hote/PortsLien.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <iostream>

// The test thread is JUCE's message thread: fixtures that need callbacks or timers
// pump it with runDispatchLoopUntil.
int main (int argc, char** argv)
{
    // Test programs run in parallel, each with link ports of its own, taken before any
    // test makes a processor (which reads them once).
    if (hote::portBase() == 0)
    {
        std::cerr << "no range of free loopback ports for the link\n";
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
