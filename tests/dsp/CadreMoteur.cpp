// The engine's frame: preparation and latency, the band split, the settings entry
// (defaults, clamping, first-block snap, smoothing) and the refusal of bad calls.

#include "hote/OutilsMoteur.h"
#include "dsp/Filtre.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace essai;

namespace
{
constexpr double pasUnNombre = std::numeric_limits<double>::quiet_NaN();
constexpr double infini = std::numeric_limits<double>::infinity();

// The high band of one guarded filter step on one channel, as the engine takes it.
double hautDuPas (double x, const sifflantes::Section& section, sifflantes::Etat& etat)
{
    using Une = voies::Scalaires<1>;
    sifflantes::EtatVoies<Une> e { Une::diffuser (etat.ic1), Une::diffuser (etat.ic2) };
    sifflantes::GardeExacte garde;
    const auto f = sifflantes::pas (Une::diffuser (x), sifflantes::SectionVoies<Une>::diffuser (section), e, garde);
    etat = { e.ic1.v[0], e.ic2.v[0] };
    return f.haut.v[0];
}
} // namespace

TEST (CadreMoteur, LaLatenceVaut1virgule5msEtUnTauxInvalideCompteComme48kHz)
{
    const struct
    {
        double fs;
        int32_t latence;
    } cas[] = {
        { 44100.0, 66 }, { 48000.0, 72 }, { 96000.0, 144 }, { 22050.0, 33 }, { 192000.0, 288 },
        { 100.0, 1 },    { 0.0, 72 },     { pasUnNombre, 72 },      { -44100.0, 72 }, { infini, 72 },
    };
    for (const auto& c : cas)
    {
        MoteurSifflantes moteur;
        moteur.preparer (c.fs);
        EXPECT_EQ (moteur.latenceEchantillons(), c.latence) << "fs " << c.fs;
        // Prepared, it processes: a block writes its reduction.
        auto gauche = sinus (9000.0, 0.5, 64);
        float* canaux[1] = { gauche.data() };
        std::vector<float> reduction (64, 42.0f);
        moteur.traiter (canaux, 1, 64, Reglages {}, reduction.data(), nullptr, nullptr);
        EXPECT_EQ (reduction.front(), 0.0f) << "fs " << c.fs;
    }
}

TEST (CadreMoteur, UnTauxInvalideTraiteExactementCommeA48kHz)
{
    const auto entree = voixSynthetique (24000);
    Reglages r;
    r.seuil = -35.0f;
    const auto reference = passer (48000.0, r, entree);
    for (const auto fs : { 0.0, pasUnNombre, -1.0, infini })
    {
        const auto p = passer (fs, r, entree);
        EXPECT_EQ (p.gauche, reference.gauche) << "fs " << fs;
        EXPECT_EQ (p.reduction, reference.reduction) << "fs " << fs;
    }
}

// With Listen on, the output is exactly the delayed detection high band, so the
// split filter's response is read straight from the output.
TEST (CadreMoteur, LaBandeAiguEstUnPasseHautDeButterworthDOrdre4)
{
    const struct
    {
        double frequence;
        double attenduDb;
        double tolerance;
    } cas[] = {
        { 1000.0, -64.0, 0.2 },  { 3000.0, -25.5, 0.1 },  { 6000.0, -3.0, 0.02 },
        { 12000.0, -0.0, 0.01 }, { 18000.0, -0.0, 0.01 }, { 2000.0, -39.8, 0.1 },
    };
    for (const auto& c : cas)
    {
        const auto entree = sinus (c.frequence, 0.5, 14400);
        const auto p = passer (48000.0, reglagesEcoute (6000.0f), entree);
        // 4800 samples hold whole periods of every tone of the table.
        const auto mesure = decibels (puissanceMoyenne (p.gauche, 9600, 14400) / puissanceMoyenne (entree, 9600, 14400));
        EXPECT_NEAR (mesure, c.attenduDb, c.tolerance) << c.frequence << " Hz";
        EXPECT_NEAR (mesure, passeHautDb (c.frequence, 6000.0, 48000.0), 0.01) << c.frequence << " Hz";
        if (c.frequence >= 12000.0)
        {
            EXPECT_GT (mesure, -0.01) << c.frequence << " Hz";
        }
    }
}

