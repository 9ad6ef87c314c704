#pragma once

#include "reseau/Liaison.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora::reseau
{
// The plug-in's end of the link to the analyser: a thread that finds the analyser on
// the loopback interface, announces the plug-in, streams its parameter list when it
// changes, forwards the track name, sends on behalf of the measurement thread, and
// applies the analyser's "regler" requests. It reconnects by itself.
class Membre : public juce::Thread
{
public:
    Membre (const juce::String& pluginNom, const juce::String& roleNom, const juce::String& versionTexte);
    ~Membre() override;

    // Installed by the owner before the thread starts.
    std::function<juce::var()> fournirParametres;
    // A "regler" with "valeur", normalised (0 to 1), or with "brut", in the parameter's unit.
    std::function<void (const juce::String&, float)> reglerValeur;
    std::function<void (const juce::String&, float)> reglerBrut;
    std::function<void (const juce::var&)> autreMessage;
    juce::String logiciel;
    juce::String plugin;
    juce::String role;
    juce::String version;
    const bool rappelsSurFilMessages = true;
    // Identity of this instance, kept across reconnections.
    const juce::String id;

    // Sends one message while linked; dropped otherwise. Any thread.
    void envoyer (const juce::var& message);
    // The host's track name; sent at once while linked, and part of every "bonjour".
    void changerPiste (const juce::String& nom);
    juce::var construireBonjour();
    bool estRelie() const noexcept { return relie.load(); }

    // First of the six ports tried: VELMORA_PORT_ESSAI when above 1024, else 47860.
    // Read once per process.
    static int portDeBase();
    static constexpr int portParDefaut = 47860;
    static constexpr int nombrePorts = 6;
    // The rule of portDeBase applied to a text (null: the variable is not set).
    static int portDepuisTexte (const char* texte) noexcept;

    class Connexion;

private:
    void run() override;
    void tenterConnexion();
    void envoyerParametresSiChanges();

    std::unique_ptr<Connexion> connexion;
    // Guards `connexion`, `piste` and every send.
    std::mutex verrou;
    juce::String piste;
    // JSON text of the last parameter list sent; only the link thread touches it.
    juce::String derniersParametres;
    std::atomic<bool> relie { false };

    JUCE_DECLARE_NON_COPYABLE (Membre)
};

class Membre::Connexion : public Liaison
{
public:
    explicit Connexion (Membre& proprietaire);
    ~Connexion() override;

    void connectionMade() override;
    void connectionLost() override;
    void messageReceived (const juce::MemoryBlock& charge) override;

private:
    Membre* membre;
};
} // namespace velmora::reseau
