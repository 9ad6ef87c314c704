#include "AnalyseFactice.h"
#include "Reglage.h"

#include "autoreglage/Analyse.h"
#include "processor/SibilorProcessor.h"
#include "parametres/ReglerValeur.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <map>

using namespace velmora::autoreglage;

namespace
{
// What the host learns from the parameters: gestures and value changes, in order.
struct Ecouteur : juce::AudioProcessorParameter::Listener
{
    // Tests clear it just before the step they check, so that earlier parameter moves do not
    // count.
    std::vector<juce::String> journal;

    // Logs the index without the value; the values are read back from the parameters separately.
    void parameterValueChanged (int indice, float) override { journal.push_back ("valeur " + juce::String (indice)); }
    void parameterGestureChanged (int indice, bool debut) override
    {
        journal.push_back ((debut ? "debut " : "fin ") + juce::String (indice));
    }
};

// The gestures the host should see for the parameters `ids`, in this order.
std::vector<juce::String> gestes (SibilorProcessor& processeur, const std::vector<juce::String>& ids)
{
    // Three entries per parameter, so a parameter at index 3 gives "debut 3", "valeur 3", "fin 3".
    // Comparing whole lists also rejects a second value change within a gesture. The ids must
    // exist, as the lookup is dereferenced unchecked.
    std::vector<juce::String> attendu;
    for (const auto& id : ids)
    {
        const auto indice = juce::String (processeur.arbre().getParameter (id)->getParameterIndex());
        attendu.insert (attendu.end(), { "debut " + indice, "valeur " + indice, "fin " + indice });
    }
    return attendu;
}

// A real processor prepared at 48 kHz stereo, its Auto driven as the button drives it.
struct AutoDuProcesseur : ::testing::Test
{
    SibilorProcessor processeur;
    // Refers to the Auto owned by the processor, so it has to be declared after it.
    Auto& reglage = processeur.autoReglage();
    AnalyseFactice analyse;
    Ecouteur ecouteur;
    juce::MidiBuffer midi;

    void SetUp() override
    {
        processeur.prepareToPlay (48000.0, 512);
        reglage.reglerLimiteEcoute (0.5);
        // Registered after the prepare, so the log holds nothing from it.
        for (auto* p : processeur.getParameters())
            p->addListener (&ecouteur);
    }

    void TearDown() override
    {
        // The listener is declared after the processor and so is destroyed before it; without this
        // the parameters would keep pointers to a dead object.
        for (auto* p : processeur.getParameters())
            p->removeListener (&ecouteur);
    }

    void clic()
    {
        // Set before each click because applying and undoing go through this pointer; when it is
        // null, applying changes nothing.
        reglage.parametresProcesseur = &processeur.arbre();
        reglage.clic();
    }

    float brut (const juce::String& id)
    {
        return lireValeur (*processeur.arbre().getParameter (id));
    }

    void comparer (const std::map<juce::String, float>& obtenu, const std::map<juce::String, float>& attendu)
    {
        // The tolerance grows with the value: about 0.05 at 5000, and 0.00001 at 0, where a purely
        // relative one would demand equality.
        for (const auto& [id, valeur] : attendu)
            EXPECT_NEAR (obtenu.at (id), valeur, std::abs (valeur) * 1e-5f + 1e-5f) << id;
    }

    std::map<juce::String, float> valeurs()
    {
        std::map<juce::String, float> v;
        for (const auto* id : parametres::identifiants)
            v[id] = brut (id);
        return v;
    }

    // Plays `total` samples of a loud tone through the processor, as the host would.
    void jouer (int total, bool contourne = false)
    {
        // The tone's phase starts again at 0 with each call, which the sample check in the undo
        // test relies on.
        for (int fait = 0; fait < total; fait += 512)
        {
            const auto n = std::min (512, total - fait);
            juce::AudioBuffer<float> b (2, n);
            // The two channels are one radian apart, so swapped or duplicated channels would show
            // up in the capture.
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    b.setSample (c, i, 0.3f * static_cast<float> (std::sin (0.05 * (fait + i) + c)));
            if (contourne)
                processeur.processBlockBypassed (b, midi);
            else
                processeur.processBlock (b, midi);
        }
    }

