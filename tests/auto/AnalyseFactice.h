#pragma once

#include "OutilsAuto.h"

#include "autoreglage/Auto.h"

#include <atomic>
#include <stdexcept>

// Stands in for the analysis: records what it was handed, can be held on the worker
// thread until released, and returns a chosen result or throws.
struct AnalyseFactice
{
    velmora::autoreglage::Resultat reponse { {}, "analyse factice", {} };
    bool lancer = false;
    std::atomic<bool> retenue { false };
    std::atomic<bool> enCours { false };
    std::atomic<int> appels { 0 };
    juce::AudioBuffer<float> recue;
    double frequenceRecue = 0.0;

    void installer (velmora::autoreglage::Auto& a)
    {
        a.analyse = [this] (const juce::AudioBuffer<float>& capture, double fs)
        {
            enCours = true;
            ++appels;
            recue.makeCopyOf (capture);
            frequenceRecue = fs;
            // Bounded: a forgotten release cannot hang the test program.
            for (int i = 0; i < 2000 && retenue.load(); ++i)
                juce::Thread::sleep (5);
            enCours = false;
            if (lancer)
                throw std::runtime_error ("analyse factice");
            return reponse;
        };
    }
};
