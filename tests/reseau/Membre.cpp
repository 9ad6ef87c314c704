/*
 * Exercises the member side of the link, with real SibilorProcessor objects and a test leader
 * exchanging messages. The tests follow the life of a member: it finds the leader and introduces
 * itself with a "bonjour", reports parameter and track name changes, obeys "regler" orders and
 * comes back after the leader restarts. The leader logs messages in recus and their arrival times
 * in instants; because the exchange is asynchronous, the tests wait on that log or on the link
 * state before reading results. Most tests build the leader before the processor, while the track
 * name test does the reverse.
 */
#include "OutilsReseau.h"

#include "processor/SibilorProcessor.h"
#include "reseau/Message.h"
#include "parametres/ReglerValeur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace velmora::reseau;

namespace
{
// Gives the value in the parameter's own units, such as dB or Hz, where getValue gives a 0 to 1
// position. The id must be a known one, because the pointer is dereferenced at once.
float brut (SibilorProcessor& p, const juce::String& id)
{
    return lireValeur (*p.arbre().getParameter (id));
}

// Snapshot in the order of parametres::identifiants. The "regler" test also uses a position in
// this vector as the host's parameter index, so both orders must agree.
std::vector<float> valeurs (SibilorProcessor& p)
{
    std::vector<float> v;
    for (const auto* id : parametres::identifiants)
        v.push_back (brut (p, id));
    return v;
}

// Counts host gestures per parameter index.
struct Gestes : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { ++debuts[i]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ++fins[i]; }
    // Begins and ends are counted apart, so a gesture left open shows up. Reading an index with no
    // entry through operator[] gives 0, which the "regler" test relies on for untouched
    // parameters.
    std::map<int, int> debuts, fins;
};

// A version-4 identifier as 32 lowercase hex digits, no separators.
bool estIdentite (const juce::String& id)
{
    // Without separators, index 12 holds the version digit and index 16 the variant digit, whose
    // top bits 10 leave 8, 9, a or b.
    return id.length() == 32 && id.containsOnly ("0123456789abcdef") && id[12] == '4'
           && juce::String ("89ab").containsChar (id[16]);
}
} // namespace

TEST (Membre, TrouveLeChefAuQuatriemePortEtAnnonceToutDansLeBonjour)
{
    essai::ChefEssai chef;
    SibilorProcessor p;
    const auto i = chef.attendreType ("bonjour", 0, 3000);
    ASSERT_GE (i, 0) << "no bonjour on port " << essai::portChef();
    // Waited for rather than read at once: a bonjour in the leader's log does not prove that
    // estRelie has already turned true on the member's side.
    EXPECT_TRUE (essai::attendre ([&] { return p.lien().estRelie(); }, 500));
    EXPECT_EQ (chef.nombre ("bonjour"), 1);

    const auto& b = chef.message (i);
    // The comparison depends on order, so it pins both the set of properties and their sequence. A
    // property added to the message has to be added here too.
    EXPECT_EQ (essai::cles (b), juce::StringArray ({ "type", "id", "plugin", "role", "version", "piste", "logiciel", "parametres" }));
    EXPECT_TRUE (estIdentite (b["id"].toString())) << b["id"].toString();
    EXPECT_EQ (b["id"].toString(), p.lien().id);
    EXPECT_EQ (b["plugin"].toString(), "Sibilor");
    EXPECT_EQ (b["role"].toString(), "plugin");
    EXPECT_EQ (b["version"].toString(), SIBILOR_VERSION);
    EXPECT_EQ (b["piste"].toString(), "");
    EXPECT_EQ (b["logiciel"].toString(), juce::String (juce::PluginHostType().getHostDescription()));

    // Settings of a freshly built processor, in the order the message must list them.
    const struct
    {
        const char* id;
        const char* nom;
        double brut;
        const char* texte;
    } attendus[] = {
        { "seuil", "Threshold", -20.0, "-20.0 dB" }, { "frequence", "Frequency", 6000.0, "6000 Hz" },
        { "plage", "Range", 8.0, "8.0 dB" },         { "mode", "Mode", 0.0, "Split" },
        { "ecoute", "Listen", 0.0, "Off" },          { "sortie", "Output", 0.0, "0.0 dB" },
        { "mix", "Mix", 100.0, "100 %" },
    };
    const auto* liste = b["parametres"].getArray();
    // The pointer and the size are asserted, not just expected, because the loop below indexes the
    // list without further checks.
    ASSERT_NE (liste, nullptr);
    ASSERT_EQ (liste->size(), 7);
    for (size_t k = 0; k < std::size (attendus); ++k)
    {
        const auto& a = attendus[k];
        const auto& o = (*liste)[static_cast<int> (k)];
        auto* param = p.arbre().getParameter (a.id);
        EXPECT_EQ (essai::cles (o), juce::StringArray ({ "id", "nom", "valeur", "brut", "texte", "pas" })) << a.id;
        EXPECT_EQ (o["id"].toString(), a.id);
        EXPECT_EQ (o["nom"].toString(), a.nom);
        // "valeur" is the normalised position and "brut" the same setting in real units, so a swap
        // of the two would fail for frequence, whose raw value is 6000.
        EXPECT_NEAR (static_cast<double> (o["valeur"]), param->getValue(), 1e-6) << a.id;
        EXPECT_NEAR (static_cast<double> (o["brut"]), a.brut, 1e-4) << a.id;
        EXPECT_EQ (o["texte"].toString(), a.texte) << a.id;
        EXPECT_EQ (static_cast<int> (o["pas"]), param->getNumSteps()) << a.id;
    }

    // The leader's record holds what the bonjour said.
    const auto fiches = chef.chef.fiches();
    ASSERT_EQ (fiches.size(), 1u);
    EXPECT_EQ (fiches[0].id, p.lien().id);
    EXPECT_EQ (fiches[0].plugin, "Sibilor");
    EXPECT_EQ (fiches[0].parametres.size(), 7);
}

