#include "AnalyseFactice.h"

#include <cmath>

using namespace velmora::autoreglage;

namespace
{
// Expected when the limit is reached with less than two seconds captured, and also when a new
// format has emptied the capture meanwhile.
const auto rienEntendu = essai::utf8 (
    "Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto.");

// One Auto on its own, with a stand-in analysis and a short listening limit.
struct AutoSeul : ::testing::Test
{
    Auto reglage;
    AnalyseFactice analyse;

    void SetUp() override
    {
        analyse.installer (reglage);
        // Cycles that do not fill the six-second capture end by this limit, so it sets how long
        // each such row takes.
        reglage.reglerLimiteEcoute (0.3);
    }

    // Prepares before starting, because a start without a prepare is refused. A failed ASSERT here
    // leaves this helper but not the calling test.
    void demarrer (double fs, int canaux)
    {
        reglage.preparerCapture (fs, canaux);
        reglage.demarrer();
        ASSERT_EQ (reglage.etat.load(), Capture);
    }

    void envoyer (int canaux, int total, float valeur = 0.25f, int taille = 512)
    {
        // The last block carries the remainder: 96000 samples in blocks of 512 are 187 full blocks
        // and one of 256. A total of 0 sends nothing.
        for (int fait = 0; fait < total; fait += taille)
            reglage.capturer (essai::bloc (canaux, std::min (taille, total - fait), valeur));
    }

    // Returns on success and failure alike, so callers still have to check which of the two states
    // was reached.
    bool attendreFin()
    {
        return essai::attendre ([this] { return reglage.etat.load() == Fait || reglage.etat.load() == Echec; });
    }
};
} // namespace

TEST_F (AutoSeul, StartBeforeAnyPrepareIsRefusedAndNothingIsCaptured)
{
    reglage.demarrer();
    EXPECT_EQ (reglage.etat.load(), Echec);
    EXPECT_EQ (reglage.lireMessage(), essai::utf8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));
    EXPECT_FALSE (reglage.isTimerRunning());
    // The block is loud, so the position staying at 0 comes from the refused start and not from
    // the audible threshold.
    reglage.capturer (essai::bloc (2, 512, 0.5f));
    EXPECT_EQ (reglage.positionEcriture.load(), 0);
}

TEST_F (AutoSeul, BlockAtExactlyTheAudiblePeakIsCapturedAndJustBelowIsNot)
{
    demarrer (48000.0, 2);
    // The threshold is inclusive: nextafter gives the largest float below 0.001f, and that one is
    // already rejected. A mono block counts although the capture is stereo.
    struct Cas
    {
        const char* nom;
        juce::AudioBuffer<float> bloc;
        int avance;
    } cas[] = {
        { "peak 0.001", essai::bloc (2, 100, 0.001f), 100 },
        { "peak just below 0.001", essai::bloc (2, 100, std::nextafter (0.001f, 0.0f)), 0 },
        { "digital silence", essai::bloc (2, 100, 0.0f), 0 },
        { "loud", essai::bloc (2, 64, 0.9f), 64 },
        { "mono block at 0.001", essai::bloc (1, 10, 0.001f), 10 },
        { "empty block", juce::AudioBuffer<float> (2, 0), 0 },
        { "block without channels", juce::AudioBuffer<float> (0, 100), 0 },
    };
    for (auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // The rows share one running capture, so each is judged by how far it moves the position,
        // not by the position itself.
        const auto avant = reglage.positionEcriture.load();
        reglage.capturer (c.bloc);
        EXPECT_EQ (reglage.positionEcriture.load() - avant, c.avance);
    }

    // The peak is over all channels: a silent left with an audible right is sound.
    auto droiteSeule = essai::bloc (2, 50, 0.001f);
    droiteSeule.clear (0, 0, 50);
    const auto avant = reglage.positionEcriture.load();
    reglage.capturer (droiteSeule);
    EXPECT_EQ (reglage.positionEcriture.load() - avant, 50);
}

TEST_F (AutoSeul, CaptureHoldsSixSecondsAtTheRateItWasPreparedFor)
{
    EXPECT_EQ (reglage.longueurCapture(), 0) << "empty until the first prepare";
    // Six times the rate. At 44100.3 Hz that is 264601.8 samples and the expected length is
    // 264602, so the fraction is not simply cut off.
    struct Cas
    {
        double fs;
        int longueur;
    } cas[] = { { 48000.0, 288000 }, { 44100.0, 264600 }, { 96000.0, 576000 }, { 22050.0, 132300 }, { 44100.3, 264602 } };
    for (const auto& c : cas)
    {
        reglage.preparerCapture (c.fs, 2);
        EXPECT_EQ (reglage.longueurCapture(), c.longueur) << c.fs;
    }
}