    bool attendreEtat (int etat, int delaiMs = 60000)
    {
        return essai::attendre ([&] { return reglage.etat.load() == etat; }, delaiMs);
    }
};

// Covers seven parameters, several of them different from what the undo test sets beforehand, so
// applying it makes a visible change.
const ListeValeurs proposition { { "mode", 0.0f }, { "plage", 8.0f }, { "ecoute", 0.0f }, { "mix", 100.0f },
                                 { "sortie", 0.0f }, { "frequence", 4620.0f }, { "seuil", -23.5f } };
// Same order as the proposal. The logged gestures and the saved earlier values are both compared
// in this order.
const std::vector<juce::String> ordre { "mode", "plage", "ecoute", "mix", "sortie", "frequence", "seuil" };
} // namespace

TEST_F (AutoDuProcesseur, AutoAppliesAsHostGesturesAndUndoesToTheValuesAtApplyTime)
{
    analyse.installer (reglage);
    analyse.reponse = { proposition, essai::utf8 ("Les « s » à partir de 4,6 kHz"), {} };
    // Keeps the analysis on the worker so the test can click and move parameters while the state
    // is Calcul.
    analyse.retenue = true;
    essai::regler (processeur, "mode", 1.0f);
    essai::regler (processeur, "plage", 12.0f);
    essai::regler (processeur, "mix", 50.0f);

    clic();
    ASSERT_EQ (reglage.etat.load(), Capture);
    EXPECT_EQ (reglage.positionEcriture.load(), 0);
    EXPECT_TRUE (reglage.lireMessage().isEmpty());

    // Plays the six seconds in the normal callback, then the capture is full.
    jouer (3 * 48000);
    // 144000 normal samples and 145000 bypassed ones are 1000 more than the capture holds, so the
    // position has to stop at 288000.
    jouer (3 * 48000 + 1000, true);
    EXPECT_EQ (reglage.positionEcriture.load(), 288000);
    ASSERT_TRUE (essai::attendre ([this] { return analyse.enCours.load(); }));
    EXPECT_EQ (reglage.etat.load(), Calcul);

    // Clicks during the analysis do nothing; the user still moves knobs.
    for (int i = 0; i < 3; ++i)
        clic();
    EXPECT_EQ (reglage.etat.load(), Calcul);
    // These moves come after the click but before the result is applied. Undo must bring back -31
    // and 5000, not the values from when Auto was started.
    essai::regler (processeur, "seuil", -31.0f);
    essai::regler (processeur, "frequence", 5000.0f);
    // Taken while the analysis is still held, so it can't already contain applied values.
    const auto auMomentDAppliquer = valeurs();
    ecouteur.journal.clear();

    analyse.retenue = false;
    ASSERT_TRUE (attendreEtat (Fait));
    EXPECT_EQ (reglage.lireMessage(), essai::utf8 ("Les « s » à partir de 4,6 kHz"));
    EXPECT_EQ (ecouteur.journal, gestes (processeur, ordre));
    for (const auto& [id, valeur] : proposition)
        EXPECT_NEAR (brut (id), valeur, 1e-3f) << id;
    // The values saved for undo are those from just before applying, user moves during the
    // analysis included.
    ASSERT_EQ (reglage.reglagesAvant.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (reglage.reglagesAvant[i].first, ordre[i]);
        EXPECT_NEAR (reglage.reglagesAvant[i].second, auMomentDAppliquer.at (ordre[i]), 1e-3f) << ordre[i];
    }

    // The capture is the dry input of the normal and the bypassed callbacks alike.
    ASSERT_EQ (analyse.recue.getNumSamples(), 288000);
    ASSERT_EQ (analyse.recue.getNumChannels(), 2);
    EXPECT_EQ (analyse.frequenceRecue, 48000.0);
    // Picks both sides of a block boundary, the first bypassed sample at 144000, and the last
    // sample of the capture.
    for (int i : { 0, 1, 511, 512, 100000, 144000, 200000, 287999 })
    {
        // The second call to jouer restarted the tone, so capture sample 200000 is sample 56000 of
        // that call.
        const auto fait = i < 144000 ? i : i - 144000;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (analyse.recue.getSample (c, i), 0.3f * static_cast<float> (std::sin (0.05 * fait + c))) << i;
    }

    ecouteur.journal.clear();
    // In Fait a click undoes instead of starting a new capture. The restore is itself made of host
    // gestures in the same order, and the saved values are emptied.
    clic();
    EXPECT_EQ (reglage.etat.load(), Repos);
    EXPECT_EQ (reglage.lireMessage(), essai::utf8 ("Réglages d'avant l'Auto remis."));
    EXPECT_EQ (ecouteur.journal, gestes (processeur, ordre));
    comparer (valeurs(), auMomentDAppliquer);
    EXPECT_TRUE (reglage.reglagesAvant.empty());
}

