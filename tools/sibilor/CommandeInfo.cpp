/*
 * Loads a VST3 bundle in a minimal JUCE host and prints its identity, buses, accepted layouts,
 * parameters and latency. The bundle is located, scanned for plug-in types, then the first type is
 * instantiated; a failure at one of these steps ends the command with 1. The helpers only query
 * the live instance. Latency comes last because it is the one part that prepares the instance, and
 * it needs JUCE's message loop to run between the preparation and the reading.
 */
#include "Commandes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// The VST3 installed with the tool (PREFIX/bin beside PREFIX/lib/vst3, as the package
// and `cmake --install` lay them out), else the copy scripts/run makes for the user.
juce::File bundleParDefaut()
{
    // Run as /usr/bin/sibilor, the parent is /usr/bin and its sibling path gives
    // /usr/lib/vst3/Sibilor.vst3.
    const auto installe = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getParentDirectory()
                              .getSiblingFile ("lib/vst3/Sibilor.vst3");
    if (installe.isDirectory())
        return installe;
    // Returned without a test: the caller checks that it exists and names this path in its error.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Sibilor.vst3");
}

void afficherBus (juce::AudioPluginInstance& instance, bool entree)
{
    for (int i = 0; i < instance.getBusCount (entree); ++i)
        if (auto* bus = instance.getBus (entree, i))
            std::cout << "  " << (entree ? "entrée" : "sortie") << " « " << bus->getName() << " » : "
                      << bus->getDefaultLayout().getDescription() << "\n";
}

void afficherDispositions (juce::AudioPluginInstance& instance)
{
    for (int canaux : { 1, 2, 4 })
    {
        const auto ensemble = juce::AudioChannelSet::canonicalChannelSet (canaux);
        // One bus each way: JUCE refuses a layout whose number of buses differs from the
        // instance's, whatever its channels.
        juce::AudioProcessor::BusesLayout disposition;
        disposition.inputBuses.add (ensemble);
        disposition.outputBuses.add (ensemble);
        std::cout << "  " << ensemble.getDescription() << " → " << ensemble.getDescription() << " : "
                  << (instance.checkBusesLayoutSupported (disposition) ? "accepté" : "refusé") << "\n";
    }
}
} // namespace

int commandeInfo (const juce::StringArray& arguments)
{
    // Indexing an empty StringArray yields an empty string, so this may run before knowing whether
    // there is an argument.
    if (estDemandeAide (arguments[0]))
    {
        std::cout << "usage : sibilor info [BUNDLE.vst3]\n\n"
                     "Charge le VST3 dans un hôte et affiche son identité. Sans BUNDLE : celui installé avec\n"
                     "l'outil (PRÉFIXE/lib/vst3/Sibilor.vst3), sinon ~/.vst3/Sibilor.vst3.\n";
        return 0;
    }
    // getChildFile returns an absolute path as it stands, so both relative and absolute arguments
    // work.
    const auto bundle = arguments.isEmpty() ? bundleParDefaut() : juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    if (! bundle.exists())
    {
        std::cerr << "sibilor info : " << bundle.getFullPathName() << " n'existe pas\n";
        return 1;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        std::cerr << "sibilor info : aucun plug-in VST3 dans " << bundle.getFullPathName() << "\n";
        return 1;
    }

    juce::String erreur;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, erreur);
    if (instance == nullptr)
    {
        std::cerr << "sibilor info : chargement impossible : " << erreur << "\n";
        return 1;
    }

    // The descriptions belong to `types`, which must outlive this reference.
    const auto& d = *types[0];
    std::cout << d.name << " " << d.version << " de " << d.manufacturerName << " (" << d.category << ", "
              << d.pluginFormatName << ")\n" << bundle.getFullPathName() << "\n\nBus :\n";
    afficherBus (*instance, true);
    afficherBus (*instance, false);
    afficherDispositions (*instance);

    std::cout << "\nParamètres :\n";
    for (auto* p : instance->getParameters())
        std::cout << "  " << p->getName (40) << " = " << p->getCurrentValueAsText() << " " << p->getLabel() << "\n";

    for (double frequence : { 44100.0, 48000.0, 96000.0 })
    {
        instance->prepareToPlay (frequence, 512);
        // The host learns the new latency through a message the plug-in posts.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // The heading goes out on the first pass only; the exact comparison holds because the
        // value comes straight from the same literal.
        std::cout << (frequence == 44100.0 ? "\nLatence :\n" : "") << "  " << frequence / 1000.0 << " kHz : "
                  << instance->getLatencySamples() << " échantillons\n";
        // Ends this preparation before the next pass prepares the instance at another rate.
        instance->releaseResources();
    }
    return 0;
}