TEST (Membre, ParametresUneSeuleFoisEtSeulementApresUnChangement)
{
    essai::ChefEssai chef;
    SibilorProcessor p;
    const auto i = chef.attendreType ("bonjour", 0, 3000);
    ASSERT_GE (i, 0);

    // One second spans about four polls, enough for an unwanted resend of the unchanged list to
    // appear.
    essai::pomper (1000);
    EXPECT_EQ (chef.nombre ("parametres"), 0) << "the bonjour already carried the list";

    auto* seuil = p.arbre().getParameter ("seuil");
    // Log position before the change, so that the search below cannot match an earlier message.
    const auto avant = chef.recus.size();
    const auto t0 = juce::Time::getMillisecondCounter();
    seuil->setValueNotifyingHost (0.3f);
    const auto j = chef.attendreType ("parametres", avant, 1500);
    ASSERT_GE (j, 0);
    // Both times are unsigned 32-bit millisecond counts, so the difference stays right even if the
    // counter wraps between them.
    EXPECT_LE (chef.instants[static_cast<size_t> (j)] - t0, 600u) << "one poll is 250 ms";

    const auto& recu = chef.message (j);
    EXPECT_EQ (essai::cles (recu), juce::StringArray ({ "type", "parametres" }));
    EXPECT_NEAR (static_cast<double> (recu["parametres"][0]["valeur"]), 0.3, 1e-6);
    // The threshold runs linearly from -50 to 0 dB, so 0.3 gives -50 + 0.3 * 50 = -35.
    EXPECT_EQ (recu["parametres"][0]["texte"].toString(), "-35.0 dB");

    // Three more polls go by and the count must stay at 1: a change is reported once, not at each
    // poll.
    essai::pomper (800);
    EXPECT_EQ (chef.nombre ("parametres"), 1);
}

TEST (Membre, LaPistePartAvecLeBonjourPuisSeulementQuandElleChange)
{
    // The processor exists before the leader here, so the name is set while there is no link and
    // has to be kept until the bonjour.
    SibilorProcessor p;
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = "Voix lead";
    p.updateTrackProperties (proprietes);
    essai::pomper (300);
    EXPECT_FALSE (p.lien().estRelie());

    // The leader appears after the name was reported: the member finds it on its next cycle.
    essai::ChefEssai chef;
    const auto i = chef.attendreType ("bonjour", 0, 4000);
    ASSERT_GE (i, 0);
    EXPECT_EQ (chef.message (i)["piste"].toString(), "Voix lead");

    p.updateTrackProperties (proprietes);
    p.updateTrackProperties ({});
    essai::pomper (400);
    EXPECT_EQ (chef.nombre ("piste"), 0) << "same name, or no name: nothing to say";

    proprietes.name = juce::String::fromUTF8 ("Chœurs « aigus »");
    p.updateTrackProperties (proprietes);
    const auto j = chef.attendreType ("piste", 0, 1000);
    ASSERT_GE (j, 0);
    EXPECT_EQ (essai::cles (chef.message (j)), juce::StringArray ({ "type", "piste" }));
    EXPECT_EQ (chef.message (j)["piste"].toString(), proprietes.name);
    // The leader must also carry the new name over into its own record of the member.
    EXPECT_EQ (chef.chef.fiches().at (0).piste, proprietes.name);
}

