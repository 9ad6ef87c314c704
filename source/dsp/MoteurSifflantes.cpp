#include "MoteurSifflantes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #define MOTEUR_STEREO_SSE2 1
    #include <emmintrin.h>
#else
    #define MOTEUR_STEREO_SSE2 0
#endif

// The per-sample helpers must be inlined into the sample loop: called out of line, each
// filter step returns its three outputs through memory and the loop runs at half speed.
#if defined(__GNUC__) || defined(__clang__)
    #define MOTEUR_EN_LIGNE __attribute__ ((always_inline)) inline
#elif defined(_MSC_VER)
    #define MOTEUR_EN_LIGNE __forceinline
#else
    #define MOTEUR_EN_LIGNE inline
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double kSection0 = 1.8477590650225735; // 2 cos (pi / 8)
constexpr double kSection1 = 0.7653668647301796; // 2 cos (3 pi / 8)
constexpr double dixSurLn10 = 4.342944819032518; // 10 / ln 10: natural log to dB of power
constexpr double ln10Sur20 = 0.11512925464970229; // dB to natural log of amplitude
constexpr double ln10Sur80 = 0.028782313662425573;

constexpr double puissanceReference = 1e-8; // -80 dB: absolute level of the high band
constexpr double porteDetection = 0.25 * puissanceReference;
constexpr double gardePuissance = 1e12;
constexpr double planchenveloppe = 1e-30;
constexpr double toleranceRelachement = 1e-4;
constexpr double niveauPlancher = -100.0;

double coefficientLissage (double constanteDeTemps, double fs)
{
    return 1.0 - std::exp (-1.0 / (constanteDeTemps * fs));
}

double ouDefaut (float valeur, double defaut)
{
    return std::isnan (valeur) ? defaut : static_cast<double> (valeur);
}

double plancher (double valeur)
{
    return valeur < planchenveloppe ? 0.0 : valeur;
}

// The high band enters the look-ahead line only when it is a sane number.
float aiguPourRetard (double h)
{
    const auto magnitude = std::abs (h);
    if (magnitude < 1e-30 || ! (magnitude < 1e15))
        return 0.0f;
    return static_cast<float> (h);
}

// A non-finite input sample is delayed as silence, so it never reaches the output.
float entreePourRetard (float x)
{
    return std::isfinite (x) ? x : 0.0f;
}

// The output is computed in double, where a finite input near the float maximum times
// the Output gain (or the shelf's overshoot) still fits but would round to infinity as
// a float: it is held at the largest float instead. Nothing below that limit changes.
constexpr double sortieMaximale = static_cast<double> (std::numeric_limits<float>::max());

MOTEUR_EN_LIGNE float sortieFinie (double sortie)
{
    return static_cast<float> (std::clamp (sortie, -sortieMaximale, sortieMaximale));
}
} // namespace

MoteurSifflantes::MoteurSifflantes()
{
    sections[0] = { kSection0, 1.0, 0.0, 0.0 };
    sections[1] = { kSection0, 1.0, 0.0, 0.0 };
}

void MoteurSifflantes::preparer (double frequence)
{
    const auto fs = (std::isfinite (frequence) && frequence > 0.0) ? frequence : 48000.0;
    frequenceEchantillonnage = fs;

    coefPuissance = coefficientLissage (0.0025, fs);
    coefAttaque = coefficientLissage (0.0005, fs);
    coefRelachement = coefficientLissage (0.02, fs);
    decroissanceTenue = std::pow (10.0, -2.0 / fs);

    sections[0].k = kSection0;
    sections[1].k = kSection1;

    latence = std::max<int32_t> (1, static_cast<int32_t> (std::lround (0.0015 * fs)));
    for (auto* lignes : { &retardEntree, &retardAigu })
        for (auto& ligne : *lignes)
            ligne.assign (static_cast<size_t> (latence), 0.0f);

    if (! (std::isfinite (tempsLissage) && tempsLissage > 0.0))
        tempsLissage = 0.0;
    coefLissage = tempsLissage > 0.0 ? coefficientLissage (tempsLissage, fs) : 1.0;

    pret = true;
    etatsDetection = {};
    etatsReduction = {};
    puissanceAiguLissee = puissanceVoixLissee = puissanceVoixTenue = 0.0;
    reductionLissee = 0.0;
    niveauRelatif = niveauPlancher;
    positionRetard = 0;
    lissageActif = false;
    alignerAuProchain = true;
    reductionFinBloc = 0.0f;
}

