/*
 * Checks the level reports a member sends while audio runs, from the arithmetic on accumulated
 * totals to the messages a test leader receives. The first test turns totals into numbers
 * directly. The others play sound through a processor and sort the received messages by arrival
 * time, leaving margins around each change because a report covers a stretch of time and may mix
 * what came before and after.
 */
#include "OutilsReseau.h"

#include "processor/FilMesures.h"
#include "reseau/Message.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora::reseau;

namespace
{
// Gives positions in recus for arrival times from debut up to but not including fin. It relies on
// recus and instants growing together, one time for each message.
std::vector<size_t> mesuresEntre (const essai::ChefEssai& chef, juce::uint32 debut, juce::uint32 fin)
{
    std::vector<size_t> indices;
    for (size_t k = 0; k < chef.recus.size(); ++k)
        if (message::type (chef.recus[k].second) == "mesures" && chef.instants[k] >= debut && chef.instants[k] < fin)
            indices.push_back (k);
    return indices;
}
} // namespace

TEST (Mesures, LesTotauxDeviennentLesQuatreNombres)
{
    // In the first row, a peak of 0.1 is -20 dB, a reduction sum of 300 over 100 samples averages
    // 3, and a power sum of 0.1 over 100 samples is 0.001, or -30 dB. Levels stop at -150 dB: a
    // peak of 1e-9 would be -180, while a mean power of 2e-15 is about -147 and stays as it is. An
    // infinite peak is reported as the largest float.
    const struct
    {
        const char* nom;
        FluxMesures::Totaux totaux;
        double entree, reduction, reductionCrete, sifflantes;
    } cas[] = {
        { "−20 dBFS", { 0.1f, 6.0f, 300.0, 100.0 * 1e-3, 100 }, -20.0, 3.0, 6.0, -30.0 },
        { "silence numérique", { 0.0f, 0.0f, 0.0, 0.0, 480 }, -150.0, 0.0, 0.0, -150.0 },
        { "crête sous −150 dB", { 1e-9f, 0.0f, 0.0, 1e-16 * 480, 480 }, -150.0, 0.0, 0.0, -150.0 },
        { "puissance juste au-dessus de 1e-15", { 1.0f, 0.0f, 0.0, 2e-15 * 10, 10 }, 0.0, 0.0, 0.0, 10.0 * std::log10 (2e-15) },
        { "crête infinie", { INFINITY, 0.0f, 0.0, 0.0, 10 }, 20.0 * std::log10 (3.4028234663852886e38), 0.0, 0.0, -150.0 },
    };
    for (const auto& c : cas)
    {
        const auto m = SibilorProcessor::FilMesures::construireMesures (c.totaux);
        EXPECT_EQ (essai::cles (m), juce::StringArray ({ "type", "entree", "reduction", "reductionCrete", "sifflantes" })) << c.nom;
        EXPECT_EQ (message::type (m), "mesures");
        EXPECT_NEAR (static_cast<double> (m["entree"]), c.entree, 1e-3) << c.nom;
        // JSON has no infinity, so a non-finite level must not end up as null in the text.
        EXPECT_FALSE (message::texteJson (m).contains ("null")) << c.nom;
        EXPECT_NEAR (static_cast<double> (m["reduction"]), c.reduction, 1e-9) << c.nom;
        EXPECT_NEAR (static_cast<double> (m["reductionCrete"]), c.reductionCrete, 1e-6) << c.nom;
        EXPECT_NEAR (static_cast<double> (m["sifflantes"]), c.sifflantes, 1e-9) << c.nom;
    }
    // With a count of zero there is nothing to average over, so the result is void instead of a
    // report full of invalid numbers.
    EXPECT_TRUE (SibilorProcessor::FilMesures::construireMesures ({}).isVoid()) << "no sample, no message";
}

TEST (Mesures, AMoins20dBFSPuisSilencePuisPlusRienUneSecondeApres)
{
    essai::ChefEssai chef;
    SibilorProcessor p;
    essai::preparer (p);
    ASSERT_GE (chef.attendreType ("bonjour", 0, 3000), 0);
    essai::pomper (400); // totals of the time before the sound are drained

    const auto debutSon = juce::Time::getMillisecondCounter();
    essai::jouer (p, 0.1f, 1300);
    const auto debutSilence = juce::Time::getMillisecondCounter();

    // Messages that cover sound only (the first may straddle the start).
    const auto pendantSon = mesuresEntre (chef, debutSon + 400, debutSilence);
    ASSERT_GE (pendantSon.size(), 2u);
    for (auto k : pendantSon)
    {
        const auto& m = chef.recus[k].second;
        EXPECT_EQ (essai::cles (m), juce::StringArray ({ "type", "entree", "reduction", "reductionCrete", "sifflantes" }));
        EXPECT_NEAR (static_cast<double> (m["entree"]), -20.0, 1e-3);
        EXPECT_TRUE (std::isfinite (static_cast<double> (m["reduction"])));
        // A peak cannot lie below the mean of the same stretch.
        EXPECT_GE (static_cast<double> (m["reductionCrete"]), static_cast<double> (m["reduction"]));
        // A 1 kHz tone leaves little above 6 kHz, but not nothing.
        EXPECT_LT (static_cast<double> (m["sifflantes"]), -40.0);
        EXPECT_GT (static_cast<double> (m["sifflantes"]), -150.0);
    }

    // Digital silence keeps being reported for a second, then nothing more.
    essai::jouer (p, 0.0f, 2200);
    // One report at the exact floor is enough, since the first after the change may still contain
    // sound. The time from 1000 to 1400 ms is left unchecked as a margin for the last report.
    const auto silence = mesuresEntre (chef, debutSilence, debutSilence + 1000);
    bool vuSilence = false;
    for (auto k : silence)
        vuSilence = vuSilence || static_cast<double> (chef.recus[k].second["entree"]) == -150.0;
    EXPECT_TRUE (vuSilence) << silence.size() << " messages in the first second of silence";
    EXPECT_TRUE (mesuresEntre (chef, debutSilence + 1400, debutSilence + 5000).empty());

    // Audio stopped altogether (the host no longer calls the processor): same.
    essai::jouer (p, 0.1f, 400);
    const auto arret = juce::Time::getMillisecondCounter();
    essai::pomper (2200);
    // The window opens 400 ms before the stop, so it also takes in reports on the sound just
    // played.
    EXPECT_FALSE (mesuresEntre (chef, arret - 400, arret + 1000).empty());
    EXPECT_TRUE (mesuresEntre (chef, arret + 1400, arret + 5000).empty());
}

TEST (Mesures, RienSansLienEtCeQuiEstLuSansLienEstPerdu)
{
    SibilorProcessor p;
    essai::preparer (p);
    // An amplitude of 1.0 is 0 dB. If that peak were kept until the link came up, the first report
    // would show 0 instead of -20.
    essai::jouer (p, 1.0f, 800); // full scale, no leader yet
    essai::pomper (400);

    essai::ChefEssai chef;
    const auto i = chef.attendreType ("bonjour", 0, 4000);
    ASSERT_GE (i, 0);
    EXPECT_EQ (chef.nombre ("mesures"), 0);

    essai::jouer (p, 0.1f, 700);
    // The search starts at the bonjour, so the first report sent over the link is the one
    // examined.
    const auto j = chef.attendreType ("mesures", static_cast<size_t> (i), 500);
    ASSERT_GE (j, 0);
    EXPECT_NEAR (static_cast<double> (chef.message (j)["entree"]), -20.0, 1e-3) << "the full-scale peak read while unlinked was dropped";
}
