// sibilor_etats: paints the plug-in's window in its main states into PNG files.
//
//   sibilor_etats DOSSIER [--echelle 1|2] [--sombre] [--voix FICHIER]
//
// Each state is a real editor on its own processor at 48 kHz stereo, fed in real time
// with a sibilant voice while the message loop runs, so the display, the Auto button
// and the status line show what a user sees: repos (nothing played yet), desessage
// (a voice being de-essed), ecoute (Listen on), auto-ecoute (Auto listening),
// auto-fait (Auto applied), relie (linked to a leader on the loopback interface).
// --sombre paints with the dark palette in place of the one the window installs.
#include "commun/Nombres.h"
#include "editor/SibilorEditor.h"
#include "hote/PortsLien.h"
#include "parametres/ReglerValeur.h"
#include "processor/SibilorProcessor.h"
#include "reseau/Chef.h"
#include "theme/Palette.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

using namespace velmora::autoreglage;

namespace
{
constexpr double fs = 48000.0;
constexpr int tailleBloc = 480;

struct Options
{
    juce::File dossier;
    float echelle = 1.0f;
    bool sombre = false;
    juce::File voix { SIBILOR_VOIX };
};

// The voice file, mono, at 48 kHz (the test voice is recorded at that rate).
juce::AudioBuffer<float> lireVoix (const juce::File& fichier)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> lecteur (formats.createReaderFor (fichier));
    if (lecteur == nullptr)
        return {};
    juce::AudioBuffer<float> voix (1, static_cast<int> (lecteur->lengthInSamples));
    lecteur->read (&voix, 0, voix.getNumSamples(), 0, true, false);
    return voix;
}

void pomper (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool attendre (const std::function<bool()>& condition, int limiteMs)
{
    const auto fin = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limiteMs);
    while (! condition() && juce::Time::getMillisecondCounter() < fin)
        pomper (10);
    return condition();
}

// One window on its own processor, played in real time.
struct Scene
{
    explicit Scene (const juce::AudioBuffer<float>& v) : voix (v)
    {
        processeur.setRateAndBufferSizeDetails (fs, tailleBloc);
        processeur.prepareToPlay (fs, tailleBloc);
        editeur = std::make_unique<SibilorEditor> (processeur);
    }

    ~Scene()
    {
        editeur.reset();
        processeur.releaseResources();
    }

    // `secondes` of voice, block by block at the pace of a host, the editor ticking.
    void jouer (double secondes, const std::function<bool()>& assez = {})
    {
        juce::AudioBuffer<float> bloc (2, tailleBloc);
        juce::MidiBuffer midi;
        const auto debut = juce::Time::getMillisecondCounterHiRes();
        for (int n = 0; n < static_cast<int> (secondes * fs / tailleBloc); ++n)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < tailleBloc; ++i)
                    bloc.setSample (c, i, voix.getSample (0, (lu + i) % voix.getNumSamples()));
            lu = (lu + tailleBloc) % voix.getNumSamples();
            processeur.processBlock (bloc, midi);
            const auto echeance = debut + (n + 1) * 1000.0 * tailleBloc / fs;
            while (juce::Time::getMillisecondCounterHiRes() < echeance)
                pomper (2);
            if (assez && n * tailleBloc > fs && assez())
                break;
        }
    }

    void clicAuto()
    {
        auto& a = processeur.autoReglage();
        a.parametresProcesseur = &processeur.arbre();
        a.clic();
    }

    void regler (const char* id, float valeur)
    {
        reglerValeur (*processeur.arbre().getParameter (id), valeur);
    }

    bool ecrire (const Options& o, const juce::String& nom)
    {
        pomper (80); // a last tick and the repaints it asks for
        if (o.sombre)
            velmora::theme::paletteActuelle = &velmora::theme::sombre;
        const auto image = editeur->createComponentSnapshot (editeur->getLocalBounds(), true, o.echelle);
        const auto suffixe = juce::String (o.echelle > 1.0f ? "-x2" : "") + (o.sombre ? "-sombre" : "");
        const auto fichier = o.dossier.getChildFile (nom + suffixe + ".png");
        fichier.deleteFile();
        juce::FileOutputStream flux (fichier);
        juce::PNGImageFormat png;
        const auto ok = flux.openedOk() && png.writeImageToStream (image, flux);
        std::cout << (ok ? "" : "échec : ") << fichier.getFullPathName() << "\n";
        return ok;
    }

    const juce::AudioBuffer<float>& voix;
    int lu = 0;
    SibilorProcessor processeur;
    std::unique_ptr<SibilorEditor> editeur;
};

int peindre (const Options& o)
{
    // Before the first processor, which reads the link's ports once.
    const auto port = hote::portBase();
    const auto voix = lireVoix (o.voix);
    if (voix.getNumSamples() < tailleBloc)
    {
        std::cerr << "voix illisible : " << o.voix.getFullPathName() << "\n";
        return 1;
    }
    o.dossier.createDirectory();
    bool ok = true;

    {
        Scene s (voix);
        ok &= s.ecrire (o, "repos");
    }
    {
        Scene s (voix);
        s.jouer (3.0);
        // Stop on a sibilant, while the readout shows its reduction.
        s.jouer (3.0, [&] { return s.processeur.flux().reductionRecente() > 4.0f; });
        ok &= s.ecrire (o, "desessage");
    }
    {
        Scene s (voix);
        s.regler (plages::ecoute.id, 1.0f);
        s.jouer (3.0);
        ok &= s.ecrire (o, "ecoute");
    }
    {
        Scene s (voix);
        s.clicAuto();
        s.jouer (2.5);
        ok &= s.ecrire (o, "auto-ecoute");
    }
    {
        Scene s (voix);
        s.clicAuto();
        s.jouer (20.0, [&] { return s.processeur.autoReglage().etat.load() >= Calcul; });
        attendre ([&] { return s.processeur.autoReglage().etat.load() != Calcul; }, 10000);
        s.jouer (2.0);
        ok &= s.ecrire (o, "auto-fait");
    }
    {
        velmora::reseau::Chef chef;
        if (port == 0 || ! chef.demarrer (port))
        {
            std::cerr << "pas de port libre pour la liaison\n";
            return 1;
        }
        Scene s (voix);
        attendre ([&] { return s.processeur.lien().estRelie(); }, 8000);
        s.jouer (2.0);
        ok &= s.ecrire (o, "relie");
    }
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const auto a = juce::String::fromUTF8 (argv[i]);
        if (a == "--echelle" && i + 1 < argc)
            o.echelle = static_cast<float> (lireNombre (juce::String::fromUTF8 (argv[++i])).value_or (0.0));
        else if (a == "--sombre")
            o.sombre = true;
        else if (a == "--voix" && i + 1 < argc)
            o.voix = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (! a.startsWith ("--") && o.dossier == juce::File())
            o.dossier = juce::File::getCurrentWorkingDirectory().getChildFile (a);
        else
            o.dossier = juce::File();
    }
    if (o.dossier == juce::File() || o.echelle <= 0.0f)
    {
        std::cerr << "usage : sibilor_etats DOSSIER [--echelle 1|2] [--sombre] [--voix FICHIER]\n";
        return 2;
    }
    return peindre (o);
}