TEST (Membre, ReglerAgitEnGesteBorneEtAligneSurLePas)
{
    essai::ChefEssai chef;
    SibilorProcessor p;
    Gestes gestes;
    p.addListener (&gestes);
    const auto i = chef.attendreType ("bonjour", 0, 3000);
    ASSERT_GE (i, 0);
    const auto numero = chef.numero (i);

    // Marker for rows that target no parameter. It is not compared, since those rows are checked
    // against the earlier values; if it were, the NaN would fail the check.
    constexpr auto inchange = std::numeric_limits<float>::quiet_NaN();
    // Rows run in order on one processor, so settings carry over. "brut" wins over "valeur" (10000
    // beats 0.2), and an unusable "brut" is not replaced by "valeur" (null with 0.5 changes
    // nothing). Out-of-range numbers stop at the nearest end, 20000 giving 12000, and -30.04 lands
    // on the step at -30. 1e300 overflows a float but is still a valid double, so it ends at 12,
    // while 1e999 fits no double and is ignored.
    const struct
    {
        const char* json;
        const char* parametre;
        float attendu;
    } cas[] = {
        { R"({"type":"regler","parametre":"frequence","brut":6500})", "frequence", 6500.0f },
        { R"({"type":"regler","parametre":"frequence","brut":10000,"valeur":0.2})", "frequence", 10000.0f },
        { R"({"type":"regler","parametre":"frequence","brut":20000})", "frequence", 12000.0f },
        { R"({"type":"regler","parametre":"seuil","valeur":1.7})", "seuil", 0.0f },
        { R"({"type":"regler","parametre":"seuil","valeur":-3})", "seuil", -50.0f },
        { R"({"type":"regler","parametre":"seuil","brut":-30.04})", "seuil", -30.0f },
        { R"({"type":"regler","parametre":"mode","brut":0.7})", "mode", 1.0f },
        { R"({"type":"regler","parametre":"sortie","brut":1e300})", "sortie", 12.0f },
        { R"({"type":"regler","parametre":"sortie","brut":-1e300})", "sortie", -12.0f },
        { R"({"type":"regler","parametre":"sortie","valeur":1e300})", "sortie", 12.0f },
        // Without a usable value, nothing changes.
        { R"({"type":"regler","parametre":"plage"})", nullptr, inchange },
        { R"({"type":"regler","parametre":"seuil","valeur":null})", nullptr, inchange },
        { R"({"type":"regler","parametre":"seuil","brut":"pas un nombre"})", nullptr, inchange },
        { R"({"type":"regler","parametre":"seuil","brut":"-10"})", nullptr, inchange },
        { R"({"type":"regler","parametre":"seuil","brut":true})", nullptr, inchange },
        { R"({"type":"regler","parametre":"sortie","brut":{"x":1}})", nullptr, inchange },
        { R"({"type":"regler","parametre":"frequence","valeur":[0.5]})", nullptr, inchange },
        { R"({"type":"regler","parametre":"seuil","brut":null,"valeur":0.5})", nullptr, inchange },
        { R"({"type":"regler","parametre":"sortie","brut":1e999})", nullptr, inchange },
        { R"({"type":"regler","parametre":"inconnu","brut":3})", nullptr, inchange },
        { R"({"type":"regler","brut":3})", nullptr, inchange },
        { R"({"type":"bienvenue"})", nullptr, inchange },
        { R"({"type":"mesures","entree":-3})", nullptr, inchange },
        { R"({"parametre":"seuil","brut":-10})", nullptr, inchange },
    };

    // Position of "mix" in the snapshots and in the gesture maps; it has to follow if the
    // parameter order changes.
    const auto indexMix = 6;
    int temoin = 0;
    for (const auto& c : cas)
    {
        const auto avant = valeurs (p);
        gestes.debuts.clear();
        gestes.fins.clear();
        // The row goes out as raw bytes, without the encoder, so that odd or unusable payloads
        // reach the member as written. strlen leaves out the terminating zero.
        ASSERT_TRUE (chef.chef.envoyerCharge (numero, juce::MemoryBlock (c.json, strlen (c.json))));

        // Messages are handled in order: once the witness on "mix" is applied, the row was too.
        temoin = (temoin + 1) % 50;
        // Successive witness values differ by at least 1, also when 49 wraps to 0, and the
        // tolerance is 0.5, so the previous value of "mix" cannot end the wait early. The last
        // argument selects raw units.
        chef.chef.regler (numero, "mix", temoin, true);
        ASSERT_TRUE (essai::attendre ([&] { return std::abs (brut (p, "mix") - static_cast<float> (temoin)) < 0.5f; }, 1000)) << c.json;
        // Takes the witness's own gesture back out. One begin and one end leave 0 for "mix", which
        // the loop below then checks like any other untouched parameter.
        --gestes.debuts[indexMix];
        --gestes.fins[indexMix];

        auto apres = valeurs (p);
        // The witness moved "mix" as well, so its earlier value is put back before comparing.
        apres[indexMix] = avant[indexMix];
        for (size_t k = 0; k < apres.size(); ++k)
        {
            const auto id = juce::String (parametres::identifiants[k]);
            EXPECT_TRUE (std::isfinite (apres[k])) << c.json;
            const auto vise = c.parametre != nullptr && id == c.parametre;
            EXPECT_NEAR (apres[k], vise ? c.attendu : avant[k], vise && id == "frequence" ? 0.5f : 1e-3f) << c.json << " → " << id;
            // A targeted parameter gets exactly one complete gesture, even when the value was
            // clamped; an ignored message opens none.
            const auto attenduGestes = vise ? 1 : 0;
            EXPECT_EQ (gestes.debuts[static_cast<int> (k)], attenduGestes) << c.json << " → " << id;
            EXPECT_EQ (gestes.fins[static_cast<int> (k)], attenduGestes) << c.json << " → " << id;
        }
    }
    // gestes is destroyed before p at the end of the scope, so p must not keep a pointer to it.
    p.removeListener (&gestes);
}

