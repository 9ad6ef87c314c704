#include "OutilsReseau.h"

#include "HotePlugin.h"
#include "reseau/Message.h"

#include <gtest/gtest.h>

// The built VST3, loaded by a real host in this process: it reads the same
// VELMORA_PORT_ESSAI, so it finds the leader of this test.
TEST (Vst3, LePluginHebergeSAnnonceObeitMesureEtSArreteDansLesDelais)
{
    essai::ChefEssai chef;
    auto instance = hote::chargerVst3 (48000.0, 480);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (hote::preparer (*instance, 2, 48000.0, 480));

    // The host may have made and dropped a first instance while reading the bundle:
    // the one that stays is the one to talk to.
    const auto uneFiche = [&] { return chef.chef.fiches().size() == 1 && chef.chef.fiches()[0].id.isNotEmpty(); };
    ASSERT_TRUE (essai::attendre (uneFiche, 3500));
    essai::pomper (500);
    ASSERT_TRUE (uneFiche());
    const auto numero = chef.chef.fiches()[0].numero;
    int i = -1;
    for (size_t k = 0; k < chef.recus.size(); ++k)
        if (chef.recus[k].first == numero && velmora::reseau::message::type (chef.recus[k].second) == "bonjour")
            i = static_cast<int> (k);
    ASSERT_GE (i, 0);
    const auto& b = chef.message (i);
    EXPECT_EQ (b["plugin"].toString(), "Sibilor");
    EXPECT_EQ (b["version"].toString(), SIBILOR_VERSION);
    EXPECT_EQ (b["id"].toString().length(), 32);
    juce::StringArray ids;
    for (const auto& o : *b["parametres"].getArray())
        ids.add (o["id"].toString());
    EXPECT_EQ (ids, juce::StringArray ({ "seuil", "frequence", "plage", "mode", "ecoute", "sortie", "mix" }));

    // "regler" reaches the host's view of the parameters.
    auto* seuil = hote::parametre (*instance, "seuil");
    auto* mix = hote::parametre (*instance, "mix");
    ASSERT_NE (seuil, nullptr);
    ASSERT_NE (mix, nullptr);
    const auto depuis = chef.recus.size();
    ASSERT_TRUE (chef.chef.regler (numero, "seuil", -30.0, true));
    ASSERT_TRUE (chef.chef.regler (numero, "mix", 0.25, false));
    EXPECT_TRUE (essai::attendre ([&] { return std::abs (seuil->getValue() - 0.4f) < 1e-4f && std::abs (mix->getValue() - 0.25f) < 1e-4f; }, 1500))
        << seuil->getValue() << " " << mix->getValue();

    // ... and comes back to the leader with the next poll.
    EXPECT_TRUE (essai::attendre ([&]
    {
        for (auto k = depuis; k < chef.recus.size(); ++k)
            if (velmora::reseau::message::type (chef.recus[k].second) == "parametres"
                && chef.recus[k].second["parametres"][0]["texte"].toString() == "-30.0 dB"
                && chef.recus[k].second["parametres"][6]["texte"].toString() == "25 %")
                return true;
        return false;
    }, 1500));

    const auto avantSon = juce::Time::getMillisecondCounter();
    essai::jouer (*instance, 0.1f, 1000);
    bool vu = false;
    for (size_t k = 0; k < chef.recus.size(); ++k)
        if (chef.instants[k] > avantSon + 400 && velmora::reseau::message::type (chef.recus[k].second) == "mesures")
            vu = vu || std::abs (static_cast<double> (chef.recus[k].second["entree"]) + 20.0) < 1e-3;
    EXPECT_TRUE (vu) << "no \"mesures\" at −20 dBFS from the hosted plug-in";

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    instance.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 3500.0);
    EXPECT_TRUE (essai::attendre ([&] { return chef.chef.fiches().empty(); }, 1500));
}
