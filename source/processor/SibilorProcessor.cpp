/*
 * Runs the audio path and ties it to the link member, Auto and the saved state. Either callback
 * sends its block through preparerBloc, which clears spare channels and feeds Auto's capture, then
 * traiterBloc, which runs the engine in chunks and passes the measurements to the feed. The
 * bypassed path differs by its neutral settings and by not noting the input peak. Edits arriving
 * over the link go through the parameters, and the audio thread picks them up at its next block in
 * lireReglages. prepareToPlay has to run before the first block.
 */
#include "processor/SibilorProcessor.h"

#include "autoreglage/Analyse.h"
#include "dsp/Crete.h"
#include "dsp/FrequencesEchantillonnage.h"
#include "processor/EtatSauve.h"
#include "processor/FilMesures.h"
#include "parametres/ReglerValeur.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Null when no parameter has this ID; the link callbacks test for it, so an unknown ID is ignored.
juce::RangedAudioParameter* trouver (juce::AudioProcessorValueTreeState& arbre, const juce::String& id)
{
    return arbre.getParameter (id);
}

// Largest absolute sample of the processed channels. Not the framework's vectorised
// magnitude, which can return NaN or lose the peak when one sample is NaN.
float creteDuBloc (const juce::AudioBuffer<float>& buffer, int canaux) noexcept
{
    if (buffer.hasBeenCleared())
        return 0.0f;
    auto crete = 0.0f;
    // The running peak goes into each scan, so channels peaking at 0.3 and 0.7 give 0.7.
    for (int c = 0; c < canaux; ++c)
        crete = voies::plusGrandeMagnitude (buffer.getReadPointer (c), buffer.getNumSamples(), crete);
    return crete;
}

// Describes one parameter for the link: "valeur" is the normalised 0 to 1 position, "brut" the
// same setting in its own unit.
juce::var objetParametre (juce::RangedAudioParameter& p)
{
    const auto valeur = p.getValue();
    auto texte = p.getCurrentValueAsText();
    const auto unite = p.getLabel();
    // A value shown as "+3.0" with label "dB" becomes "+3.0 dB"; a text that already ends with its
    // unit is left alone.
    if (unite.isNotEmpty() && ! texte.endsWith (unite))
        texte << " " << unite;

    auto* objet = new juce::DynamicObject();
    objet->setProperty ("id", p.paramID);
    objet->setProperty ("nom", p.getName (40));
    objet->setProperty ("valeur", valeur);
    objet->setProperty ("brut", valeurBrute (p, valeur));
    objet->setProperty ("texte", texte);
    objet->setProperty ("pas", p.getNumSteps());
    // The var takes a counted reference to the object, which is what frees it later.
    return juce::var (objet);
}
} // namespace

SibilorProcessor::BusesProperties SibilorProcessor::bus()
{
    return BusesProperties()
        .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true);
}

SibilorProcessor::SibilorProcessor()
    : AudioProcessor (bus()),
      parametres (*this, nullptr, "SIBILOR", parametres::creerDisposition()),
      membre ("Sibilor", "plugin", SIBILOR_VERSION)
{
    // Pointers to the tree's own atomics, kept in table order because parametres::arrondir looks
    // values up by row index.
    for (const auto* id : parametres::identifiants)
        valeursBrutes.push_back (parametres.getRawParameterValue (id));

    filMesures = std::make_unique<FilMesures> (*this);
    filMesures->startThread (juce::Thread::Priority::low);

    brancherMembre();

    reglageAuto.analyse = [] (const juce::AudioBuffer<float>& capture, double fs)
    { return velmora::autoreglage::analyserCapture (capture, fs); };
}

SibilorProcessor::~SibilorProcessor()
{
    // The measurement thread goes first, so nothing is sent while the member dies.
    filMesures->arreter();
}

void SibilorProcessor::brancherMembre()
{
    membre.logiciel = juce::PluginHostType().getHostDescription();

    membre.fournirParametres = [this]
    {
        juce::Array<juce::var> liste;
        // Follows the host's order; parameters that are not ranged have no plain value to convert
        // and are skipped.
        for (auto* p : getParameters())
            if (auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p))
                liste.add (objetParametre (*rp));
        return juce::var (liste);
    };

    membre.reglerValeur = [this] (const juce::String& id, float normalise)
    {
        if (auto* p = trouver (parametres, id))
            reglerNormalise (*p, normalise);
    };

    // Takes a value in the parameter's unit, so it is clamped and snapped first, unlike the
    // normalised callback above.
    membre.reglerBrut = [this] (const juce::String& id, float brut)
    {
        if (auto* p = trouver (parametres, id))
            reglerValeur (*p, brut);
    };

    // Started last, so the callbacks are in place before the thread runs.
    membre.startThread (juce::Thread::Priority::low);
}

bool SibilorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.isEmpty() || layouts.outputBuses.isEmpty())
        return false;
    const auto entree = layouts.getMainInputChannelSet();
    // The engine works in place on one set of channels, so input and output must match: mono to
    // stereo is refused.
    if (entree != layouts.getMainOutputChannelSet() || entree.isDisabled())
        return false;
    return entree == juce::AudioChannelSet::mono() || entree == juce::AudioChannelSet::stereo();
}

