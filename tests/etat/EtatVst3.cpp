// The VST3 wrapper's trailer after the plug-in's state (eight zero bytes, its private
// tree, the tree's size, "JUCEPrivateData"): blocks that lie about the size or carry a
// tree the wrapper never writes leave the settings as they were, and the host keeps
// running; the wrapper's own blocks restore.
#include "Enfant.h"
#include "HotePlugin.h"
#include "processor/EtatVst3.h"
#include "OutilsEtat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace etatEssai;

juce::MemoryBlock arbreDuCadre (bool contourne)
{
    juce::ValueTree arbre ("JUCEPrivateData");
    arbre.setProperty ("Bypass", contourne, nullptr);
    juce::MemoryOutputStream sortie;
    arbre.writeToStream (sortie);
    return sortie.getMemoryBlock();
}

// `etat` followed by a trailer around `arbre`; the size as given, or the tree's.
juce::MemoryBlock avecQueue (const juce::MemoryBlock& etat, const juce::MemoryBlock& arbre,
                             std::optional<std::uint64_t> tailleDite = std::nullopt)
{
    juce::MemoryOutputStream sortie;
    sortie.write (etat.getData(), etat.getSize());
    sortie.writeInt64 (0);
    sortie.write (arbre.getData(), arbre.getSize());
    sortie.writeInt64 (static_cast<juce::int64> (tailleDite.value_or (arbre.getSize())));
    sortie << "JUCEPrivateData";
    return sortie.getMemoryBlock();
}

// Private trees the wrapper never writes, each able to stop its reader.
juce::MemoryBlock arbreAvecEnfants (int nombre)
{
    juce::MemoryOutputStream sortie;
    sortie.writeString ("JUCEPrivateData");
    sortie.writeCompressedInt (0);
    sortie.writeCompressedInt (nombre);
    return sortie.getMemoryBlock();
}

juce::MemoryBlock arbreAvecBypass (juce::uint8 marqueur, int nombre)
{
    juce::MemoryOutputStream sortie;
    sortie.writeString ("JUCEPrivateData");
    sortie.writeCompressedInt (1);
    sortie.writeString ("Bypass");
    sortie.writeCompressedInt (marqueur == 8 ? nombre : 5);
    sortie.writeByte (static_cast<char> (marqueur));
    if (marqueur != 8)
        sortie.writeCompressedInt (nombre);
    sortie.writeCompressedInt (0);
    return sortie.getMemoryBlock();
}

juce::MemoryBlock arbreImbrique (int profondeur)
{
    juce::MemoryOutputStream sortie;
    for (int i = 0; i < profondeur; ++i)
    {
        sortie.writeString ("a");
        sortie.writeCompressedInt (0);
        sortie.writeCompressedInt (1);
    }
    return sortie.getMemoryBlock();
}

struct Ligne
{
    const char* nom;
    juce::MemoryBlock bloc;
    bool restaure;
};