MoteurSifflantes::Parametrage MoteurSifflantes::cibleDepuis (const Reglages& r) noexcept
{
    Parametrage p {};
    p.seuil = std::clamp (ouDefaut (r.seuil, -20.0), -50.0, 0.0);
    p.octaves = std::log2 (std::clamp (ouDefaut (r.frequence, 6000.0), 2000.0, 12000.0) / 1000.0);
    p.plage = std::clamp (ouDefaut (r.plage, 8.0), 0.0, 20.0);
    p.sortie = std::clamp (ouDefaut (r.sortie, 0.0), -12.0, 12.0);
    p.mix = std::clamp (ouDefaut (r.mix, 100.0), 0.0, 100.0) / 100.0;
    p.large = r.mode == 1 ? 1.0 : 0.0;
    p.ecoute = r.ecoute ? 1.0 : 0.0;
    return p;
}

bool MoteurSifflantes::memesValeurs (const Parametrage& a, const Parametrage& b) noexcept
{
    // Written with == so that a NaN compares as different.
    return a.seuil == b.seuil && a.octaves == b.octaves && a.plage == b.plage && a.sortie == b.sortie
        && a.mix == b.mix && a.large == b.large && a.ecoute == b.ecoute;
}

void MoteurSifflantes::calculerCoefficients() noexcept
{
    const auto fc = std::min (0.45 * frequenceEchantillonnage, 1000.0 * std::exp2 (actuels.octaves));
    const auto g = std::tan (pi * fc / frequenceEchantillonnage);
    for (auto& s : sections)
    {
        s.a1 = 1.0 / (1.0 + g * (g + s.k));
        s.a2 = g * s.a1;
        s.a3 = g * s.a2;
    }
}

void MoteurSifflantes::calculerGainSortie() noexcept
{
    gainSortie = std::exp (actuels.sortie * ln10Sur20);
}

void MoteurSifflantes::lisserReglages() noexcept
{
    const auto octavesAvant = actuels.octaves;
    const auto sortieAvant = actuels.sortie;
    bool tousArrives = true;

    const auto lisser = [&] (double& actuel, double cible, double tolerance)
    {
        actuel += (cible - actuel) * coefLissage;
        if (std::abs (cible - actuel) < tolerance)
            actuel = cible;
        else
            tousArrives = false;
    };

    lisser (actuels.seuil, cibles.seuil, 1e-5);
    lisser (actuels.octaves, cibles.octaves, 1e-7);
    lisser (actuels.plage, cibles.plage, 1e-5);
    lisser (actuels.sortie, cibles.sortie, 1e-5);
    lisser (actuels.mix, cibles.mix, 1e-7);
    lisser (actuels.large, cibles.large, 1e-7);
    lisser (actuels.ecoute, cibles.ecoute, 1e-7);

    lissageActif = ! tousArrives;
    if (actuels.octaves != octavesAvant)
        calculerCoefficients();
    if (actuels.sortie != sortieAvant)
        calculerGainSortie();
}

namespace
{
MOTEUR_EN_LIGNE MoteurSifflantes::Sorties pas (double x, const MoteurSifflantes::Section& s,
                                               MoteurSifflantes::Etat& e) noexcept
{
    const auto d = x - e.ic2;
    const auto bande = s.a1 * e.ic1 + s.a2 * d;
    const auto bas = e.ic2 + s.a2 * e.ic1 + s.a3 * d;
    e.ic1 = 2.0 * bande - e.ic1;
    e.ic2 = 2.0 * bas - e.ic2;

    // A blown-up or non-finite state resets itself; denormal-sized ones are flushed.
    if (! (std::abs (e.ic1) < 1e15) || ! (std::abs (e.ic2) < 1e15))
        e.ic1 = e.ic2 = 0.0;
    if (std::abs (e.ic1) < 1e-25)
        e.ic1 = 0.0;
    if (std::abs (e.ic2) < 1e-25)
        e.ic2 = 0.0;

    return { bande, bas, x - s.k * bande - bas };
}
} // namespace

