// Message-thread time to read and handle one frame from the analyser, as the member's
// connection does it: hostile frames at the size cap (as many keys as fit, nesting,
// the single-quote trick, one long string, the longest array kept) and the real
// messages (a "regler" that moves a parameter of a live processor, a "bonjour").
// Goal: a few milliseconds at most per frame, whatever its shape.

#include "processor/SibilorProcessor.h"
#include "reseau/Membre.h"
#include "reseau/Message.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velmora::reseau;

juce::MemoryBlock charge (const std::string& texte)
{
    return { texte.data(), texte.size() };
}

// Text filled up to the frame cap by repeating `motif` after `debut`, then closed.
std::string jusquAuPlafond (const std::string& debut, const std::function<std::string (int)>& motif, const std::string& fin)
{
    auto texte = debut;
    for (int k = 0;; ++k)
    {
        const auto suivant = motif (k);
        if (texte.size() + suivant.size() + fin.size() > message::tailleMaximale)
            break;
        texte += suivant;
    }
    return texte + fin;
}

std::string clesDistinctes()
{
    return jusquAuPlafond (R"({"type":"regler","parametre":"seuil","brut":-10)",
                           [] (int k) { return ",\"k" + std::to_string (k) + "\":0"; }, "}");
}

std::string imbrication()
{
    return std::string (message::tailleMaximale, '[');
}

std::string ruseDesGuillemets()
{
    return "['\"'," + std::string (message::tailleMaximale - 5, '[');
}

std::string longueChaine()
{
    return R"({"type":"x","inconnu":")" + std::string (message::tailleMaximale - 25, 'a') + "\"}";
}

// The largest array the reader keeps: numbers up to the limit on values (five go to
// the object, "type", its value, "parametres" and the array itself).
std::string tableauGarde()
{
    std::string texte = R"({"type":"parametres","parametres":[0)";
    for (int k = 1; k < message::elementsMaximum - 5; ++k)
        texte += ",0";
    return texte + "]}";
}

SibilorProcessor& processeur()
{
    static SibilorProcessor p;
    return p;
}

std::string bonjour()
{
    processeur().lien().changerPiste ("Voix lead");
    return message::encoder (processeur().lien().construireBonjour()).toString().toStdString();
}

void lireEtTraiter (benchmark::State& etat, const std::vector<juce::MemoryBlock>& trames)
{
    Membre::Connexion connexion (processeur().lien());
    size_t k = 0;
    for (auto _ : etat)
    {
        connexion.messageReceived (trames[k]);
        k = (k + 1) % trames.size();
    }
    const auto lu = message::decoder (trames[0]);
    etat.SetLabel (std::to_string (trames[0].getSize()) + " octets, " + (lu.isVoid() ? "refusée" : "lue"));
}

void BM_TrameReglerLegitime (benchmark::State& etat)
{
    // Two values in turn, so that every frame really moves the parameter.
    lireEtTraiter (etat, { charge (R"({"type": "regler", "parametre": "seuil", "brut": -30.5})"),
                           charge (R"({"type": "regler", "parametre": "seuil", "brut": -29.5})") });
}
BENCHMARK (BM_TrameReglerLegitime)->Unit (benchmark::kMicrosecond);

void BM_TrameBonjour (benchmark::State& etat)
{
    lireEtTraiter (etat, { charge (bonjour()) });
}
BENCHMARK (BM_TrameBonjour)->Unit (benchmark::kMicrosecond);

void BM_TrameClesDistinctesAuPlafond (benchmark::State& etat)
{
    lireEtTraiter (etat, { charge (clesDistinctes()) });
}
BENCHMARK (BM_TrameClesDistinctesAuPlafond)->Unit (benchmark::kMicrosecond);

void BM_TrameImbricationAuPlafond (benchmark::State& etat)
{
    lireEtTraiter (etat, { charge (imbrication()) });
}
BENCHMARK (BM_TrameImbricationAuPlafond)->Unit (benchmark::kMicrosecond);

void BM_TrameRuseDesGuillemetsAuPlafond (benchmark::State& etat)
{
    lireEtTraiter (etat, { charge (ruseDesGuillemets()) });
}
BENCHMARK (BM_TrameRuseDesGuillemetsAuPlafond)->Unit (benchmark::kMicrosecond);

void BM_TrameLongueChaineAuPlafond (benchmark::State& etat)
{
    lireEtTraiter (etat, { charge (longueChaine()) });
}
BENCHMARK (BM_TrameLongueChaineAuPlafond)->Unit (benchmark::kMicrosecond);

void BM_TramePlusGrandTableauGarde (benchmark::State& etat)
{
    lireEtTraiter (etat, { charge (tableauGarde()) });
}
BENCHMARK (BM_TramePlusGrandTableauGarde)->Unit (benchmark::kMicrosecond);

// For comparison only: the framework's parser on the frame of distinct keys, the cost
// the link paid per frame before it read messages itself (quadratic in the keys).
void BM_ParseurDuCadricielClesDistinctesAuPlafond (benchmark::State& etat)
{
    const auto texte = juce::String::fromUTF8 (clesDistinctes().c_str());
    for (auto _ : etat)
        benchmark::DoNotOptimize (juce::JSON::parse (texte));
}
BENCHMARK (BM_ParseurDuCadricielClesDistinctesAuPlafond)->Unit (benchmark::kMillisecond);
} // namespace