TEST_F (AutoSeul, TwoSecondsOfSoundAreEnoughAtTheTimeLimitAndOneSampleLessFails)
{
    // Two seconds at 48 kHz are 96000 samples. None of the rows fills the 288000-sample capture,
    // so the listening limit ends them all.
    struct Cas
    {
        int echantillons;
        int etatFinal;
    } cas[] = { { 96000, Fait }, { 95999, Echec }, { 144000, Fait }, { 0, Echec } };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.echantillons);
        analyse.appels = 0;
        demarrer (48000.0, 2);
        envoyer (2, c.echantillons);
        EXPECT_EQ (reglage.positionEcriture.load(), c.echantillons);
        ASSERT_TRUE (attendreFin());
        EXPECT_EQ (reglage.etat.load(), c.etatFinal);
        if (c.etatFinal == Fait)
        {
            EXPECT_EQ (analyse.appels.load(), 1);
            // The analysis gets the part that was filled, not the whole six-second buffer.
            EXPECT_EQ (analyse.recue.getNumSamples(), c.echantillons);
            EXPECT_EQ (analyse.recue.getNumChannels(), 2);
            EXPECT_EQ (analyse.frequenceRecue, 48000.0);
            EXPECT_EQ (reglage.lireMessage(), "analyse factice");
        }
        else
        {
            EXPECT_EQ (analyse.appels.load(), 0);
            EXPECT_EQ (reglage.lireMessage(), rienEntendu);
        }
    }
}

TEST_F (AutoSeul, FullCaptureStopsListeningAndIsAnalysedWithoutWaitingForTheLimit)
{
    // Far beyond the 5 s bound checked below, so finishing in time can only come from the capture
    // being full.
    reglage.reglerLimiteEcoute (25.0);
    demarrer (1000.0, 1); // 6000 samples
    // Leaves room for 100 samples: of the next 512 only 100 fit, and the block after that adds
    // nothing.
    envoyer (1, 5900, 0.5f, 512);
    EXPECT_EQ (reglage.positionEcriture.load(), 5900);
    // A block that straddles the end is cut; later blocks change nothing.
    envoyer (1, 512, 0.5f, 512);
    envoyer (1, 512, 0.5f, 512);
    EXPECT_EQ (reglage.positionEcriture.load(), 6000);

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (attendreFin());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - debut, 5000.0);
    EXPECT_EQ (reglage.etat.load(), Fait);
    EXPECT_EQ (analyse.recue.getNumSamples(), 6000);
}

TEST_F (AutoSeul, BlockChannelsFillTheCaptureChannelsSkippingSilentBlocks)
{
    // Capture channel c takes block channel min (c, block channels - 1).
    struct Cas
    {
        int canauxCapture, canauxBloc, canauxRecus;
        std::vector<int> source; // block channel behind each capture channel
    } cas[] = {
        { 2, 1, 2, { 0, 0 } }, { 1, 2, 1, { 0 } }, { 2, 2, 2, { 0, 1 } },
        { 2, 3, 2, { 0, 1 } }, { 0, 1, 1, { 0 } }, { 8, 2, 2, { 0, 1 } },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.canauxCapture) + " capture channels, " + juce::String (c.canauxBloc) + " in the block");
        reglage.preparerCapture (1.0, 1); // resets the format, so each row starts afresh
        demarrer (1000.0, c.canauxCapture);
        // The second ramp continues the numbering at 1200 and the 0.0005 block between them is
        // below the audible peak. If the silent block is skipped, the result equals one unbroken
        // ramp of 2500 samples, which at 1000 Hz is also more than the two seconds required.
        reglage.capturer (essai::rampe (c.canauxBloc, 1200, 0));
        reglage.capturer (essai::bloc (c.canauxBloc, 700, 0.0005f));
        reglage.capturer (essai::rampe (c.canauxBloc, 1300, 1200));
        ASSERT_TRUE (attendreFin());
        ASSERT_EQ (reglage.etat.load(), Fait);

        const auto attendu = essai::rampe (c.canauxBloc, 2500, 0);
        ASSERT_EQ (analyse.recue.getNumChannels(), c.canauxRecus);
        ASSERT_EQ (analyse.recue.getNumSamples(), 2500);
        for (int canal = 0; canal < c.canauxRecus; ++canal)
            for (int i = 0; i < 2500; i += 7)
                ASSERT_EQ (analyse.recue.getSample (canal, i), attendu.getSample (c.source[static_cast<size_t> (canal)], i))
                    << "channel " << canal << " sample " << i;
    }
}