TEST_F (AutoDuProcesseur, StartStopAndFailuresShowTheirStatusTextsAndLeaveTheParameters)
{
    // Before any analysis is installed, the start is refused.
    processeur.autoReglage().analyse = nullptr;
    clic();
    EXPECT_EQ (reglage.etat.load(), Echec);
    EXPECT_EQ (reglage.lireMessage(), essai::utf8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));
    EXPECT_FALSE (reglage.isTimerRunning());

    analyse.installer (reglage);
    clic(); // from Echec, as from Repos
    EXPECT_EQ (reglage.etat.load(), Capture);
    EXPECT_TRUE (reglage.lireMessage().isEmpty());
    EXPECT_TRUE (reglage.isTimerRunning());
    jouer (2000);
    // A click while listening cancels the cycle: the state returns to Repos and the timer stops.
    clic();
    EXPECT_EQ (reglage.etat.load(), Repos);
    EXPECT_EQ (reglage.lireMessage(), essai::utf8 ("Auto arrêté."));
    EXPECT_FALSE (reglage.isTimerRunning());
    const auto position = reglage.positionEcriture.load();
    jouer (2000);
    EXPECT_EQ (reglage.positionEcriture.load(), position) << "no capture once stopped";

    // The failure text from the analysis is framed as "Auto : ... .", whereas a throw or a
    // vanished analysis gives the fixed calculation message. The last three rows carry a proposal
    // as well, to show that a failure wins over values.
    struct Cas
    {
        const char* nom;
        Resultat reponse;
        bool lancer;
        bool vider;
        const char* message;
    } cas[] = {
        { "no sibilant", { {}, {}, essai::utf8 ("je n'ai pas entendu de « s » : lance un passage chanté ou parlé") }, false, false,
          "Auto : je n'ai pas entendu de « s » : lance un passage chanté ou parlé." },
        { "the analysis throws", { proposition, "x", {} }, true, false, "Auto : le calcul a échoué." },
        { "the analysis is gone", { proposition, "x", {} }, false, true, "Auto : le calcul a échoué." },
        { "failure after values", { proposition, "x", essai::utf8 ("le calcul a échoué") }, false, false,
          "Auto : le calcul a échoué." },
    };
    const auto avant = valeurs();
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // Needed on every row, since one of them removes the analysis.
        analyse.installer (reglage);
        analyse.reponse = c.reponse;
        analyse.lancer = c.lancer;
        ecouteur.journal.clear();
        clic();
        ASSERT_EQ (reglage.etat.load(), Capture);
        // Removed only after the click, because a start without an analysis is refused and would
        // never reach the calculation.
        if (c.vider)
            reglage.analyse = nullptr;
        // Fills the six seconds exactly, so the row does not wait for the listening limit.
        jouer (288000);
        ASSERT_TRUE (attendreEtat (Echec));
        EXPECT_EQ (reglage.lireMessage(), essai::utf8 (c.message));
        EXPECT_FALSE (reglage.isTimerRunning());
        // Not even an empty gesture may reach the host when the analysis fails.
        EXPECT_TRUE (ecouteur.journal.empty());
        comparer (valeurs(), avant);
    }
}

