#include "Commandes.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
struct Commande
{
    const char* nom;
    int (*lancer) (const juce::StringArray&);
    const char* aide;
};

const Commande commandes[] = {
    { "info", commandeInfo, "info [BUNDLE.vst3]   charge le VST3 dans un hôte et affiche son identité" },
    { "render", commandeRendu, "render ENTRÉE [options]   dé-esse un fichier WAV, AIFF ou FLAC (render --aide)" },
    { "chef", commandeChef, "chef [--port P] [--duree S] [--regler ID=VALEUR]   tient le rôle de l'analyseur : membres, mesures, réglages" },
};

void usage()
{
    std::cerr << "usage : sibilor <commande> [options]\n\ncommandes :\n";
    for (const auto& c : commandes)
        std::cerr << "  " << c.aide << "\n";
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 2; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (argc >= 2)
        for (const auto& c : commandes)
            if (juce::String (argv[1]) == c.nom)
                return c.lancer (arguments);

    usage();
    return 2;
}
