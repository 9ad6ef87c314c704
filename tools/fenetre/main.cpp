// sibilor_fenetre: paints the plug-in's window into a PNG file.
//
//   sibilor_fenetre SORTIE.png [--echelle 1|1.25|1.5|2] [--sombre] [--regler id=valeur ...]
//
// The window is the real editor on a prepared processor at 48 kHz; --regler sets
// parameters in their own units first (for example --regler ecoute=1 mode=1);
// --sombre paints with the dark palette in place of the one the window installs.
#include "commun/Nombres.h"
#include "editor/SibilorEditor.h"
#include "parametres/ReglerValeur.h"
#include "theme/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
bool regler (SibilorProcessor& processeur, const juce::String& affectation)
{
    auto* p = processeur.arbre().getParameter (affectation.upToFirstOccurrenceOf ("=", false, false));
    const auto valeur = lireNombre (affectation.fromFirstOccurrenceOf ("=", false, false));
    if (p == nullptr || ! affectation.contains ("=") || ! valeur)
        return false;
    reglerValeur (*p, static_cast<float> (*valeur));
    return true;
}

int peindre (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].startsWith ("--"))
    {
        std::cerr << "usage : sibilor_fenetre SORTIE.png [--echelle 1|1.25|1.5|2] [--sombre] [--regler id=valeur ...]\n";
        return 2;
    }
    const juce::File sortie = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    auto echelle = 1.0f;
    auto sombre = false;

    SibilorProcessor processeur;
    processeur.setRateAndBufferSizeDetails (48000.0, 512);
    processeur.prepareToPlay (48000.0, 512);

    for (int i = 1; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--echelle" && i + 1 < arguments.size())
            echelle = static_cast<float> (lireNombre (arguments[++i]).value_or (0.0));
        else if (arguments[i] == "--sombre")
            sombre = true;
        else if (arguments[i] == "--regler")
            while (i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("--"))
                if (! regler (processeur, arguments[++i]))
                {
                    std::cerr << "réglage inconnu : " << arguments[i] << "\n";
                    return 2;
                }
    }
    if (echelle <= 0.0f)
        return 2;

    {
        SibilorEditor fenetre (processeur);
        // Let the attachments and the first tick catch up with the settings.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        if (sombre)
            velmora::theme::paletteActuelle = &velmora::theme::sombre;

        const auto image = fenetre.createComponentSnapshot (fenetre.getLocalBounds(), true, echelle);
        sortie.deleteFile();
        juce::FileOutputStream flux (sortie);
        juce::PNGImageFormat png;
        if (! flux.openedOk() || ! png.writeImageToStream (image, flux))
        {
            std::cerr << "écriture impossible : " << sortie.getFullPathName() << "\n";
            return 1;
        }
    }
    processeur.releaseResources();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return peindre (arguments);
}