TEST (CadreMoteur, AFaibleTauxLaCoupureEstPlafonneeA45PourcentDuTaux)
{
    // At 22050 Hz, Frequency 12000 asks for more than the cap: the cutoff is 9922.5 Hz.
    constexpr double fs = 22050.0;
    const struct
    {
        double frequence;
        float reglage;
        double coupure;
    } cas[] = {
        { 9922.5, 12000.0f, 9922.5 }, { 5000.0, 12000.0f, 9922.5 }, { 9922.5, 11000.0f, 9922.5 },
        { 8000.0, 8000.0f, 8000.0 },  { 5000.0, 8000.0f, 8000.0 },
    };
    for (const auto& c : cas)
    {
        const auto entree = sinus (c.frequence, 0.5, 66150, fs);
        const auto p = passer (fs, reglagesEcoute (c.reglage), entree);
        const auto mesure = decibels (puissanceMoyenne (p.gauche, 22050, 66150) / puissanceMoyenne (entree, 22050, 66150));
        EXPECT_NEAR (mesure, passeHautDb (c.frequence, c.coupure, fs), 0.02)
            << c.frequence << " Hz with Frequency " << c.reglage;
    }
    // The -3 dB point itself.
    const auto entree = sinus (9922.5, 0.5, 66150, fs);
    const auto p = passer (fs, reglagesEcoute (12000.0f), entree);
    EXPECT_NEAR (decibels (puissanceMoyenne (p.gauche, 22050, 66150) / puissanceMoyenne (entree, 22050, 66150)),
                 -3.0103, 0.02);
}

TEST (CadreMoteur, LEcouteRendLaBandeAiguRetardeeCalculeeParLesDeuxSections)
{
    // The same two filter steps, run here by hand, must give the engine's Listen output
    // bit for bit, shifted by the latency.
    constexpr double fs = 44100.0;
    constexpr double coupure = 5000.0;
    const auto entree = voixSynthetique (8000, fs);
    const auto p = passer (fs, reglagesEcoute (static_cast<float> (coupure)), entree);

    const auto g = std::tan (pi * 1000.0 * std::exp2 (std::log2 (coupure / 1000.0)) / fs);
    sifflantes::Section sections[2];
    const double k[2] = { 1.8477590650225735, 0.7653668647301796 };
    for (int s = 0; s < 2; ++s)
    {
        const auto a1 = 1.0 / (1.0 + g * (g + k[s]));
        const auto a2 = g * a1;
        sections[s] = { k[s], a1, a2, g * a2 };
    }
    sifflantes::Etat etats[2];
    const auto latence = 66u;
    for (size_t i = 0; i < entree.size(); ++i)
    {
        const auto h0 = hautDuPas (entree[i], sections[0], etats[0]);
        auto h = hautDuPas (h0, sections[1], etats[1]);
        if (std::abs (h) < 1e-30)
            h = 0.0;
        if (i + latence < entree.size())
        {
            ASSERT_EQ (p.gauche[i + latence], static_cast<float> (h)) << "sample " << i;
        }
    }
    for (size_t i = 0; i < latence; ++i)
        EXPECT_EQ (p.gauche[i], 0.0f);
}

TEST (CadreMoteur, LePremierBlocAppliqueSesReglagesSansGlissement)
{
    // The constructor's values are Output 0 dB, Frequency 1000 Hz, Listen off: a glide
    // from them would show in the first samples.
    const auto entree = sinus (200.0, 0.25, 4096);
    Reglages r;
    r.sortie = 12.0f;
    r.plage = 0.0f;
    const auto p = passer (48000.0, r, entree);
    const auto gain = std::pow (10.0, 12.0 / 20.0);
    for (size_t i = 72; i < entree.size(); ++i)
        ASSERT_NEAR (p.gauche[i], entree[i - 72] * gain, 1e-6) << "sample " << i;

    // Frequency 12000 with Listen from the first block: over the first millisecond a
    // 1 kHz tone is far down already (from 1000 Hz, the glide would pass it at -3 dB).
    const auto ton = sinus (1000.0, 0.5, 4096);
    const auto ecoute = passer (48000.0, reglagesEcoute (12000.0f), ton);
    EXPECT_LT (decibels (puissanceMoyenne (ecoute.gauche, 72, 72 + 48) / 0.125), -40.0);
    EXPECT_NEAR (decibels (puissanceMoyenne (ecoute.gauche, 1016, 4088) / 0.125), passeHautDb (1000.0, 12000.0, 48000.0),
                 0.3);
}

