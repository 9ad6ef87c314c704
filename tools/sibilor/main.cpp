#include "Chemin.h"
#include "Commandes.h"

#include <juce_events/juce_events.h>

#include <csignal>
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
    { "render", commandeRendu, "render ENTRÉE... [options]   dé-esse des fichiers WAV, AIFF ou FLAC (render --aide)" },
    { "chef", commandeChef, "chef [--port P] [--duree S] [--regler ID=VALEUR]   tient le rôle de l'analyseur : membres, mesures, réglages" },
};

void usage (std::ostream& flux)
{
    flux << "usage : sibilor <commande> [options]\n\ncommandes :\n";
    for (const auto& c : commandes)
        flux << "  " << c.aide << "\n";
    flux << "\n  sibilor <commande> --aide   l'aide d'une commande\n"
            "  sibilor --version           le nom et la version\n";
}
} // namespace

bool estDemandeAide (const juce::String& argument)
{
    return argument == "-h" || argument == "--help" || argument == "--aide";
}

int main (int argc, char* argv[])
{
    // Ctrl-C and kills wait in a mask every thread inherits, so that a render takes
    // them on a thread of its own and stops its workers cleanly; the other commands
    // take them back at once.
    sigset_t fin;
    sigemptyset (&fin);
    for (auto s : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&fin, s);
    ::pthread_sigmask (SIG_BLOCK, &fin, nullptr);

    juce::ScopedJuceInitialiser_GUI juce;
    // Arguments are paths too, whose bytes need not be UTF-8: kept as they are.
    const juce::String premier = argc >= 2 ? fichiersAudio::texteDesOctets (argv[1]) : juce::String();
    juce::StringArray arguments;
    for (int i = 2; i < argc; ++i)
        arguments.add (fichiersAudio::texteDesOctets (argv[i]));

    if (premier == "--version" && arguments.isEmpty())
    {
        std::cout << "sibilor " << SIBILOR_VERSION << "\n";
        return 0;
    }
    if ((estDemandeAide (premier) || premier == "aide") && arguments.isEmpty())
    {
        usage (std::cout);
        return 0;
    }
    for (const auto& c : commandes)
        if (premier == c.nom)
        {
            if (premier != "render")
                ::pthread_sigmask (SIG_UNBLOCK, &fin, nullptr);
            return c.lancer (arguments);
        }

    if (premier.isNotEmpty())
        std::cerr << "sibilor : commande inconnue « " << premier << " »\n\n";
    usage (std::cerr);
    return 2;
}