std::vector<Ligne> lignesHebergees()
{
    const auto etat = blocDe (autres);
    const auto arbre = arbreDuCadre (false);
    const auto taille = avecQueue (etat, arbre).getSize();
    constexpr auto plusGrandInt = std::numeric_limits<int>::max();
    juce::MemoryBlock queueSeule;
    {
        juce::MemoryOutputStream sortie (queueSeule, false);
        sortie.writeInt64 (0);
        sortie << "JUCEPrivateData";
    }
    return {
        { "the wrapper's own block", avecQueue (etat, arbre), true },
        { "the wrapper's own block, bypassed", avecQueue (etat, arbreDuCadre (true)), true },
        { "no trailer", etat, true },
        { "an empty tree", avecQueue (etat, {}), true },
        { "size of the whole block", avecQueue (etat, arbre, taille), false },
        { "size one byte past the zero bytes", avecQueue (etat, arbre, taille - 31 + 1), false },
        { "size up to the block's start", avecQueue (etat, arbre, taille - 31), false },
        { "size 2^63", avecQueue (etat, arbre, std::uint64_t { 1 } << 63), false },
        { "size 2^64 - 1", avecQueue (etat, arbre, std::numeric_limits<std::uint64_t>::max()), false },
        { "size 2^32 - 1", avecQueue (etat, arbre, 0xffffffffu), false },
        { "size one byte short", avecQueue (etat, arbre, arbre.getSize() - 1), false },
        { "the trailer alone, size zero", queueSeule, false },
        { "a tree announcing 2^31 - 1 children", avecQueue (etat, arbreAvecEnfants (plusGrandInt)), false },
        { "a bypass array of 2^31 - 1 values", avecQueue (etat, arbreAvecBypass (7, plusGrandInt)), false },
        { "a bypass binary of 2 GB", avecQueue (etat, arbreAvecBypass (8, plusGrandInt)), false },
        { "a tree nested 200 000 deep", avecQueue (etat, arbreImbrique (200000)), false },
    };
}

// The host's own block: the component's state in base64 inside the host's XML.
juce::MemoryBlock etatHote (const juce::MemoryBlock& composant)
{
    juce::XmlElement etat ("VST3PluginState");
    etat.createNewChildElement ("IComponent")->addTextElement (composant.toBase64Encoding());
    juce::MemoryBlock bloc;
    juce::AudioProcessor::copyXmlToBinary (etat, bloc);
    return bloc;
}

void charger (juce::AudioPluginInstance& instance, const juce::MemoryBlock& composant)
{
    const auto bloc = etatHote (composant);
    instance.setStateInformation (bloc.getData(), static_cast<int> (bloc.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

void verifier (juce::AudioPluginInstance& instance, const Valeurs& attendu, const std::string& contexte)
{
    SibilorProcessor modele;
    for (size_t i = 0; i < attendu.size(); ++i)
    {
        const auto* id = parametres::identifiants[i];
        auto* p = hote::parametre (instance, id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_NEAR (p->getValue(), modele.arbre().getParameter (id)->convertTo0to1 (attendu[i]), 1e-5f) << contexte << ", " << id;
    }
}

void essayerLigne (const Ligne& ligne)
{
    auto instance = hote::chargerVst3();
    ASSERT_NE (instance, nullptr);
    charger (*instance, avecQueue (blocDe (depart), arbreDuCadre (false)));
    verifier (*instance, depart, "a good block first");
    charger (*instance, ligne.bloc);
    verifier (*instance, ligne.restaure ? autres : depart, ligne.nom);
}
} // namespace

TEST (EtatVst3, OnlyTrailersTheWrapperReadsSafelyAreHandedOn)
{
    for (const auto& ligne : lignesHebergees())
    {
        // A block over the limit is refused before its trailer is read.
        const auto attendu = ligne.restaure && ligne.bloc.getSize() <= etatVst3::tailleMaximale;
        EXPECT_EQ (etatVst3::lisible (ligne.bloc.getData(), ligne.bloc.getSize()), attendu) << ligne.nom;
    }
    juce::MemoryBlock grand (etatVst3::tailleMaximale + 1, true);
    EXPECT_FALSE (etatVst3::lisible (grand.getData(), grand.getSize())) << "one byte over the size limit";
    grand.setSize (etatVst3::tailleMaximale);
    EXPECT_TRUE (etatVst3::lisible (grand.getData(), grand.getSize())) << "at the size limit, no trailer";
}

// Each row runs in a copy of this program: the wrapper alone read before the block's
// start for the sizes that lie, and allocated or looped for as long as the trees asked.
TEST (EtatVst3, HostedBundleIgnoresLyingTrailersAndKeepsRunning)
{
    enfant::chaqueLigneDansUnEnfant (lignesHebergees(), [] (const auto& ligne) { essayerLigne (ligne); });
}