TEST (CadreMoteur, PreparerDeNouveauEffaceToutEtAligneDeNouveau)
{
    const auto entree = voixSynthetique (20000);
    Reglages r;
    r.seuil = -40.0f;
    r.sortie = -6.0f;
    const auto neuf = passer (48000.0, r, entree);

    MoteurSifflantes moteur;
    moteur.preparer (44100.0);
    Reglages autres;
    autres.frequence = 2000.0f;
    autres.ecoute = true;
    passer (moteur, autres, bruitBlanc (0.5, 30000));
    moteur.preparer (48000.0);
    EXPECT_EQ (moteur.derniereReduction(), 0.0f);
    const auto repris = passer (moteur, r, entree);
    EXPECT_EQ (repris.gauche, neuf.gauche);
    EXPECT_EQ (repris.reduction, neuf.reduction);
    EXPECT_EQ (repris.relatif, neuf.relatif);
}

// Frequency 2000 -> 12000 Hz in one step glides in octaves with a 5 ms time constant
// and has settled well within 0.1 s; compared with an engine that was at 12000 Hz all
// along, fed the same noise, in Listen (the output is then the split filter's alone).
TEST (CadreMoteur, LaFrequenceGlisseVersSaCibleEnMoinsDe100ms)
{
    constexpr size_t avant = 24000;
    const auto bruit = bruitBlanc (0.5, 48000);
    MoteurSifflantes glissant, reference;
    glissant.preparer (48000.0);
    reference.preparer (48000.0);
    auto a = passer (glissant, reglagesEcoute (2000.0f), std::vector<float> (bruit.begin(), bruit.begin() + avant));
    auto b = passer (reference, reglagesEcoute (12000.0f), std::vector<float> (bruit.begin(), bruit.begin() + avant));
    a = passer (glissant, reglagesEcoute (12000.0f), std::vector<float> (bruit.begin() + avant, bruit.end()));
    b = passer (reference, reglagesEcoute (12000.0f), std::vector<float> (bruit.begin() + avant, bruit.end()));

    const auto ecartMax = [&] (size_t debut, size_t fin)
    {
        double e = 0.0;
        for (size_t i = debut; i < fin; ++i)
            e = std::max (e, std::abs (static_cast<double> (a.gauche[i]) - b.gauche[i]));
        return e;
    };
    // After the 72 samples of latency, the glide: far from the target between 5 and
    // 10 ms, the same filter as the reference's from 0.1 s on.
    EXPECT_GT (ecartMax (72 + 240, 72 + 480), 0.05);
    EXPECT_LT (ecartMax (72 + 4800, a.gauche.size()), 1e-6);

    // Near the end of the glide the output error is proportional to the remaining
    // distance in octaves, which shrinks by e every 5 ms: e^-4 from 20 ms to 40 ms.
    const auto ecartEfficace = [&] (size_t debut)
    {
        double somme = 0.0;
        for (size_t i = debut; i < debut + 96; ++i)
            somme += std::pow (static_cast<double> (a.gauche[i]) - b.gauche[i], 2.0);
        return std::sqrt (somme / 96.0);
    };
    EXPECT_NEAR (ecartEfficace (72 + 1920) / ecartEfficace (72 + 960) / std::exp (-4.0), 1.0, 0.1);
}

