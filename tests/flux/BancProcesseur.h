#pragma once

#include "processor/SibilorProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

// A real processor prepared the way a host prepares it, fed block by block. The
// input is a function of the sample's number since the start of the feed, the same on
// every processed channel unless the caller says otherwise.
struct BancProcesseur
{
    using Source = std::function<float (int64_t numero, int canal)>;

    BancProcesseur (double frequence, int canaux = 2) : fs (frequence), nombreCanaux (canaux)
    {
        processeur = std::make_unique<SibilorProcessor>();
        const auto ensemble = juce::AudioChannelSet::canonicalChannelSet (canaux);
        juce::AudioProcessor::BusesLayout disposition;
        disposition.inputBuses.add (ensemble);
        disposition.outputBuses.add (ensemble);
        EXPECT_TRUE (processeur->setBusesLayout (disposition));
        preparer (frequence);
    }

    void preparer (double frequence)
    {
        fs = frequence;
        processeur->setRateAndBufferSizeDetails (frequence, 4096);
        processeur->prepareToPlay (frequence, 4096);
    }

    // Feeds `taille` samples of `source` in one host block; returns the processed block.
    juce::AudioBuffer<float>& bloc (int taille, const Source& source, bool contourne = false)
    {
        tampon.setSize (nombreCanaux, taille, false, false, true);
        for (int c = 0; c < nombreCanaux; ++c)
            for (int k = 0; k < taille; ++k)
                tampon.setSample (c, k, source (numero + k, c));
        if (contourne)
            processeur->processBlockBypassed (tampon, midi);
        else
            processeur->processBlock (tampon, midi);
        numero += taille;
        return tampon;
    }

    // Feeds `total` samples in host blocks of the given sizes, repeated in turn.
    void flot (int64_t total, std::initializer_list<int> tailles, const Source& source, bool contourne = false)
    {
        auto fin = numero + total;
        for (size_t i = 0; numero < fin; ++i)
        {
            const auto t = *(tailles.begin() + static_cast<std::ptrdiff_t> (i % tailles.size()));
            bloc (static_cast<int> (std::min<int64_t> (t, fin - numero)), source, contourne);
        }
    }

    // The processor's measurement thread drains the same totals every 300 ms and may
    // take a pass's contribution first; such a pass is run again.
    FluxMesures::Totaux totauxDe (int64_t attendus, const std::function<void()>& passe)
    {
        FluxMesures::Totaux t;
        for (int essai = 0; essai < 5; ++essai)
        {
            processeur->flux().vider();
            passe();
            t = processeur->flux().vider();
            if (t.nombreEchantillons == attendus)
                break;
        }
        return t;
    }

    FluxMesures& flux() { return processeur->flux(); }

    double fs;
    int nombreCanaux;
    int64_t numero = 0;
    std::unique_ptr<SibilorProcessor> processeur;
    juce::AudioBuffer<float> tampon;
    juce::MidiBuffer midi;
};

inline float silence (int64_t, int) { return 0.0f; }