MoteurSifflantes::Sorties MoteurSifflantes::pasFiltre (double x, const Section& s, Etat& e) noexcept
{
    return pas (x, s, e);
}

// Turns the instantaneous powers (already guarded) into the smoothed reduction (dB). Updates the
// envelopes, the held voice reference and niveauRelatif.
MOTEUR_EN_LIGNE double MoteurSifflantes::detecter (double aigu, double voix) noexcept
{
    puissanceAiguLissee = plancher (puissanceAiguLissee + (aigu - puissanceAiguLissee) * coefPuissance);
    puissanceVoixLissee = plancher (puissanceVoixLissee + (voix - puissanceVoixLissee) * coefPuissance);
    puissanceVoixTenue = plancher (std::max (puissanceVoixTenue * decroissanceTenue, puissanceVoixLissee));

    const auto reference = std::max (0.1 * puissanceVoixTenue, puissanceVoixLissee);
    const auto p = puissanceAiguLissee;
    double cible = 0.0;
    niveauRelatif = niveauPlancher;

    if (reference > 0.0 && p > 0.0)
    {
        niveauRelatif = std::max (niveauPlancher, std::log (p / reference) * dixSurLn10);

        // When the relative term alone is at or under the knee, the overshoot (the lower of
        // the two terms) is too, and the absolute level need not be computed.
        const auto depassementRelatif = niveauRelatif - actuels.seuil;
        if (p > porteDetection && actuels.plage > 0.0 && depassementRelatif > -3.0)
        {
            const auto niveauAbsolu = std::log (p / puissanceReference) * dixSurLn10;
            auto depassement = std::min (niveauAbsolu, depassementRelatif);
            if (depassement > -3.0)
            {
                // 6 dB quadratic knee centred on the threshold.
                if (depassement < 3.0)
                    depassement = (depassement + 3.0) * (depassement + 3.0) / 12.0;
                cible = std::min (actuels.plage, depassement);
            }
        }
    }

    const auto coef = cible > reductionLissee ? coefAttaque : coefRelachement;
    reductionLissee += (cible - reductionLissee) * coef;
    if (std::abs (cible - reductionLissee) < toleranceRelachement)
        reductionLissee = cible;
    return reductionLissee;
}

MOTEUR_EN_LIGNE void MoteurSifflantes::terminerEchantillon (int i, double reduction, double aigu, float* reductionDb,
                                                            float* puissanceAigu, float* niveauRelatifDb) noexcept
{
    if (++positionRetard >= latence)
        positionRetard = 0;

    if (reductionDb != nullptr)
        reductionDb[i] = static_cast<float> (reduction);
    if (puissanceAigu != nullptr)
        puissanceAigu[i] = static_cast<float> (aigu);
    if (niveauRelatifDb != nullptr)
        niveauRelatifDb[i] = static_cast<float> (niveauRelatif);
}

MOTEUR_EN_LIGNE float MoteurSifflantes::reduire (int canal, double xd, double hd, double w) noexcept
{
    const auto w2 = w * w;
    const auto& s0 = sections[0];
    const auto& s1 = sections[1];
    const auto f0 = pas (xd, s0, etatsReduction[0][static_cast<size_t> (canal)]);
    const auto y0 = xd + (w2 - 1.0) * f0.haut + (w - 1.0) * s0.k * f0.bande;
    const auto f1 = pas (y0, s1, etatsReduction[1][static_cast<size_t> (canal)]);

    double sortie = xd * gainSortie;
    if (reductionLissee > 0.0)
    {
        const auto y1 = y0 + (w2 - 1.0) * f1.haut + (w - 1.0) * s1.k * f1.bande;
        const auto differenceSplit = y1 - xd;
        const auto differenceWide = (w2 * w2 - 1.0) * xd;
        const auto difference = differenceSplit + actuels.large * (differenceWide - differenceSplit);
        sortie = (xd + actuels.mix * difference) * gainSortie;
    }

    // Listen: the monitored high band, without reduction or Output gain.
    if (actuels.ecoute >= 1.0)
        sortie = hd;
    else if (actuels.ecoute > 0.0)
        sortie += (hd - sortie) * actuels.ecoute;

    return sortieFinie (sortie);
}