TEST (Membre, RevientApresLArretDuChefAvecLaMemeIdentiteDistincteParInstance)
{
    essai::ChefEssai chef;
    SibilorProcessor a, b;
    ASSERT_TRUE (essai::attendre ([&] { return chef.nombre ("bonjour") == 2; }, 3500));

    std::set<juce::String> premiers;
    // Collected in a set because the two members may arrive in either order.
    for (const auto& [numero, m] : chef.recus)
        if (message::type (m) == "bonjour")
            premiers.insert (m["id"].toString());
    EXPECT_EQ (premiers, (std::set<juce::String> { a.lien().id, b.lien().id }));
    EXPECT_NE (a.lien().id, b.lien().id);

    chef.chef.arreter();
    EXPECT_TRUE (essai::attendre ([&] { return ! a.lien().estRelie() && ! b.lien().estRelie(); }, 2000));
    EXPECT_TRUE (chef.chef.fiches().empty());

    // The log keeps its entries across the restart. Counting from here stops the first two
    // bonjours from satisfying the wait below.
    const auto depuis = chef.recus.size();
    ASSERT_TRUE (chef.demarrer());
    ASSERT_TRUE (essai::attendre ([&] { return chef.nombre ("bonjour", depuis) == 2; }, 5000));
    EXPECT_TRUE (a.lien().estRelie() && b.lien().estRelie());

    std::set<juce::String> seconds;
    for (auto k = depuis; k < chef.recus.size(); ++k)
        if (message::type (chef.recus[k].second) == "bonjour")
            seconds.insert (chef.recus[k].second["id"].toString());
    // The identifier belongs to the processor instance, not to the connection, so a new link must
    // show the same two.
    EXPECT_EQ (seconds, premiers);
    EXPECT_EQ (chef.chef.fiches().size(), 2u);
}
