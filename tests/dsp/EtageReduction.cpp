// The reduction stage: Split shelf and Wide gain, Mix, Output and Listen, and the
// response that the display draws. A steady reduction is obtained the way a user gets
// one: a loud 15 kHz "sibilant" far over the threshold holds the reduction at exactly
// Range, while quiet probe tones show what the stage does at each frequency.

#include "hote/OutilsMoteur.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace essai;

namespace
{
constexpr size_t duree = 19200;              // 0.4 s
constexpr size_t debutMesure = 9600;         // everything has settled by 0.2 s
constexpr size_t fenetre = 4800;             // whole periods of every tone below
constexpr double amplitudeSonde = 0.02;
constexpr double sondes[] = { 1000.0, 2000.0, 3000.0, 6000.0, 9000.0, 12000.0 };

std::vector<float> sibilanteEtSondes()
{
    auto s = sinus (15000.0, 0.5, duree);
    for (const auto f : sondes)
        s = s + sinus (f, amplitudeSonde, duree, 48000.0, f / 7000.0);
    return s;
}

Reglages reduction (float plage, int32_t mode, float frequence = 6000.0f)
{
    Reglages r;
    r.seuil = -20.0f;
    r.plage = plage;
    r.mode = mode;
    r.frequence = frequence;
    return r;
}

double gainDb (const std::vector<float>& sortie, double f)
{
    return 20.0 * std::log10 (amplitudeA (sortie, f, debutMesure, fenetre) / amplitudeSonde);
}

void attendreReductionFixe (const Passe& p, float valeur, const std::string& nom)
{
    for (size_t i = debutMesure - 2400; i < duree; ++i)
        ASSERT_EQ (p.reduction[i], valeur) << nom << ", sample " << i;
}
} // namespace

TEST (EtageReduction, SplitAbaisseLaZoneAiguCommeLeDitReponseReductionDb)
{
    const struct
    {
        float frequence, plage;
    } cas[] = { { 6000.0f, 6.0f }, { 3000.0f, 12.0f }, { 9000.0f, 3.0f }, { 2000.0f, 18.0f } };
    for (const auto& c : cas)
    {
        const auto nom = std::to_string (c.plage) + " dB at " + std::to_string (c.frequence) + " Hz";
        const auto p = passer (48000.0, reduction (c.plage, 0, c.frequence), sibilanteEtSondes());
        attendreReductionFixe (p, c.plage, nom);
        for (const auto f : sondes)
            EXPECT_NEAR (gainDb (p.gauche, f), MoteurSifflantes::reponseReductionDb (f, c.frequence, c.plage, 48000.0), 0.01)
                << nom << ", probe " << f << " Hz";
    }
}

TEST (EtageReduction, Split6dBA6kHzLaisse1kHzBaisse6kHzDe2dBEt12kHzDe6dB)
{
    const auto p = passer (48000.0, reduction (6.0f, 0), sibilanteEtSondes());
    attendreReductionFixe (p, 6.0f, "Split");
    const auto d = std::pow (10.0, -6.0 / 20.0);
    EXPECT_NEAR (gainDb (p.gauche, 1000.0), 0.0, 0.01);
    EXPECT_NEAR (gainDb (p.gauche, 6000.0), 10.0 * std::log10 ((d * d + 1.0) / 2.0), 0.01);
    EXPECT_NEAR (gainDb (p.gauche, 6000.0), -2.04, 0.02);
    EXPECT_NEAR (gainDb (p.gauche, 12000.0), -6.0, 0.02);
}

TEST (EtageReduction, WideAbaisseToutLeSignalDeLaReduction)
{
    for (const auto plage : { 6.0f, 15.0f })
    {
        const auto entree = sibilanteEtSondes();
        const auto p = passer (48000.0, reduction (plage, 1), entree);
        attendreReductionFixe (p, plage, "Wide");
        for (const auto f : sondes)
            EXPECT_NEAR (gainDb (p.gauche, f), -plage, 0.001) << plage << " dB, probe " << f << " Hz";
        // Sample by sample: the delayed input times 10^(-V/20).
        const auto g = std::pow (10.0, -plage / 20.0);
        for (size_t i = debutMesure; i < duree; ++i)
            ASSERT_NEAR (p.gauche[i], entree[i - 72] * g, 2e-7) << "sample " << i;
    }
}

