// The built plug-in against the de-esser Linux users already run (Calf Deesser, LV2),
// each hosted the way a host does it, through JUCE's LV2 and VST3 hosting, and timed on
// what the host calls: processBlock on the same stereo voice at 48 kHz. The instances
// take turns in short rounds within one run, so a load that comes and goes on a shared
// machine weighs on all of them alike: the ratio to Calf is the figure that counts, the
// real-time factors themselves move with the load. Goal: the ratio at least 1.25 with
// steady settings; the real-time factor at least 300 with Frequency and Threshold moving
// every block.

#include "hote/OutilsMoteur.h"
#include "hote/RechercheLv2.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int dureeSource = 96000;
constexpr int nombreTours = 40;
constexpr double dureeTour = 0.015; // seconds of CPU per instance and round
const juce::String uriCalf = "http://calf.sourceforge.net/plugins/Deesser";
const juce::String cheminCalf = "/usr/lib/lv2";

double tempsProcesseur()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

std::unique_ptr<juce::AudioPluginInstance> instancier (juce::AudioPluginFormat& format, const juce::String& id,
                                                       int tailleBloc)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, id);
    if (types.isEmpty())
        return nullptr;
    juce::String erreur;
    auto instance = format.createInstanceFromDescription (*types[0], fs, tailleBloc, erreur);
    if (instance == nullptr)
        return nullptr;
    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (juce::AudioChannelSet::stereo());
    disposition.outputBuses.add (juce::AudioChannelSet::stereo());
    instance->setBusesLayout (disposition);
    instance->setRateAndBufferSizeDetails (fs, tailleBloc);
    instance->prepareToPlay (fs, tailleBloc);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> chargerLv2 (const juce::String& dossier, const juce::String& uri,
                                                        int tailleBloc)
{
    const auto recherche = hote::chercherLv2 (juce::File (dossier));
    for (const auto& trouve : recherche.uris)
        if (trouve == uri || (uri.isEmpty() && trouve.contains ("sibilor")))
            return instancier (*recherche.format, trouve, tailleBloc);
    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> chargerVst3 (int tailleBloc)
{
    // The binary sits at <bundle>/Contents/<arch>/<name>.so.
    const auto bundle = juce::File (SIBILOR_VST3_BINAIRE).getParentDirectory().getParentDirectory().getParentDirectory();
    juce::VST3PluginFormat format;
    return instancier (format, bundle.getFullPathName(), tailleBloc);
}

// A hosted parameter by its ID (bare, or as the end of an LV2 URI) or by its name.
juce::AudioProcessorParameter* parametre (juce::AudioPluginInstance& instance, const juce::String& id,
                                          const juce::String& nom)
{
    for (auto* p : instance.getParameters())
    {
        if (p->getName (64).equalsIgnoreCase (nom))
            return p;
        if (auto* avecId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        {
            // The VST3 wrapper shows string IDs as 31-bit hashes.
            const auto hache = juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);
            const auto vu = avecId->getParameterID();
            if (vu == id || vu == hache || vu.endsWith ("#" + id) || vu.endsWith (":" + id) || vu.endsWith ("/" + id))
                return p;
        }
    }
    return nullptr;
}

// One hosted instance with its Frequency and Threshold and their ranges.
struct Candidat
{
    std::string nom;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioProcessorParameter* frequence = nullptr;
    juce::AudioProcessorParameter* seuil = nullptr;
    int64_t blocsParTour = 0;
    std::vector<double> facteurs; // real-time factor of each round

    // Moves Frequency and Threshold to the block's values, given in their own units
    // through the normalised range (Frequency 2 to 12 kHz, Threshold −45 to −6 dB).
    void regler (int64_t bloc) const
    {
        const auto positionF = static_cast<float> (bloc % 41) / 40.0f;
        const auto positionS = static_cast<float> (bloc % 40) / 39.0f;
        if (frequence != nullptr)
            frequence->setValue (0.1f + 0.8f * positionF);
        if (seuil != nullptr)
            seuil->setValue (0.2f + 0.6f * positionS);
    }
};

Candidat candidat (std::string nom, std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& idFrequence,
                   const juce::String& nomFrequence, const juce::String& idSeuil, const juce::String& nomSeuil)
{
    Candidat c;
    c.nom = std::move (nom);
    c.instance = std::move (instance);
    if (c.instance != nullptr)
    {
        c.frequence = parametre (*c.instance, idFrequence, nomFrequence);
        c.seuil = parametre (*c.instance, idSeuil, nomSeuil);
    }
    return c;
}

void comparaison (benchmark::State& etat)
{
    const auto tailleBloc = static_cast<int> (etat.range (0));
    const auto mouvants = etat.range (1) != 0;
    const std::vector<float> sources[2] = { essai::voixSynthetique (dureeSource, fs, 3),
                                            essai::voixSynthetique (dureeSource, fs, 5) };

    std::vector<Candidat> candidats;
    const auto dossierSibilor = juce::File (SIBILOR_LV2_BINAIRE).getParentDirectory().getParentDirectory().getFullPathName();
    candidats.push_back (candidat ("Sibilor_LV2", chargerLv2 (dossierSibilor, {}, tailleBloc), "frequence", "Fréquence",
                                   "seuil", "Seuil"));
    candidats.push_back (candidat ("Sibilor_VST3", chargerVst3 (tailleBloc), "frequence", "Fréquence", "seuil", "Seuil"));
    candidats.push_back (candidat ("Calf", chargerLv2 (cheminCalf, uriCalf, tailleBloc), "f1_freq", "Split",
                                   "threshold", "Threshold"));
    for (const auto& c : candidats)
        if (c.instance == nullptr && c.nom != "Calf")
        {
            etat.SkipWithError ((c.nom + " cannot be loaded").c_str());
            return;
        }
    const auto calfPresent = candidats.back().instance != nullptr;
    if (! calfPresent)
        candidats.pop_back();

    juce::AudioBuffer<float> tampon (2, tailleBloc);
    juce::MidiBuffer midi;
    // What the host does for one block: the next stretch of the voice in, the settings,
    // the call.
    const auto unBloc = [&] (Candidat& c, int64_t bloc)
    {
        const auto position = static_cast<size_t> (bloc * tailleBloc) % static_cast<size_t> (dureeSource - tailleBloc);
        if (mouvants)
            c.regler (bloc);
        for (int canal = 0; canal < 2; ++canal)
            tampon.copyFrom (canal, 0, sources[canal].data() + position, tailleBloc);
        c.instance->processBlock (tampon, midi);
        benchmark::DoNotOptimize (tampon.getReadPointer (0));
    };
    // The CPU clock is a system call that costs about as much as a whole block of 64
    // samples here: it is read once for each instance before the rounds, to find how
    // many blocks make a round, and then only at the ends of each round.
    for (auto& c : candidats)
    {
        const auto debut = tempsProcesseur();
        while (tempsProcesseur() - debut < dureeTour)
            unBloc (c, c.blocsParTour++);
    }
    for (auto _ : etat)
    {
        for (int tour = 0; tour < nombreTours; ++tour)
            for (auto& c : candidats)
            {
                const auto debut = tempsProcesseur();
                for (int64_t bloc = 0; bloc < c.blocsParTour; ++bloc)
                    unBloc (c, bloc);
                const auto secondes = tempsProcesseur() - debut;
                c.facteurs.push_back (static_cast<double> (c.blocsParTour) * tailleBloc / fs / secondes);
            }
    }

    // Real-time factor: seconds of audio per second of CPU on the host's thread.
    // Medians over the rounds, and for the ratio the median of each round's ratio: the
    // instances of one round ran within a few hundredths of a second of each other, so a
    // load that comes and goes moves their factors together and leaves the ratio.
    const auto mediane = [] (std::vector<double> valeurs)
    {
        std::nth_element (valeurs.begin(), valeurs.begin() + static_cast<std::ptrdiff_t> (valeurs.size() / 2), valeurs.end());
        return valeurs[valeurs.size() / 2];
    };
    for (const auto& c : candidats)
    {
        etat.counters["x_" + c.nom] = mediane (c.facteurs);
        if (calfPresent && c.nom != "Calf")
        {
            std::vector<double> rapports;
            for (size_t tour = 0; tour < c.facteurs.size(); ++tour)
                rapports.push_back (c.facteurs[tour] / candidats.back().facteurs[tour]);
            etat.counters["ratio_" + c.nom + "/Calf"] = mediane (rapports);
        }
    }
    etat.SetLabel (calfPresent ? "alternated rounds; the ratio is what counts on a loaded machine"
                               : "Calf Deesser not installed (calf-plugins): no comparison");
    for (auto& c : candidats)
    {
        if (mouvants && (c.frequence == nullptr || c.seuil == nullptr))
            etat.SetLabel (c.nom + ": Frequency or Threshold not found, its settings do not move");
        c.instance->releaseResources();
    }
}
} // namespace

// Arguments: block size, Frequency and Threshold moving every block (1) or steady (0).
BENCHMARK (comparaison)
    ->ArgNames ({ "bloc", "mouvants" })
    ->ArgsProduct ({ { 64, 512 }, { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
