// Saved states from elsewhere. Each input is read as the text of a state by the reader
// alone, then handed whole to a processor's setStateInformation. Whatever comes in:
// no crash or hang, every setting stays a finite value inside its range, and the
// state saved afterwards reads back to the same bytes.
#include "processor/LecteurEtat.h"
#include "processor/SibilorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void echouer (const char* raison)
{
    std::fprintf (stderr, "fuzz_etat : %s\n", raison);
    std::abort();
}

// One instance for the whole run: its threads and the message manager are set up once,
// and each input restores over whatever the previous one left.
struct Banc
{
    juce::ScopedJuceInitialiser_GUI juce;
    SibilorProcessor processeur;
};

Banc* banc = nullptr;

SibilorProcessor& processeur()
{
    if (banc == nullptr)
    {
        banc = new Banc();
        // Registered after the framework's own statics came to life, so the processor
        // and the framework shut down before those statics are destroyed.
        std::atexit ([]
        {
            delete banc;
            banc = nullptr;
        });
    }
    return banc->processeur;
}

// The text past the block's 8-byte header, whatever the header says.
void verifierLecteurSeul (const uint8_t* donnees, size_t taille)
{
    if (taille <= 8)
        return;
    const auto arbre = LecteurEtat::lire (reinterpret_cast<const char*> (donnees) + 8, taille - 8, "SIBILOR");
    if (! arbre.isValid())
        return;
    for (const auto& enfant : arbre)
        if (enfant.getType() != LecteurEtat::typeEnfant || enfant.getNumChildren() != 0 || enfant.getNumProperties() > 2)
            echouer ("the reader let something other than a PARAM through");
}

void verifierReglages (SibilorProcessor& p)
{
    for (auto* parametre : p.getParameters())
    {
        const auto* rp = dynamic_cast<juce::RangedAudioParameter*> (parametre);
        if (rp == nullptr)
            continue;
        const auto valeur = rp->convertFrom0to1 (rp->getValue());
        const auto brute = p.arbre().getRawParameterValue (rp->paramID)->load();
        const auto& plage = rp->getNormalisableRange();
        if (! std::isfinite (brute) || brute < plage.start || brute > plage.end || ! std::isfinite (valeur))
            echouer ("a setting left its range");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    verifierLecteurSeul (donnees, taille);

    auto& p = processeur();
    p.setStateInformation (donnees, static_cast<int> (std::min<size_t> (taille, 1u << 30)));
    verifierReglages (p);

    juce::MemoryBlock premier, second;
    p.getStateInformation (premier);
    p.setStateInformation (premier.getData(), static_cast<int> (premier.getSize()));
    p.getStateInformation (second);
    if (premier != second)
        echouer ("a saved state did not read back to the same bytes");
    return 0;
}