template <int nombreCanauxTraites>
void MoteurSifflantes::boucle (float* const* canaux, int n, float* reductionDb,
                               float* puissanceAigu, float* niveauRelatifDb) noexcept
{
    constexpr double echelleMoyenne = nombreCanauxTraites == 2 ? 0.5 : 1.0;
    const auto position = [this] { return static_cast<size_t> (positionRetard); };

    for (int i = 0; i < n; ++i)
    {
        if (lissageActif)
            lisserReglages();

        double entreeRetardee[2] {}, aiguRetarde[2] {};
        double aigu = 0.0, voix = 0.0;

        for (int c = 0; c < nombreCanauxTraites; ++c)
        {
            const auto x = static_cast<double> (canaux[c][i]);
            const auto h0 = pas (x, sections[0], etatsDetection[0][static_cast<size_t> (c)]).haut;
            const auto h = pas (h0, sections[1], etatsDetection[1][static_cast<size_t> (c)]).haut;
            aigu += h * h;
            voix += x * x;

            auto& ligneEntree = retardEntree[static_cast<size_t> (c)];
            auto& ligneAigu = retardAigu[static_cast<size_t> (c)];
            entreeRetardee[c] = static_cast<double> (ligneEntree[position()]);
            aiguRetarde[c] = static_cast<double> (ligneAigu[position()]);
            ligneEntree[position()] = entreePourRetard (canaux[c][i]);
            ligneAigu[position()] = aiguPourRetard (h);
        }
        aigu *= echelleMoyenne;
        voix *= echelleMoyenne;
        if (! (aigu < gardePuissance) || ! (voix < gardePuissance))
            aigu = voix = 0.0;

        const auto reduction = detecter (aigu, voix);
        // A reduction held at Range repeats sample after sample: its factor is reused.
        if (reduction != reductionDuFacteur)
        {
            reductionDuFacteur = reduction;
            facteurW = reduction > 0.0 ? std::exp (reduction * -ln10Sur80) : 1.0;
        }
        const auto w = facteurW;

        for (int c = 0; c < nombreCanauxTraites; ++c)
            canaux[c][i] = reduire (c, entreeRetardee[c], aiguRetarde[c], w);

        terminerEchantillon (i, reduction, aigu, reductionDb, puissanceAigu, niveauRelatifDb);
    }
}

#if MOTEUR_STEREO_SSE2
// The stereo loop runs both channels side by side in the two lanes of SSE2 registers.
// Every lane does, operation for operation and in the same order, what the scalar
// code does for its channel (packed IEEE operations round exactly like scalar ones,
// and nothing is contracted), so the output is bit for bit that of the scalar loop.
namespace
{
struct PaireEtats
{
    __m128d ic1, ic2; // lane 0: channel 0, lane 1: channel 1
};

struct PaireSection
{
    __m128d k, a1, a2, a3;
};

struct PaireSorties
{
    __m128d bande, bas, haut;
};

MOTEUR_EN_LIGNE PaireSection diffuser (const MoteurSifflantes::Section& s) noexcept
{
    return { _mm_set1_pd (s.k), _mm_set1_pd (s.a1), _mm_set1_pd (s.a2), _mm_set1_pd (s.a3) };
}

MOTEUR_EN_LIGNE PaireEtats charger (const std::array<MoteurSifflantes::Etat, 2>& etats) noexcept
{
    return { _mm_set_pd (etats[1].ic1, etats[0].ic1), _mm_set_pd (etats[1].ic2, etats[0].ic2) };
}

MOTEUR_EN_LIGNE void ranger (const PaireEtats& paire, std::array<MoteurSifflantes::Etat, 2>& etats) noexcept
{
    etats[0].ic1 = _mm_cvtsd_f64 (paire.ic1);
    etats[1].ic1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (paire.ic1, paire.ic1));
    etats[0].ic2 = _mm_cvtsd_f64 (paire.ic2);
    etats[1].ic2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (paire.ic2, paire.ic2));
}

MOTEUR_EN_LIGNE double voie (__m128d v, int canal) noexcept
{
    return canal == 0 ? _mm_cvtsd_f64 (v) : _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
}

