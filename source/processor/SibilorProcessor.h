#pragma once

#include "autoreglage/Auto.h"
#include "dsp/MoteurSifflantes.h"
#include "processor/FluxMesures.h"
#include "processor/Parametres.h"
#include "reseau/Membre.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

// The plug-in's audio processor: owns the parameters, the engine, the link member,
// the metering feed, the measurement thread and Auto. The host's audio thread
// calls processBlock / processBlockBypassed; nothing there locks or allocates.
class SibilorProcessor : public juce::AudioProcessor
{
public:
    SibilorProcessor();
    ~SibilorProcessor() override;

    const juce::String getName() const override { return "Sibilor"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // The single program carries the plug-in's name: hosts list it, and an empty name
    // shows as a blank entry.
    const juce::String getProgramName (int) override { return getName(); }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    // Defined beside the window (editor/CreationEditeur.cpp), so that this folder never includes it.
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double frequenceEchantillonnage, int tailleBlocMax) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* donnees, int taille) override;
    void updateTrackProperties (const TrackProperties& proprietes) override;

    // Readers for the editor, the tools and the tests.
    juce::AudioProcessorValueTreeState& arbre() noexcept { return parametres; }
    const FluxMesures& flux() const noexcept { return fluxMesures; }
    FluxMesures& flux() noexcept { return fluxMesures; }
    velmora::reseau::Membre& lien() noexcept { return membre; }
    velmora::autoreglage::Auto& autoReglage() noexcept { return reglageAuto; }
    int latenceEchantillons() const noexcept { return moteur.latenceEchantillons(); }

    // The snapshot of the seven parameters that the next block will process with.
    Reglages lireReglages() const noexcept;

    class FilMesures;

private:
    static BusesProperties bus();
    int canauxTraites() const noexcept;
    bool preparerBloc (juce::AudioBuffer<float>& buffer, int canaux) noexcept;
    void traiterBloc (juce::AudioBuffer<float>& buffer, int canaux, const Reglages& reglages) noexcept;
    void brancherMembre();

    juce::AudioProcessorValueTreeState parametres;
    MoteurSifflantes moteur;
    velmora::reseau::Membre membre;
    FluxMesures fluxMesures;
    std::vector<std::atomic<float>*> valeursBrutes;
    std::unique_ptr<FilMesures> filMesures;
    // Per-chunk scratch: mono analysis signal, reductionDb, puissanceAigu, and the
    // relative power ratios.
    std::array<std::array<float, 1024>, 3> tamponBloc {};
    std::array<double, 1024> rapportsBloc {};
    velmora::autoreglage::Auto reglageAuto;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SibilorProcessor)
};
