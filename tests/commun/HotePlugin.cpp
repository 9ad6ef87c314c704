/*
 * Finds the built plug-in bundles, creates hosted instances of them and sets these up for a test.
 * Both loaders end in charger, which asks a format to describe a path or URI and instantiates the
 * first description. A load that fails records a test failure and returns null, so a caller checks
 * the pointer before passing the instance to preparer or parametre.
 */
#include "HotePlugin.h"
#include "hote/RechercheLv2.h"

#include <gtest/gtest.h>

#include <string>

namespace hote
{
namespace
{
// The binary sits at <bundle>/Contents/<arch>/<name>.so.
juce::File bundleDepuisBinaire (const char* binaire)
{
    return juce::File (binaire).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> charger (juce::AudioPluginFormat& format, const juce::String& chemin,
                                                    double frequence, int tailleBloc)
{
    // The array owns the descriptions, so types[0] is valid only while it lives.
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, chemin);
    if (types.isEmpty())
    {
        ADD_FAILURE() << "aucun plug-in trouvé dans " << chemin;
        return nullptr;
    }
    juce::String erreur;
    auto instance = format.createInstanceFromDescription (*types[0], frequence, tailleBloc, erreur);
    if (instance == nullptr)
        ADD_FAILURE() << "chargement impossible : " << erreur;
    return instance;
}
} // namespace

juce::File bundleVst3() { return bundleDepuisBinaire (SIBILOR_VST3_BINAIRE); }

std::unique_ptr<juce::AudioPluginInstance> chargerVst3 (double frequence, int tailleBloc)
{
    juce::VST3PluginFormat format;
#if JUCE_WINDOWS
    // The framework's VST3 hosting on Windows loads the module inside the bundle.
    const juce::String chemin (SIBILOR_VST3_BINAIRE);
#else
    const auto chemin = bundleVst3().getFullPathName();
#endif
    return charger (format, chemin, frequence, tailleBloc);
}

// The LV2 is built for Linux only.
#ifdef SIBILOR_LV2_BINAIRE
juce::File bundleLv2() { return juce::File (SIBILOR_LV2_BINAIRE).getParentDirectory(); }

std::unique_ptr<juce::AudioPluginInstance> chargerLv2 (double frequence, int tailleBloc)
{
    // LV2 hosting finds plug-ins by URI on its search path.
    const auto dossier = bundleLv2().getParentDirectory();
    const auto recherche = chercherLv2 (dossier);
    for (const auto& uri : recherche.uris)
        if (uri.contains ("sibilor"))
            return charger (*recherche.format, uri, frequence, tailleBloc);
    ADD_FAILURE() << "aucun plug-in LV2 sous " << dossier.getFullPathName();
    return nullptr;
}
#endif

bool preparer (juce::AudioPluginInstance& instance, int canaux, double frequence, int tailleBloc)
{
    // The canonical set for 1 channel is mono and for 2 is stereo; input and output get the same
    // one.
    const auto ensemble = juce::AudioChannelSet::canonicalChannelSet (canaux);
    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (ensemble);
    disposition.outputBuses.add (ensemble);
    if (! instance.setBusesLayout (disposition))
        return false;
    // The layout is settled before this point, and a refused one returns false with the instance
    // left unprepared. The rate and block size are stored first so that the processor's own
    // getters already agree with the arguments of prepareToPlay.
    instance.setRateAndBufferSizeDetails (frequence, tailleBloc);
    instance.prepareToPlay (frequence, tailleBloc);
    return true;
}

// The mask clears the sign bit of the 32-bit hash: a hash of -1, 0xFFFFFFFF, becomes 2147483647.
juce::String idVst3 (const juce::String& id)
{
    // The VST3 wrapper turns string IDs into 31-bit hashes.
    return juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);
}

juce::AudioProcessorParameter* parametre (juce::AudioPluginInstance& instance, const juce::String& id)
{
    for (auto* p : instance.getParameters())
        if (auto* avecId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        {
            // LV2 shows the ID as a URI ending in it.
            const auto vu = avecId->getParameterID();
            // The separator before the ID keeps a longer name from matching by its tail: looking
            // for "mix" accepts a URI ending in "#mix" but not "#premix".
            if (vu == id || vu == idVst3 (id) || vu.endsWith ("#" + id) || vu.endsWith (":" + id))
                return p;
        }
    // Null means that no parameter matched; a pointer returned above belongs to the instance and
    // must not outlive it.
    return nullptr;
}
} // namespace hote