// Mix 0 and Output: the delayed input times the Output gain, whatever the reduction.
TEST (EtageReduction, MixEtSortieAppliquesAuSignalRetarde)
{
    const struct
    {
        std::string nom;
        int32_t mode;
        float mix, sortie;
        double facteur; // of the delayed input, where the stage is linear
    } cas[] = {
        { "Split, Mix 0", 0, 0.0f, 0.0f, 1.0 },
        { "Wide, Mix 0", 1, 0.0f, 0.0f, 1.0 },
        { "Split, Mix 0, Output +6", 0, 0.0f, 6.0f, 1.9953 },
        { "Wide, Mix 0, Output -12", 1, 0.0f, -12.0f, 0.25119 },
        { "Wide 6 dB, Mix 50", 1, 50.0f, 0.0f, 1.0 - 0.5 * (1.0 - std::pow (10.0, -6.0 / 20.0)) },
        { "Wide 6 dB, Mix 100, Output +6", 1, 100.0f, 6.0f, 1.9953 * std::pow (10.0, -6.0 / 20.0) },
    };
    const auto entree = sibilanteEtSondes();
    for (const auto& c : cas)
    {
        auto r = reduction (6.0f, c.mode);
        r.mix = c.mix;
        r.sortie = c.sortie;
        const auto p = passer (48000.0, r, entree);
        attendreReductionFixe (p, 6.0f, c.nom);
        // Mix 0 holds from the first sample; a partial mix only once the reduction is steady.
        for (size_t i = c.mix == 0.0f ? 72 : debutMesure; i < duree; ++i)
            ASSERT_NEAR (p.gauche[i], entree[i - 72] * c.facteur, 1e-4 * std::abs (entree[i - 72]) + 1e-7)
                << c.nom << ", sample " << i;
        if (c.mix == 0.0f && c.sortie == 0.0f)
        {
            const std::vector<float> retarde (entree.begin(), entree.end() - 72);
            EXPECT_EQ (std::vector<float> (p.gauche.begin() + 72, p.gauche.end()), retarde) << c.nom;
        }
    }
}

TEST (EtageReduction, SortiePlus6dBSansReductionMultiplieLEntreeRetardeePar1virgule9953)
{
    const auto entree = voixSynthetique (24000);
    auto r = reduction (0.0f, 0);
    r.sortie = 6.0f;
    const auto p = passer (48000.0, r, entree);
    EXPECT_EQ (*std::max_element (p.reduction.begin(), p.reduction.end()), 0.0f);
    for (size_t i = 72; i < entree.size(); ++i)
        ASSERT_NEAR (p.gauche[i], entree[i - 72] * 1.9952623, 1e-6) << "sample " << i;
}

// Listen: the detection high band, delayed, at its own level: neither the reduction,
// nor Mix, nor Output, nor the mode touch it.
TEST (EtageReduction, LEcouteRendLaBandeAiguSansReductionNiSortie)
{
    const auto entree = sibilanteEtSondes();
    const auto reference = passer (48000.0, reglagesEcoute (6000.0f), entree);
    const struct
    {
        std::string nom;
        float sortie, mix, plage;
        int32_t mode;
    } cas[] = {
        { "Output -12, Mix 0", -12.0f, 0.0f, 6.0f, 0 },
        { "Output +12, Wide 18 dB", 12.0f, 100.0f, 18.0f, 1 },
        { "Mix 30, Split 12 dB", 0.0f, 30.0f, 12.0f, 0 },
    };
    for (const auto& c : cas)
    {
        auto r = reduction (c.plage, c.mode);
        r.ecoute = true;
        r.sortie = c.sortie;
        r.mix = c.mix;
        const auto p = passer (48000.0, r, entree);
        attendreReductionFixe (p, c.plage, c.nom);
        EXPECT_EQ (p.gauche, reference.gauche) << c.nom;
    }
    // The high band of the probes: the 1 kHz one gone, the 12 kHz one whole.
    EXPECT_LT (gainDb (reference.gauche, 1000.0), -60.0);
    EXPECT_NEAR (gainDb (reference.gauche, 6000.0), -3.01, 0.01);
    EXPECT_NEAR (gainDb (reference.gauche, 12000.0), 0.0, 0.01);
}