// pas() on both lanes; the guards become masks: a lane whose state is not below 1e15
// (NaN included) has both states zeroed, then each state under 1e-25 is zeroed.
MOTEUR_EN_LIGNE PaireSorties pasPaire (__m128d x, const PaireSection& s, PaireEtats& e) noexcept
{
    const auto d = _mm_sub_pd (x, e.ic2);
    const auto bande = _mm_add_pd (_mm_mul_pd (s.a1, e.ic1), _mm_mul_pd (s.a2, d));
    const auto bas = _mm_add_pd (_mm_add_pd (e.ic2, _mm_mul_pd (s.a2, e.ic1)), _mm_mul_pd (s.a3, d));
    const auto deux = _mm_set1_pd (2.0);
    const auto ic1 = _mm_sub_pd (_mm_mul_pd (deux, bande), e.ic1);
    const auto ic2 = _mm_sub_pd (_mm_mul_pd (deux, bas), e.ic2);

    const auto signe = _mm_set1_pd (-0.0);
    const auto abs1 = _mm_andnot_pd (signe, ic1);
    const auto abs2 = _mm_andnot_pd (signe, ic2);
    const auto borne = _mm_set1_pd (1e15);
    const auto sain = _mm_and_pd (_mm_cmplt_pd (abs1, borne), _mm_cmplt_pd (abs2, borne));
    const auto plancherEtat = _mm_set1_pd (1e-25);
    e.ic1 = _mm_and_pd (ic1, _mm_and_pd (sain, _mm_cmpnlt_pd (abs1, plancherEtat)));
    e.ic2 = _mm_and_pd (ic2, _mm_and_pd (sain, _mm_cmpnlt_pd (abs2, plancherEtat)));

    return { bande, bas, _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (s.k, bande)), bas) };
}
} // namespace

void MoteurSifflantes::boucleStereo (float* const* canaux, int n, float* reductionDb, float* puissanceAigu,
                                     float* niveauRelatifDb) noexcept
{
    auto detection0 = charger (etatsDetection[0]), detection1 = charger (etatsDetection[1]);
    auto reduction0 = charger (etatsReduction[0]), reduction1 = charger (etatsReduction[1]);
    auto section0 = diffuser (sections[0]), section1 = diffuser (sections[1]);
    float* const gauche = canaux[0];
    float* const droite = canaux[1];

    for (int i = 0; i < n; ++i)
    {
        if (lissageActif)
        {
            lisserReglages();
            section0 = diffuser (sections[0]);
            section1 = diffuser (sections[1]);
        }

        const auto x = _mm_set_pd (static_cast<double> (droite[i]), static_cast<double> (gauche[i]));
        const auto h0 = pasPaire (x, section0, detection0).haut;
        const auto h = pasPaire (h0, section1, detection1).haut;
        const auto hCarre = _mm_mul_pd (h, h);
        const auto xCarre = _mm_mul_pd (x, x);
        auto aigu = (_mm_cvtsd_f64 (hCarre) + voie (hCarre, 1)) * 0.5;
        auto voix = (_mm_cvtsd_f64 (xCarre) + voie (xCarre, 1)) * 0.5;
        if (! (aigu < gardePuissance) || ! (voix < gardePuissance))
            aigu = voix = 0.0;

        const auto position = static_cast<size_t> (positionRetard);
        const auto xd = _mm_set_pd (static_cast<double> (retardEntree[1][position]),
                                    static_cast<double> (retardEntree[0][position]));
        const auto hd = _mm_set_pd (static_cast<double> (retardAigu[1][position]),
                                    static_cast<double> (retardAigu[0][position]));
        retardEntree[0][position] = entreePourRetard (gauche[i]);
        retardEntree[1][position] = entreePourRetard (droite[i]);
        retardAigu[0][position] = aiguPourRetard (_mm_cvtsd_f64 (h));
        retardAigu[1][position] = aiguPourRetard (voie (h, 1));

        const auto reduction = detecter (aigu, voix);
        if (reduction != reductionDuFacteur)
        {
            reductionDuFacteur = reduction;
            facteurW = reduction > 0.0 ? std::exp (reduction * -ln10Sur80) : 1.0;
        }
        const auto w = facteurW;
        const auto w2 = w * w;

        // The reduction stage, as reduire() does it for each channel.
        const auto w2Moins1 = _mm_set1_pd (w2 - 1.0);
        const auto f0 = pasPaire (xd, section0, reduction0);
        const auto y0 = _mm_add_pd (_mm_add_pd (xd, _mm_mul_pd (w2Moins1, f0.haut)),
                                    _mm_mul_pd (_mm_set1_pd ((w - 1.0) * sections[0].k), f0.bande));
        const auto f1 = pasPaire (y0, section1, reduction1);

        const auto gain = _mm_set1_pd (gainSortie);
        auto sortie = _mm_mul_pd (xd, gain);
        if (reductionLissee > 0.0)
        {
            const auto y1 = _mm_add_pd (_mm_add_pd (y0, _mm_mul_pd (w2Moins1, f1.haut)),
                                        _mm_mul_pd (_mm_set1_pd ((w - 1.0) * sections[1].k), f1.bande));
            const auto differenceSplit = _mm_sub_pd (y1, xd);
            const auto differenceWide = _mm_mul_pd (_mm_set1_pd (w2 * w2 - 1.0), xd);
            const auto difference = _mm_add_pd (
                differenceSplit,
                _mm_mul_pd (_mm_set1_pd (actuels.large), _mm_sub_pd (differenceWide, differenceSplit)));
            sortie = _mm_mul_pd (_mm_add_pd (xd, _mm_mul_pd (_mm_set1_pd (actuels.mix), difference)), gain);
        }

        if (actuels.ecoute >= 1.0)
            sortie = hd;
        else if (actuels.ecoute > 0.0)
            sortie = _mm_add_pd (sortie, _mm_mul_pd (_mm_sub_pd (hd, sortie), _mm_set1_pd (actuels.ecoute)));

        gauche[i] = sortieFinie (_mm_cvtsd_f64 (sortie));
        droite[i] = sortieFinie (voie (sortie, 1));

        terminerEchantillon (i, reduction, aigu, reductionDb, puissanceAigu, niveauRelatifDb);
    }

    ranger (detection0, etatsDetection[0]);
    ranger (detection1, etatsDetection[1]);
    ranger (reduction0, etatsReduction[0]);
    ranger (reduction1, etatsReduction[1]);
}
#endif

