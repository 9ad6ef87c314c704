#pragma once

// Placeholder until the link lands: the interface the processor wires.
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace velmora::reseau
{
class Membre : public juce::Thread
{
public:
    Membre (const juce::String& pluginNom, const juce::String& roleNom, const juce::String& versionTexte)
        : juce::Thread ("Reseau Velmora"), plugin (pluginNom), role (roleNom), version (versionTexte) {}
    ~Membre() override { stopThread (3000); }

    std::function<juce::var()> fournirParametres;
    std::function<void (const juce::String&, float)> reglerValeur;
    std::function<void (const juce::String&, float)> reglerBrut;
    std::function<void (const juce::var&)> autreMessage;
    juce::String logiciel, plugin, role, version;

    void envoyer (const juce::var&) {}
    void changerPiste (const juce::String&) {}
    bool estRelie() const noexcept { return relie.load(); }

private:
    void run() override
    {
        while (! threadShouldExit())
            wait (-1);
    }

    std::atomic<bool> relie { false };
};
} // namespace velmora::reseau
