#pragma once

#include "processor/SibilorProcessor.h"

// Every 300 ms drains the feed's link totals and, while the link is up and audio has
// flowed within the last second, sends them to the analyser as "mesures".
class SibilorProcessor::FilMesures : public juce::Thread
{
public:
    explicit FilMesures (SibilorProcessor& proprietaire);
    ~FilMesures() override;

    // Wakes the 300 ms wait and stops the thread, waiting at most two seconds.
    void arreter();

    // The "mesures" object for drained totals; void when nothing is to be sent.
    static juce::var construireMesures (const FluxMesures::Totaux& totaux);

private:
    void run() override;

    SibilorProcessor* processeur;
};
