#pragma once

#include "processor/SibilorProcessor.h"
#include "theme/FondCache.h"
#include "theme/Suivi.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The plug-in's window: the display, five knobs, the mode selector, the Listen
// switch and the Auto button in a fixed 980 × 624 layout, kept current by a 33 ms
// timer. It holds no state of its own: everything is rebuilt from the processor.
class SibilorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    class Ecran;
    class Bouton;
    class Selecteur;
    class Interrupteur;
    class BoutonAuto;

    static constexpr int largeur = 980;
    static constexpr int hauteur = 624;
    static constexpr int periodeMs = 33;
    static constexpr int ticksEntreSondages = 30;

    explicit SibilorEditor (SibilorProcessor& p);
    ~SibilorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Installs the light palette and the tooltips' colours, and repaints.
    void appliquerTheme();

    // One refresh: what the timer runs every 33 ms (the benchmark runs it too).
    void rafraichir();

    juce::Rectangle<int> entete() const noexcept { return zoneEntete; }
    juce::Rectangle<int> zoneDeLEcran() const noexcept { return zoneEcran; }
    juce::Rectangle<int> panneau() const noexcept { return zonePanneau; }
    juce::Rectangle<int> statut() const noexcept { return zoneStatut; }
    const velmora::theme::FondCache* fond() const noexcept { return fondCache.get(); }

private:
    void timerCallback() override;
    void sonderModeSombre();
    void suivreLiaison();
    void suivreMessageAuto();
    void dessinerEntete (juce::Graphics& g);
    void dessinerPanneau (juce::Graphics& g);
    void dessinerStatut (juce::Graphics& g);
    float latenceMs() const;

    SibilorProcessor& processeur;
    std::unique_ptr<Ecran> ecran;
    std::unique_ptr<Bouton> boutonSeuil, boutonFrequence, boutonPlage, boutonSortie, boutonMix;
    std::unique_ptr<Selecteur> selecteurMode;
    std::unique_ptr<Interrupteur> interrupteurEcoute;
    std::unique_ptr<BoutonAuto> boutonAuto;
    juce::String messageAuto;
    juce::LookAndFeel_V4 apparenceInfobulles;
    juce::TooltipWindow infobulles { this };
    bool relieAffiche = false;
    juce::Rectangle<int> zoneEntete, zoneEcran, zonePanneau, zoneStatut;
    velmora::theme::Suivi suivi;
    int compteurTicks = 0;
    std::unique_ptr<velmora::theme::FondCache> fondCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SibilorEditor)
};
