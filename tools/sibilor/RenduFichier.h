#pragma once

#include "OptionsRendu.h"

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

// One input rendered to one output, on a processor of its own: what a batch runs on
// each of its threads, and what a single render is.
struct RenduFichier
{
    juce::File entree;
    juce::File sortie;

    // What became of it, for the table and the JSON summary.
    struct Issue
    {
        bool reussi = false;
        int code = 0;                 // 1 when the file failed
        juce::String erreur;          // French, without the command's prefix
        bool erreurAuto = false;      // Auto's own words, which do not name the file
        juce::String nomFormat;       // "WAV", "AIFF", "FLAC"
        double frequence = 0.0;
        int canaux = 0;
        int bits = 0;                 // of the output
        juce::int64 longueur = 0;     // frames
        std::vector<std::pair<juce::String, float>> reglages;  // every parameter, plain value
        juce::StringArray textesReglages;                      // the same, as the tool writes them
        juce::StringArray nomsReglages;                        // the parameters' names
        juce::String texteReglages;                            // "Threshold −20 dB, …, Wide, …"
        bool autoDemande = false;
        std::vector<std::pair<juce::String, float>> proposition; // Auto's
        juce::String texteAuto;
        double reductionMoyenne = 0.0;  // dB
        float reductionCrete = 0.0f;    // dB
        double partActive = 0.0;        // % of the time

        double duree() const { return frequence > 0.0 ? static_cast<double> (longueur) / frequence : 0.0; }
    };

    // Renders with `options` (settings, Auto, bits, block size). `avancement` follows
    // the part done, 0 to 1; `arret` set by another thread stops the render, leaving
    // no file behind.
    Issue rendre (const OptionsRendu& options, std::atomic<float>& avancement, const std::atomic<int>& arret) const;
};