namespace
{
// Switches from `avant` to `apres` at sample `bascule` and recovers, sample by sample,
// the blend weight b in out = out(avant) + b × (out(apres) − out(avant)); both ends are
// run on their own engines, whose states match the switching one (neither Listen nor
// the mode changes what the filters and the detector see).
void verifierFondu (const Reglages& avant, const Reglages& apres, const std::string& nom)
{
    constexpr size_t bascule = 9600;
    const auto entree = sibilanteEtSondes();
    const auto a = passer (48000.0, avant, entree);
    const auto b = passer (48000.0, apres, entree);

    MoteurSifflantes moteur;
    moteur.preparer (48000.0);
    const auto premier = passer (moteur, avant, std::vector<float> (entree.begin(), entree.begin() + bascule));
    const auto second = passer (moteur, apres, std::vector<float> (entree.begin() + bascule, entree.end()));
    EXPECT_EQ (std::vector<float> (a.gauche.begin(), a.gauche.begin() + bascule), premier.gauche) << nom;

    const auto c = 1.0 - std::exp (-1.0 / (0.005 * 48000.0));
    int verifies = 0;
    for (size_t k = 0; k < 2400; ++k)
    {
        const auto i = bascule + k;
        const auto ecart = static_cast<double> (b.gauche[i]) - a.gauche[i];
        if (std::abs (ecart) < 0.05)
            continue;
        const auto poids = (static_cast<double> (second.gauche[k]) - a.gauche[i]) / ecart;
        ASSERT_NEAR (poids, 1.0 - std::pow (1.0 - c, static_cast<double> (k + 1)), 2e-5) << nom << ", sample " << k;
        ++verifies;
    }
    EXPECT_GE (verifies, 400) << nom;
    // The glide ends on the target exactly.
    EXPECT_EQ (std::vector<float> (second.gauche.end() - 2400, second.gauche.end()),
               std::vector<float> (b.gauche.end() - 2400, b.gauche.end()))
        << nom;
}
} // namespace

TEST (EtageReduction, PasserDeSplitAWidePendantUneSifflanteGlisseEn5ms)
{
    verifierFondu (reduction (12.0f, 0), reduction (12.0f, 1), "Split to Wide");
    verifierFondu (reduction (12.0f, 1), reduction (12.0f, 0), "Wide to Split");
}

TEST (EtageReduction, BasculerLEcouteFondEn5ms)
{
    auto ecoute = reduction (12.0f, 0);
    ecoute.ecoute = true;
    verifierFondu (reduction (12.0f, 0), ecoute, "Listen on");
    verifierFondu (ecoute, reduction (12.0f, 0), "Listen off");
}

TEST (EtageReduction, ReponseReductionDbDonneLaReponseDuPlateauSplit)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto d2 = std::pow (10.0, -6.0 / 10.0); // D² for 6 dB
    const auto aW = [&] (double w)
    {
        const auto e = std::pow (w, 8.0);
        return 10.0 * std::log10 ((d2 * e + 1.0) / (e + 1.0));
    };
    const struct
    {
        std::string nom;
        double f, fc, v, fs, attendu;
    } cas[] = {
        { "no reduction", 12000.0, 6000.0, 0.0, 48000.0, 0.0 },
        { "negative reduction", 12000.0, 6000.0, -6.0, 48000.0, 0.0 },
        { "NaN reduction", 12000.0, 6000.0, nan, 48000.0, 0.0 },
        { "zero frequency", 0.0, 6000.0, 6.0, 48000.0, 0.0 },
        { "NaN frequency", nan, 6000.0, 6.0, 48000.0, 0.0 },
        { "zero corner", 1000.0, 0.0, 6.0, 48000.0, 0.0 },
        { "NaN corner", 1000.0, nan, 6.0, 48000.0, 0.0 },
        { "at half the rate", 24000.0, 6000.0, 6.0, 48000.0, -6.0 },
        { "above half the rate", 30000.0, 2000.0, 13.5, 48000.0, -13.5 },
        { "at the corner", 6000.0, 6000.0, 6.0, 48000.0, aW (1.0) },
        { "at the corner, analogue", 6000.0, 6000.0, 6.0, 0.0, aW (1.0) },
        { "an octave under, analogue", 3000.0, 6000.0, 6.0, -1.0, aW (0.5) },
        { "NaN rate is analogue", 12000.0, 6000.0, 6.0, nan, aW (2.0) },
        { "corner capped at 45 % of the rate", 9922.5, 12000.0, 6.0, 22050.0, aW (1.0) },
        { "pre-warped", 12000.0, 6000.0, 6.0, 48000.0, aW (std::tan (pi / 4.0) / std::tan (pi / 8.0)) },
        { "far above the corner", 20000.0, 2000.0, 20.0, 48000.0, -20.0 },
        { "far under the corner", 100.0, 12000.0, 20.0, 48000.0, 0.0 },
        { "beyond the range of w^8, analogue", 1e300, 1.0, 6.0, 0.0, -6.0 },
    };
    for (const auto& c : cas)
    {
        const auto r = MoteurSifflantes::reponseReductionDb (c.f, c.fc, c.v, c.fs);
        EXPECT_NEAR (r, c.attendu, 1e-6) << c.nom;
    }
    EXPECT_NEAR (aW (1.0), -2.0371, 1e-4);
}