int SibilorProcessor::canauxTraites() const noexcept
{
    // Stays within 1 and 2, the channel counts traiterBloc can address.
    if (getBusCount (true) == 0)
        return 1;
    return juce::jlimit (1, 2, getMainBusNumInputChannels());
}

void SibilorProcessor::prepareToPlay (double frequenceHote, int)
{
    // The engine, the feed and Auto's capture all size their buffers from one rate.
    const auto frequence = frequencesEchantillonnage::utilisable (frequenceHote);
    moteur.preparer (frequence);
    // Read after preparer, so the host and the feed get the latency of the engine as now prepared.
    if (moteur.latenceEchantillons() != getLatencySamples())
        setLatencySamples (moteur.latenceEchantillons());

    fluxMesures.preparer (frequence, moteur.latenceEchantillons());
    reglageAuto.preparerCapture (frequence, canauxTraites());
}

Reglages SibilorProcessor::lireReglages() const noexcept
{
    std::array<float, parametres::nombre> brutes {};
    for (size_t i = 0; i < brutes.size(); ++i)
        brutes[i] = valeursBrutes[i]->load (std::memory_order_relaxed);
    return parametres::arrondir (brutes);
}

// Steps shared by both callbacks. Returns false when the block is not to be processed.
bool SibilorProcessor::preparerBloc (juce::AudioBuffer<float>& buffer, int canaux) noexcept
{
    const auto n = buffer.getNumSamples();
    // With two processed channels in a buffer of four, channels 2 and 3 are silenced rather than
    // passed on with whatever they held.
    for (int c = canaux; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    if (n < 1 || buffer.getNumChannels() < canaux)
        return false;

    // Comes before the engine writes to the buffer, so Auto captures the unprocessed input, in
    // bypass as well.
    reglageAuto.capturer (buffer);
    return true;
}

void SibilorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals pasDeDenormaux;
    const auto canaux = canauxTraites();
    if (! preparerBloc (buffer, canaux))
        return;

    const auto crete = creteDuBloc (buffer, canaux);
    // A peak at or below 0.001 (-60 dBFS) is noted with time 0, without reading the clock.
    fluxMesures.noterCreteEntree (crete, crete > 0.001f ? juce::Time::getMillisecondCounterHiRes() : 0.0);

    traiterBloc (buffer, canaux, lireReglages());
}

void SibilorProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals pasDeDenormaux;
    const auto canaux = canauxTraites();
    if (! preparerBloc (buffer, canaux))
        return;

    // Neutral settings: the engine keeps running, so timing does not jump when bypass
    // toggles and a reduction in progress releases smoothly. The least Range, unity
    // Output and the whole wet signal give the delayed input back.
    auto neutres = lireReglages();
    // Threshold, frequency and mode keep their live values; the four fields below are enough to
    // neutralise the result.
    neutres.plage = plages::plage.min;
    neutres.ecoute = false;
    neutres.sortie = 0.0f;
    neutres.mix = plages::mix.max;
    traiterBloc (buffer, canaux, neutres);
}

void SibilorProcessor::traiterBloc (juce::AudioBuffer<float>& buffer, int canaux, const Reglages& reglages) noexcept
{
    const auto n = buffer.getNumSamples();
    auto* gauche = buffer.getWritePointer (0);
    auto* droite = canaux == 2 ? buffer.getWritePointer (1) : nullptr;
    // Bound by position to the three scratch arrays; members of the processor, they cost the audio
    // thread no allocation.
    auto& [mono, reduction, aigu] = tamponBloc;
    auto bloc = fluxMesures.commencerBloc();

    // Chunks match the 1024-sample scratch arrays, whatever block size the host sends: 2500
    // samples run as 1024, 1024 and 452.
    for (int i = 0; i < n; i += 1024)
    {
        const auto m = std::min (1024, n - i);
        // Must precede moteur.traiter, which overwrites these samples. Stereo is averaged: 0.8 and
        // 0.4 give 0.6.
        for (int k = 0; k < m; ++k)
            mono[static_cast<size_t> (k)] = droite != nullptr ? (gauche[i + k] + droite[i + k]) * 0.5f : gauche[i + k];

        float* morceau[2] = { gauche + i, droite != nullptr ? droite + i : nullptr };
        moteur.traiter (morceau, canaux, m, reglages, reduction.data(), aigu.data(), rapportsBloc.data());
        fluxMesures.ajouterMorceau (bloc, mono.data(), reduction.data(), aigu.data(), rapportsBloc.data(), m);
    }

    // Published once per block, after its last chunk has been added.
    fluxMesures.publierBloc (bloc, n);
}

void SibilorProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    etatSauve::ecrire (parametres, destination);
}

void SibilorProcessor::setStateInformation (const void* donnees, int taille)
{
    etatSauve::restaurer (parametres, donnees, taille);
}

void SibilorProcessor::updateTrackProperties (const TrackProperties& proprietes)
{
    // An empty name leaves the last known track name in place.
    if (proprietes.name.isNotEmpty())
        membre.changerPiste (proprietes.name);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SibilorProcessor();
}