TEST_F (AutoDuProcesseur, ApplyClampsSnapsAndSkipsUnknownParameters)
{
    // appliquer is called directly here, without the click that normally sets this pointer.
    reglage.parametresProcesseur = &processeur.arbre();
    struct Cas
    {
        // Out-of-range values go to the nearest end, as -80 to -50 and 150 to 100. Values between
        // steps go to the nearest step, as -23.46 to -23.5 and 4567.4 to 4567.
        juce::String id;
        float valeur, attendu;
    } cas[] = {
        { "seuil", -80.0f, -50.0f },    { "seuil", -23.46f, -23.5f },  { "frequence", 4567.4f, 4567.0f },
        { "mix", 150.0f, 100.0f },      { "mode", 0.7f, 1.0f },        { "ecoute", 1.0f, 1.0f },
        { "sortie", -12.5f, -12.0f },   { "plage", 8.0f, 8.0f },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.id + " " + juce::String (c.valeur));
        ecouteur.journal.clear();
        // The row's value sits between an unknown id and a NaN. The log must show gestures for the
        // row's parameter alone, and in the "seuil" rows the NaN must not disturb the value just
        // set.
        reglage.appliquer ({ { "inconnu", 1.0f }, { c.id, c.valeur }, { "seuil", std::nanf ("") } });
        EXPECT_NEAR (brut (c.id), c.attendu, 1e-3);
        EXPECT_EQ (ecouteur.journal, gestes (processeur, { c.id }));
    }

    reglage.parametresProcesseur = nullptr;
    ecouteur.journal.clear();
    reglage.appliquer (proposition);
    EXPECT_TRUE (ecouteur.journal.empty());
}

TEST_F (AutoDuProcesseur, SoundThatStopsIsAnalysedAtTheTwentyFiveSecondLimit)
{
    // Real time: three seconds of sound, then playback stops; the default limit holds.
    reglage.reglerLimiteEcoute (25.0);
    analyse.installer (reglage);
    clic();
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    jouer (3 * 48000);
    // The wait is expected to time out: any change of state within 24 s means that listening ended
    // too early.
    EXPECT_FALSE (essai::attendre ([this] { return reglage.etat.load() != Capture; }, 24000))
        << "still listening before 25 s";
    EXPECT_EQ (reglage.etat.load(), Capture);
    ASSERT_TRUE (attendreEtat (Fait, 30000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - debut, 25000.0);
    // Three seconds are above the two required, so the limit leads to an analysis of just the
    // sound received rather than to a failure.
    EXPECT_EQ (analyse.recue.getNumSamples(), 3 * 48000);
}

namespace
{
// Per 0.3 s segment, the loudest 5 ms of the band above `frequence` (energy).
std::vector<double> creteAigue (const juce::AudioBuffer<float>& audio, double fs, float frequence)
{
    using Filtre = juce::dsp::IIR::Filter<float>;
    // Two identical second-order high-pass filters in series, for a steeper cut below the
    // frequency than one gives. Their state runs on across segments.
    Filtre a, b;
    a.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (fs, frequence);
    b.coefficients = a.coefficients;
    // Uses the analysis's own segment length, so that these indices match the sibilant segments it
    // reports.
    const auto seg = longueurSegment (fs);
    const auto fenetre = static_cast<int> (0.005 * fs);
    // The extra entry takes a partial last segment. When the length is an exact multiple it stays
    // at 0.
    std::vector<double> cretes (static_cast<size_t> (audio.getNumSamples() / seg + 1), 0.0);
    double energie = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto x = b.processSample (a.processSample (audio.getSample (0, i)));
        energie += static_cast<double> (x) * x;
        // Windows follow one another without overlap, 240 samples each at 48 kHz. A window counts
        // for the segment holding its last sample, and an unfinished one at the end is dropped.
        if ((i + 1) % fenetre == 0)
        {
            auto& crete = cretes[static_cast<size_t> (i / seg)];
            crete = std::max (crete, energie);
            energie = 0.0;
        }
    }
    return cretes;
}
} // namespace