void MoteurSifflantes::traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons,
                                const Reglages& reglages, float* reductionDb, float* puissanceAigu,
                                float* niveauRelatifDb) noexcept
{
    if (! pret || canaux == nullptr || nombreCanaux <= 0 || nombreEchantillons <= 0)
        return;
    const auto canauxTraites = std::min (nombreCanaux, 2);
    for (int c = 0; c < canauxTraites; ++c)
        if (canaux[c] == nullptr)
            return;

    const auto cible = cibleDepuis (reglages);
    if (alignerAuProchain)
    {
        cibles = actuels = cible;
        calculerCoefficients();
        calculerGainSortie();
        alignerAuProchain = false;
        lissageActif = false;
    }
    else if (! memesValeurs (cible, cibles))
    {
        cibles = cible;
        lissageActif = true;
    }

    if (canauxTraites == 1)
        boucle<1> (canaux, nombreEchantillons, reductionDb, puissanceAigu, niveauRelatifDb);
    else
    {
#if MOTEUR_STEREO_SSE2
        boucleStereo (canaux, nombreEchantillons, reductionDb, puissanceAigu, niveauRelatifDb);
#else
        boucle<2> (canaux, nombreEchantillons, reductionDb, puissanceAigu, niveauRelatifDb);
#endif
    }

    reductionFinBloc = static_cast<float> (reductionLissee);
}

double MoteurSifflantes::reponseReductionDb (double f, double fc, double v, double fs) noexcept
{
    if (! (v > 0.0) || ! (f > 0.0) || ! (fc > 0.0))
        return 0.0;

    const auto gain = std::exp (v * -ln10Sur20);
    double w = f / fc;
    if (fs > 0.0)
    {
        if (f >= fs / 2.0)
            return 20.0 * std::log10 (gain);
        w = std::tan (pi * f / fs) / std::tan (pi * std::min (0.45 * fs, fc) / fs);
    }
    const auto e = std::pow (w, 8.0);
    // Far enough above the corner for w^8 to overflow, the cut is whole (not inf / inf).
    if (std::isinf (e))
        return 20.0 * std::log10 (gain);
    return 10.0 * std::log10 ((gain * gain * e + 1.0) / (e + 1.0));
}