// Every setting goes through the engine: NaN falls back to the default, out-of-range
// values are clamped. Each row must sound exactly like its reading.
TEST (CadreMoteur, LesReglagesNaNPrennentLeDefautEtLesAutresSontBornes)
{
    const auto fnan = std::numeric_limits<float>::quiet_NaN();
    const auto finf = std::numeric_limits<float>::infinity();
    const auto avec = [] (auto modifier)
    {
        Reglages r;
        r.seuil = -35.0f;
        r.plage = 12.0f;
        r.mix = 70.0f;
        r.sortie = 3.0f;
        r.frequence = 5000.0f;
        modifier (r);
        return r;
    };
    const struct
    {
        std::string nom;
        Reglages donne, equivalent;
    } cas[] = {
        { "seuil NaN", avec ([&] (Reglages& r) { r.seuil = fnan; }), avec ([] (Reglages& r) { r.seuil = -20.0f; }) },
        { "seuil -80", avec ([] (Reglages& r) { r.seuil = -80.0f; }), avec ([] (Reglages& r) { r.seuil = -50.0f; }) },
        { "seuil +6", avec ([] (Reglages& r) { r.seuil = 6.0f; }), avec ([] (Reglages& r) { r.seuil = 0.0f; }) },
        { "frequence NaN", avec ([&] (Reglages& r) { r.frequence = fnan; }),
          avec ([] (Reglages& r) { r.frequence = 6000.0f; }) },
        { "frequence 500", avec ([] (Reglages& r) { r.frequence = 500.0f; }),
          avec ([] (Reglages& r) { r.frequence = 2000.0f; }) },
        { "frequence +inf", avec ([&] (Reglages& r) { r.frequence = finf; }),
          avec ([] (Reglages& r) { r.frequence = 12000.0f; }) },
        { "plage NaN", avec ([&] (Reglages& r) { r.plage = fnan; }), avec ([] (Reglages& r) { r.plage = 8.0f; }) },
        { "plage -5", avec ([] (Reglages& r) { r.plage = -5.0f; }), avec ([] (Reglages& r) { r.plage = 0.0f; }) },
        { "plage 40", avec ([] (Reglages& r) { r.plage = 40.0f; }), avec ([] (Reglages& r) { r.plage = 20.0f; }) },
        { "sortie NaN", avec ([&] (Reglages& r) { r.sortie = fnan; }), avec ([] (Reglages& r) { r.sortie = 0.0f; }) },
        { "sortie -30", avec ([] (Reglages& r) { r.sortie = -30.0f; }), avec ([] (Reglages& r) { r.sortie = -12.0f; }) },
        { "sortie -inf", avec ([&] (Reglages& r) { r.sortie = -finf; }),
          avec ([] (Reglages& r) { r.sortie = -12.0f; }) },
        { "sortie 30", avec ([] (Reglages& r) { r.sortie = 30.0f; }), avec ([] (Reglages& r) { r.sortie = 12.0f; }) },
        { "mix NaN", avec ([&] (Reglages& r) { r.mix = fnan; }), avec ([] (Reglages& r) { r.mix = 100.0f; }) },
        { "mix -10", avec ([] (Reglages& r) { r.mix = -10.0f; }), avec ([] (Reglages& r) { r.mix = 0.0f; }) },
        { "mix 250", avec ([] (Reglages& r) { r.mix = 250.0f; }), avec ([] (Reglages& r) { r.mix = 100.0f; }) },
        { "mode 7", avec ([] (Reglages& r) { r.mode = 7; }), avec ([] (Reglages& r) { r.mode = 0; }) },
        { "mode -1", avec ([] (Reglages& r) { r.mode = -1; }), avec ([] (Reglages& r) { r.mode = 0; }) },
    };

    const auto entree = voixSynthetique (24000);
    for (const auto& c : cas)
    {
        const auto donne = passer (48000.0, c.donne, entree);
        const auto equivalent = passer (48000.0, c.equivalent, entree);
        EXPECT_EQ (donne.gauche, equivalent.gauche) << c.nom;
        EXPECT_EQ (donne.reduction, equivalent.reduction) << c.nom;
        EXPECT_EQ (donne.relatif, equivalent.relatif) << c.nom;
    }

    // And the clamped values are not simply ignored: each differs from the default.
    const auto parDefaut = passer (48000.0, avec ([] (Reglages&) {}), entree);
    for (const auto& c : cas)
        if (c.nom.find ("NaN") == std::string::npos && c.nom.find ("mode") == std::string::npos)
        {
            EXPECT_NE (passer (48000.0, c.donne, entree).gauche, parDefaut.gauche) << c.nom;
        }
}