TEST_F (AutoDuProcesseur, AutoOnSpokenSibilantsProposesSettingsThatCalmThemByAboutFiveDecibels)
{
    const auto voix = essai::voixSifflante (2, 7.0);
    // The comparison below works on 288000 samples, so a shorter recording would not do.
    ASSERT_GT (voix.getNumSamples(), 300000);
    const auto latence = processeur.getLatencySamples();

    // The whole cycle with the real analysis, fed through the audio callback.
    clic();
    // Stops feeding as soon as listening ends, or when the recording runs out.
    for (int debut = 0; debut < voix.getNumSamples() && reglage.etat.load() == Capture; debut += 512)
    {
        const auto n = std::min (512, voix.getNumSamples() - debut);
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            b.copyFrom (c, 0, voix, c, debut, n);
        processeur.processBlock (b, midi);
    }
    ASSERT_TRUE (attendreEtat (Fait)) << reglage.lireMessage();
    EXPECT_TRUE (reglage.lireMessage().startsWith (essai::utf8 ("Les « s » à partir de "))) << reglage.lireMessage();
    std::cout << "[ voix     ] " << reglage.lireMessage() << std::endl;

    // The same six seconds, processed with the applied settings and bypassed.
    const auto n = 288000;
    auto traitee = voix;
    traitee.setSize (2, n, true);
    // A dry copy for locating the sibilants, since the two other buffers are overwritten in place.
    const auto capture = traitee;
    auto seche = traitee;
    // Both passes begin with the same prepare call, so the processed and the bypassed one start
    // alike.
    processeur.prepareToPlay (48000.0, 512);
    for (int debut = 0; debut < n; debut += 512)
    {
        // This buffer refers to the samples of the large one instead of copying them, so
        // processing a block writes the result straight back.
        juce::AudioBuffer<float> b (traitee.getArrayOfWritePointers(), 2, debut, std::min (512, n - debut));
        processeur.processBlock (b, midi);
    }
    processeur.prepareToPlay (48000.0, 512);
    for (int debut = 0; debut < n; debut += 512)
    {
        juce::AudioBuffer<float> b (seche.getArrayOfWritePointers(), 2, debut, std::min (512, n - debut));
        processeur.processBlockBypassed (b, midi);
    }
    EXPECT_EQ (latence, processeur.getLatencySamples());

    // How much the loudest moment of each sibilant segment's high band comes down;
    // the loudest tenth of the segments is left out, as the analysis does.
    const auto frequence = brut ("frequence");
    // Both signals are filtered at the frequency Auto has just applied, so the band measured is
    // the one it chose.
    const auto avant = creteAigue (seche, 48000.0, frequence);
    const auto apres = creteAigue (traitee, 48000.0, frequence);
    const auto reperage = reperageSifflantes (capture, 48000.0);
    std::vector<double> baisses;
    // Leaves out the extra last entry, filled with 0 below to keep one value per entry. The peaks
    // are energies, hence the factor 10: a ratio of 3.16 is a drop of 5 dB. The small constant
    // makes a silent segment give 0 dB instead of dividing by zero.
    for (size_t s = 0; s + 1 < avant.size(); ++s)
        baisses.push_back (10.0 * std::log10 ((avant[s] + 1e-12) / (apres[s] + 1e-12)));
    baisses.push_back (0.0);
    const auto baisse = centileReduction (baisses, reperage.segmentsSifflants, 0.9);
    std::cout << "[ voix     ] drop of the high band peaks (90th percentile of sibilant segments): " << baisse << " dB" << std::endl;
    // Accepts a drop between 3.5 and 6.5 dB, so settings that do too much fail as well as those
    // that do too little.
    EXPECT_NEAR (baisse, 5.0, 1.5);
}
