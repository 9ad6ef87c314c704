/*
 * Checks the leader's side of the link, first in this process and then as the command-line tool.
 * The first test plays members by hand: bare sockets send framed JSON, and the leader's records
 * are read back while essai::attendre lets messages arrive. The second starts the tool as leader
 * and lets a real processor join it, so settings travel one way and measurements the other. The
 * last gives the tool bad arguments and reads its exit code and error text.
 */
#include "OutilsReseau.h"

#include "processor/SibilorProcessor.h"
#include "reseau/Message.h"
#include "parametres/ReglerValeur.h"

#include <gtest/gtest.h>

using namespace velmora::reseau;

TEST (Chef, AccueilleTientUneFicheParMembreEtOublieCeuxQuiPartent)
{
    essai::ChefEssai chef;
    int changements = 0;
    chef.chef.changement = [&] { ++changements; };

    juce::StreamingSocket premier, second;
    ASSERT_TRUE (premier.connect ("127.0.0.1", essai::portChef(), 1000));
    // The welcome comes on connection, before the member has said anything. Comparing the whole
    // frame fixes the header bytes as well as the JSON text.
    const auto bienvenue = essai::lireTrame (premier, 1000);
    const auto attendu = essai::trameTexte (R"({"type": "bienvenue"})");
    EXPECT_EQ (bienvenue, attendu) << "magic, length and the only property";

    const auto envoyer = [] (juce::StreamingSocket& s, const char* json)
    {
        const auto t = essai::trameTexte (juce::String::fromUTF8 (json));
        return s.write (t.getData(), static_cast<int> (t.getSize())) == static_cast<int> (t.getSize());
    };
    ASSERT_TRUE (envoyer (premier, R"({"type":"bonjour","id":"0123456789abcdef0123456789abcdef","plugin":"Sibilor","role":"plugin","version":"1.0.0","piste":"Voix","logiciel":"Essai","parametres":[{"id":"seuil"}]})"));
    ASSERT_TRUE (essai::attendre ([&] { return chef.chef.fiches().size() == 1; }, 1000));
    auto f = chef.chef.fiches()[0];
    EXPECT_EQ (f.numero, 1);
    EXPECT_EQ (f.id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (f.piste, "Voix");
    EXPECT_EQ (f.logiciel, "Essai");
    EXPECT_EQ (f.parametres[0]["id"].toString(), "seuil");

    ASSERT_TRUE (envoyer (premier, R"({"type":"piste","piste":"Chœurs"})"));
    ASSERT_TRUE (envoyer (premier, R"({"type":"parametres","parametres":[]})"));
    ASSERT_TRUE (envoyer (premier, R"({"type":"mesures","entree":-20})"));
    // Waiting for the last of the three messages is enough, since one connection delivers them in
    // order. fiche (1) may be null, hence the test before reading it.
    ASSERT_TRUE (essai::attendre ([&] { return chef.chef.fiche (1) != nullptr && chef.chef.fiche (1)->dernierMessage.hasProperty ("entree"); }, 1000));
    f = *chef.chef.fiche (1);
    EXPECT_EQ (f.piste, juce::String::fromUTF8 ("Chœurs"));
    EXPECT_EQ (f.parametres.size(), 0);
    EXPECT_EQ (static_cast<int> (f.dernierMessage["entree"]), -20);
    EXPECT_EQ (f.id, "0123456789abcdef0123456789abcdef") << "only a bonjour sets the identity";

    ASSERT_TRUE (second.connect ("127.0.0.1", essai::portChef(), 1000));
    // No bonjour from this one: a first message of another type is enough to get a record, with
    // the next number.
    ASSERT_TRUE (envoyer (second, R"({"type":"mesures"})"));
    ASSERT_TRUE (essai::attendre ([&] { return chef.chef.fiches().size() == 2; }, 1000));
    EXPECT_EQ (chef.chef.fiches()[1].numero, 2);

    const auto avant = changements;
    premier.close();
    ASSERT_TRUE (essai::attendre ([&] { return chef.chef.fiches().size() == 1; }, 1000));
    // The member that stays keeps number 2 although it is now first in the list; position and
    // number are separate things.
    EXPECT_EQ (chef.chef.fiches()[0].numero, 2);
    EXPECT_GT (changements, avant);
    EXPECT_FALSE (chef.chef.envoyer (1, message::objet ({ { "type", "regler" } }))) << "member 1 is gone";
}

// The command-line tool is built for Linux only.
#ifdef SIBILOR_OUTIL
TEST (OutilChef, VoitLeMembreSesMesuresEtLuiEnvoieUnReglage)
{
    SibilorProcessor p;
    essai::preparer (p);

    juce::ChildProcess outil;
    // The threshold is given in its own unit, with the typographic minus sign (U+2212); its
    // literal is cut before 30 because the hex escape would swallow those digits. `valeur=` gives
    // a position on the 0 to 1 scale instead, here with a decimal comma.
    ASSERT_TRUE (outil.start (juce::StringArray { SIBILOR_OUTIL, "chef", "--port", juce::String (essai::portChef()),
                                                  "--duree", "4", "--regler", juce::String::fromUTF8 ("seuil=\xe2\x88\x92" "30"),
                                                  "--regler", "mix=valeur=0,25" }));

    // Sound while the tool runs, so that measurements reach it.
    const auto debut = juce::Time::getMillisecondCounter();
    while (outil.isRunning() && juce::Time::getMillisecondCounter() - debut < 8000)
        essai::jouer (p, 0.1f, 100);
    // The loop also ends after 8 s, twice the tool's run time. Reading the output of a tool still
    // running would block, so the test stops here in that case.
    ASSERT_FALSE (outil.isRunning());
    const auto sortie = outil.readAllProcessOutput();
    EXPECT_EQ (outil.getExitCode(), 0u) << sortie;

    EXPECT_NEAR (lireValeur (*p.arbre().getParameter ("seuil")), -30.0f, 1e-3f) << sortie;
    EXPECT_NEAR (p.arbre().getParameter ("mix")->getValue(), 0.25f, 1e-3f) << sortie;
    EXPECT_TRUE (sortie.contains ("+ membre 1 : Sibilor " SIBILOR_VERSION)) << sortie;
    EXPECT_TRUE (sortie.contains (p.lien().id)) << sortie;
    // The sound is played at 0.1, and 20 × log10 (0.1) = -20 dB. Measurements are printed with the
    // typographic minus, the setting below with a plain hyphen.
    EXPECT_TRUE (sortie.contains (juce::String::fromUTF8 ("entrée \xe2\x88\x92" "20 dBFS"))) << sortie;
    EXPECT_TRUE (sortie.contains ("seuil -30.0 dB")) << sortie;
}

TEST (OutilChef, RefuseLesOptionsIllisibles)
{
    const struct
    {
        juce::StringArray arguments;
        const char* message;
    } cas[] = {
        { { "--port" }, "option inconnue ou incomplète" },
        { { "--port", "70000" }, "option inconnue ou incomplète" },
        { { "--duree", "-1" }, "option inconnue ou incomplète" },
        { { "--regler", "seuil=abc" }, "réglage illisible" },
        { { "--regler", "seuil=nan" }, "réglage illisible" },
        { { "--regler", "=3" }, "réglage illisible" },
        { { "--bavard" }, "option inconnue ou incomplète" },
    };
    for (const auto& c : cas)
    {
        juce::ChildProcess outil;
        auto ligne = juce::StringArray { SIBILOR_OUTIL, "chef" };
        ligne.addArray (c.arguments);
        // Only the error stream is captured, so the message must be written there to be found.
        ASSERT_TRUE (outil.start (ligne, juce::ChildProcess::wantStdErr));
        const auto sortie = outil.readAllProcessOutput();
        ASSERT_TRUE (outil.waitForProcessToFinish (5000));
        EXPECT_EQ (outil.getExitCode(), 2u) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (sortie.contains (juce::String::fromUTF8 (c.message))) << sortie;
    }
}
#endif