TEST (CadreMoteur, SansPreparerNiAudioNiTableauxNeSontTouches)
{
    MoteurSifflantes moteur;
    auto gauche = sinus (9000.0, 0.5, 256);
    auto droite = sinus (7000.0, 0.5, 256);
    const auto avantG = gauche, avantD = droite;
    std::vector<float> reduction (256, 42.0f), aigu (256, 42.0f);
    std::vector<double> rapports (256, 42.0);
    float* canaux[2] = { gauche.data(), droite.data() };
    for (int nombreCanaux : { 1, 2 })
        moteur.traiter (canaux, nombreCanaux, 256, Reglages {}, reduction.data(), aigu.data(), rapports.data());
    EXPECT_EQ (gauche, avantG);
    EXPECT_EQ (droite, avantD);
    for (const auto* t : { &reduction, &aigu })
        EXPECT_EQ (*t, std::vector<float> (256, 42.0f));
    EXPECT_EQ (rapports, std::vector<double> (256, 42.0));
    EXPECT_EQ (moteur.derniereReduction(), 0.0f);
}

TEST (CadreMoteur, LesAppelsInvalidesNeTouchentRien)
{
    MoteurSifflantes moteur;
    moteur.preparer (48000.0);
    auto gauche = sinus (9000.0, 0.5, 256);
    const auto avant = gauche;
    std::vector<float> reduction (256, 42.0f), aigu (256, 42.0f);
    std::vector<double> rapports (256, 42.0);
    float* seul[2] = { gauche.data(), nullptr };
    float* aucun[2] = { nullptr, nullptr };
    float* secondSeul[2] = { nullptr, gauche.data() };

    const struct
    {
        std::string nom;
        float* const* canaux;
        int nombreCanaux, nombre;
    } cas[] = {
        { "no channel array", nullptr, 1, 256 },
        { "null channel 0 (mono)", aucun, 1, 256 },
        { "null channel 1 (stereo)", seul, 2, 256 },
        { "null channel 0 (stereo)", secondSeul, 2, 256 },
        { "null channel 1 (more than two)", seul, 5, 256 },
        { "no channel", seul, 0, 256 },
        { "negative channel count", seul, -2, 256 },
        { "no sample", seul, 1, 0 },
        { "negative sample count", seul, 1, -5 },
    };
    for (const auto& c : cas)
    {
        moteur.traiter (c.canaux, c.nombreCanaux, c.nombre, Reglages {}, reduction.data(), aigu.data(), rapports.data());
        EXPECT_EQ (gauche, avant) << c.nom;
        for (const auto* t : { &reduction, &aigu })
            EXPECT_EQ (*t, std::vector<float> (256, 42.0f)) << c.nom;
        EXPECT_EQ (rapports, std::vector<double> (256, 42.0)) << c.nom;
    }

    // None of them moved the engine: it still snaps and starts like a fresh one.
    const auto entree = voixSynthetique (4800);
    const auto apres = passer (moteur, Reglages {}, entree);
    EXPECT_EQ (apres.gauche, passer (48000.0, Reglages {}, entree).gauche);
}

TEST (CadreMoteur, PlusDeDeuxCanauxTraiteLesDeuxPremiersSansToucherLesAutres)
{
    const auto g = voixSynthetique (9600, 48000.0, 3), d = voixSynthetique (9600, 48000.0, 5);
    Reglages r;
    r.seuil = -35.0f;
    const auto stereo = passer (48000.0, r, g, d);

    MoteurSifflantes moteur;
    moteur.preparer (48000.0);
    auto a = g, b = d, c = sinus (440.0, 0.3, 9600);
    const auto troisieme = c;
    float* canaux[3] = { a.data(), b.data(), c.data() };
    std::vector<float> reduction (9600);
    moteur.traiter (canaux, 3, 9600, r, reduction.data(), nullptr, nullptr);
    EXPECT_EQ (a, stereo.gauche);
    EXPECT_EQ (b, stereo.droite);
    EXPECT_EQ (c, troisieme);
    EXPECT_EQ (reduction, stereo.reduction);
}