TEST_F (AutoSeul, RepeatedPrepareKeepsTheCaptureOnlyForTheSameFormat)
{
    // At 47999.9 Hz six seconds are 287999.4 samples, which the existing 288000 can hold. At
    // 48000.4 Hz they are 288002.4, which it cannot, so the capture is reset although the rate is
    // just as close.
    struct Cas
    {
        const char* nom;
        double fs;
        int canaux;
        bool garde;
    } cas[] = {
        { "same rate and channels", 48000.0, 2, true },
        { "rate within 0.5 Hz, same length", 47999.9, 2, true },
        { "rate within 0.5 Hz, longer capture", 48000.4, 2, false },
        { "rate 0.6 Hz away", 48000.6, 2, false },
        { "other rate", 44100.0, 2, false },
        { "other channel count", 48000.0, 1, false },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        reglage.preparerCapture (1.0, 1);
        demarrer (48000.0, 2);
        // Neither this second of sound nor the 60000 samples sent later reach the 96000 needed.
        // Only a kept capture, with 108000 in total, can end in Fait.
        envoyer (2, 48000);
        reglage.preparerCapture (c.fs, c.canaux);
        EXPECT_EQ (reglage.etat.load(), Capture) << "a prepare never changes the state";
        envoyer (2, 60000);
        if (c.garde)
        {
            EXPECT_EQ (reglage.positionEcriture.load(), 108000);
            ASSERT_TRUE (attendreFin());
            EXPECT_EQ (reglage.etat.load(), Fait);
            EXPECT_EQ (analyse.recue.getNumSamples(), 108000);
        }
        else
        {
            // Reset and no longer listening: the limit ends the cycle for want of sound.
            EXPECT_EQ (reglage.positionEcriture.load(), 0);
            ASSERT_TRUE (attendreFin());
            EXPECT_EQ (reglage.etat.load(), Echec);
            EXPECT_EQ (reglage.lireMessage(), rienEntendu);
        }
    }
}

TEST_F (AutoSeul, PrepareFromAnotherThreadWhileTheTimerCopiesTheCaptureIsSafe)
{
    // The host may prepare again on its own thread while the message thread copies a
    // full capture: the copy sees either the whole capture or a reset one.
    for (int tour = 0; tour < 20; ++tour)
    {
        SCOPED_TRACE (tour);
        demarrer (1000.0, 1);
        envoyer (1, 6000);
        std::atomic<bool> fin { false };
        std::thread hote ([&]
        {
            // Alternates between 1000 Hz mono and 2000 Hz stereo, so from the second call on each
            // prepare changes the format and forces a reset.
            for (int i = 0; ! fin.load(); ++i)
                reglage.preparerCapture (i % 2 == 0 ? 1000.0 : 2000.0, 1 + i % 2);
        });
        const auto fini = attendreFin();
        // Stop and join before any ASSERT: a failing one returns from the test, and destroying a
        // thread that is still joinable ends the program.
        fin = true;
        hote.join();
        ASSERT_TRUE (fini);
        if (reglage.etat.load() == Fait)
        {
            EXPECT_EQ (analyse.recue.getNumSamples(), 6000);
            // The magnitude shows that sound was copied, but it would not reveal a gap in the
            // middle.
            EXPECT_EQ (analyse.recue.getMagnitude (0, 6000), 0.25f);
        }
        else
        {
            EXPECT_EQ (reglage.lireMessage(), rienEntendu);
        }
        reglage.preparerCapture (1.0, 1);
    }
}

TEST_F (AutoSeul, DestroyingAutoWaitsForARunningAnalysis)
{
    // Declared before the Auto so that it outlives it: the installed callback points into this
    // object.
    AnalyseFactice lente;
    auto reglageLocal = std::make_unique<Auto>();
    lente.installer (*reglageLocal);
    lente.retenue = true;
    reglageLocal->preparerCapture (1000.0, 1);
    reglageLocal->demarrer();
    // 12 blocks of 512 are 6144 samples, enough to fill the 6000 and start the analysis without
    // waiting for the limit.
    for (int i = 0; i < 12; ++i)
        reglageLocal->capturer (essai::bloc (1, 512, 0.5f));
    ASSERT_TRUE (essai::attendre ([&] { return lente.enCours.load(); }));
    EXPECT_EQ (reglageLocal->etat.load(), Calcul);

    // The release comes about 300 ms later from another thread, because this one is blocked in the
    // destructor. The 250 ms bound leaves a margin for the clock being read after the thread has
    // started.
    std::thread liberer ([&] { juce::Thread::sleep (300); lente.retenue = false; });
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    reglageLocal.reset();
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - debut, 250.0);
    EXPECT_FALSE (lente.enCours.load()) << "the worker had finished";
    liberer.join();
}
