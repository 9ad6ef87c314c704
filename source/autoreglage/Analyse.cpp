/*
 * Analyses a captured recording and proposes a Frequency and a Threshold that calm its sibilants,
 * with a one-line French summary. The spectral pass comes first: it marks the time segments that
 * hold sibilant frames and derives Frequency from the peak of their summed spectrum. The real
 * engine is then run over the whole capture at several Thresholds, and a bisection picks one from
 * a high percentile of the reduction in the marked segments. Both passes cut time with the same
 * segment length and count, which is what lets a mark and a reduction share an index.
 */
#include "autoreglage/Analyse.h"
#include "commun/Nombres.h"
#include "commun/TexteUtf8.h"

#include "dsp/MoteurSifflantes.h"
#include "dsp/Plages.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::autoreglage
{
namespace
{
constexpr int blocMoteur = 4096;
// Threshold is searched over its whole range.
constexpr auto seuilBas = static_cast<double> (plages::seuil.min);
constexpr auto seuilHaut = static_cast<double> (plages::seuil.max);
constexpr double reductionVisee = 5.0; // dB, for the loudest sibilants
// Leaves out the few most reduced segments: with 20 marked segments the 18th smallest value is
// used, so two outliers cannot set the Threshold alone.
constexpr double fractionCentile = 0.9;

juce::String raisonSansSifflante()
{
    return utf8 ("je n'ai pas entendu de « s » : lance un passage chanté ou parlé");
}

// Also rejects NaN and infinity, which would otherwise reach the divisions and integer casts
// below.
bool frequenceValide (double fs) noexcept
{
    return std::isfinite (fs) && fs > 0.0;
}

// Halves away from zero, to the nearest multiple of `pas`.
double arrondirAuPas (double valeur, double pas) noexcept
{
    // For example -23.25 with a step of 0.5 is -46.5 steps, rounded to -47, which gives -23.5.
    return std::round (valeur / pas) * pas;
}

// Never zero, and j / seg is a valid index for every sample j below n. When n is an exact multiple
// of seg the last segment is empty: 28800 samples in segments of 14400 give 3, the third staying
// at its initial value.
int nombreSegments (int n, int seg) noexcept
{
    return std::max (n, 0) / seg + 1;
}
} // namespace

// 0.3 s in samples, 14400 at 48 kHz. The result is at least 1, even for an invalid rate, because
// callers divide by it.
int longueurSegment (double frequenceEchantillonnage) noexcept
{
    if (! frequenceValide (frequenceEchantillonnage))
        return 1;
    const auto seg = std::min (0.3 * frequenceEchantillonnage, static_cast<double> (std::numeric_limits<int>::max()));
    return std::max (1, static_cast<int> (std::lround (seg)));
}

// The power of two nearest, on a log scale, to 21.3 ms, kept between 256 and 8192. At 48 kHz,
// 1022.4 samples give an order of 9.998, so 1024. Returns 0 for an invalid rate, which the caller
// takes as nothing to analyse.
int longueurTrame (double frequenceEchantillonnage) noexcept
{
    if (! frequenceValide (frequenceEchantillonnage))
        return 0;
    const auto ordre = std::clamp (std::log2 (frequenceEchantillonnage * 0.0213), 8.0, 13.0);
    return 1 << static_cast<int> (std::lround (ordre));
}

// Two passes: the first measures each frame, the second selects sibilant frames relative to the
// loudest one. A capture shorter than one frame returns with no frames counted, but with its
// segments already sized.
ReperageSifflantes reperageSifflantes (const juce::AudioBuffer<float>& capture, double fs)
{
    ReperageSifflantes reperage;
    const auto n = capture.getNumSamples();
    const auto seg = longueurSegment (fs);
    reperage.segmentsSifflants.assign (static_cast<size_t> (nombreSegments (n, seg)), false);

    const auto longueur = longueurTrame (fs);
    if (longueur == 0 || n < longueur)
        return reperage;

    // The length is a power of two, so its highest set bit is the FFT order: 1024 gives 10.
    const auto ordre = juce::findHighestSetBit (static_cast<juce::uint32> (longueur));
    const auto cases = longueur / 2 + 1;
    const auto largeurCase = fs / longueur;
    // At 48 kHz with 1024 points a bin is 46.875 Hz wide, so these are bins 2, 86 and 341. The cap
    // at half the length keeps low sample rates inside the spectrum.
    const auto k60 = static_cast<int> (std::ceil (60.0 / largeurCase));
    const auto k4k = static_cast<int> (std::ceil (4000.0 / largeurCase));
    const auto k16k = std::min (static_cast<int> (std::floor (16000.0 / largeurCase)), longueur / 2);

    std::vector<float> fenetre (static_cast<size_t> (longueur));
    for (int i = 0; i < longueur; ++i)
        fenetre[static_cast<size_t> (i)] = static_cast<float> (
            0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / longueur));

    // Channels past the second are ignored; with no channel at all both pointers stay null and the
    // frames are silent.
    const auto canaux = std::min (capture.getNumChannels(), 2);
    const float* gauche = canaux > 0 ? capture.getReadPointer (0) : nullptr;
    const float* droite = canaux > 1 ? capture.getReadPointer (1) : nullptr;

    juce::dsp::FFT fft (ordre);
    // The transform works in place and needs twice the frame length.
    std::vector<float> travail (static_cast<size_t> (2 * longueur));
    const auto pas = longueur / 2;
    // Frames overlap by half, and the early return guarantees at least one. Trailing samples that
    // do not fill a frame are skipped: 48000 samples with 1024-point frames give 92.
    const auto nombreTrames = (n - longueur) / pas + 1;

    // Every frame's power spectrum is kept until the loudest frame is known.
    std::vector<float> spectres (static_cast<size_t> (nombreTrames) * static_cast<size_t> (cases));
    std::vector<double> niveaux (static_cast<size_t> (nombreTrames));
    std::vector<double> parts (static_cast<size_t> (nombreTrames));
    // The level of pure silence, since 10 log10 (1e-30) is -300.
    auto maxNiveau = -300.0;

    for (int trame = 0; trame < nombreTrames; ++trame)
    {
        const auto pos = trame * pas;
        // The previous transform left its output here, so the whole buffer is cleared, including
        // the half that the samples do not overwrite.
        std::fill (travail.begin(), travail.end(), 0.0f);
        for (int i = 0; i < longueur; ++i)
        {
            float x = 0.0f;
            if (droite != nullptr)
                x = (gauche[pos + i] + droite[pos + i]) * 0.5f;
            else if (gauche != nullptr)
                x = gauche[pos + i];
            travail[static_cast<size_t> (i)] = x * fenetre[static_cast<size_t> (i)];
        }

        fft.performFrequencyOnlyForwardTransform (travail.data(), true);

        auto* puissance = spectres.data() + static_cast<size_t> (trame) * static_cast<size_t> (cases);
        for (int k = 0; k < cases; ++k)
            puissance[k] = travail[static_cast<size_t> (k)] * travail[static_cast<size_t> (k)];

        double voix = 0.0, aigu = 0.0;
        for (int k = k60; k <= k16k; ++k)
            voix += puissance[k];
        for (int k = k4k; k <= k16k; ++k)
            aigu += puissance[k];

        const auto niveau = 10.0 * std::log10 (voix + 1e-30);
        niveaux[static_cast<size_t> (trame)] = niveau;
        // A silent frame gets a share of 0 instead of dividing zero by zero.
        parts[static_cast<size_t> (trame)] = voix > 1e-30 ? aigu / voix : 0.0;
        if (niveau > maxNiveau)
            maxNiveau = niveau;
    }

    std::vector<double> somme (static_cast<size_t> (cases), 0.0);
    const auto dernierSegment = reperage.segmentsSifflants.size() - 1;
    for (int trame = 0; trame < nombreTrames; ++trame)
    {
        const auto niveau = niveaux[static_cast<size_t> (trame)];
        // Sibilant means at least 30 % of the 60 Hz to 16 kHz power lies above 4 kHz, within 30 dB
        // of the loudest frame and above an absolute floor. The negated form also drops a frame
        // whose level is NaN.
        if (! (parts[static_cast<size_t> (trame)] >= 0.3 && niveau >= maxNiveau - 30.0 && niveau >= -150.0))
            continue;

        ++reperage.nombreTrames;
        const auto* puissance = spectres.data() + static_cast<size_t> (trame) * static_cast<size_t> (cases);
        for (int k = 0; k < cases; ++k)
            somme[static_cast<size_t> (k)] += puissance[k];
        // A frame marks only the segment holding its centre. At 48 kHz frame 27 is centred on
        // sample 14336, in segment 0, and frame 28 on 14848, in segment 1.
        const auto centre = static_cast<size_t> ((trame * pas + longueur / 2) / seg);
        reperage.segmentsSifflants[std::min (centre, dernierSegment)] = true;
    }

    if (reperage.nombreTrames > 0)
    {
        reperage.frequenceCrete = frequenceCreteBandes (somme, longueur, fs);
        reperage.frequenceProposee = proposerFrequence (reperage.frequenceCrete);
    }
    return reperage;
}

// Slides a band of one semitone either side over 4 to 10 kHz and returns the centre, in Hz, of the
// one with the highest mean power. The mean matters because bands widen with frequency: with
// 46.875 Hz bins, bin 86 averages 10 bins and bin 171 averages 20. Equal means keep the lowest
// frequency; an invalid input, or no bin in range, gives 0.
double frequenceCreteBandes (const std::vector<double>& spectreSomme, int longueur, double fs)
{
    if (longueur <= 0 || ! frequenceValide (fs))
        return 0.0;

    const auto largeurCase = fs / longueur;
    const auto derniere = std::min (longueur / 2, static_cast<int> (spectreSomme.size()) - 1);
    const auto demiTon = std::pow (2.0, 1.0 / 12.0);
    const auto k4k = static_cast<int> (std::ceil (4000.0 / largeurCase));
    const auto k10k = std::min (static_cast<int> (std::floor (10000.0 / largeurCase)), longueur / 2);

    auto meilleure = -1.0;
    auto crete = 0.0;
    for (int k = k4k; k <= k10k; ++k)
    {
        const auto f = k * largeurCase;
        const auto bas = std::max (static_cast<int> (std::ceil (f / demiTon / largeurCase)), 1);
        const auto haut = std::min (static_cast<int> (std::floor (f * demiTon / largeurCase)), longueur / 2);
        double somme = 0.0;
        for (int j = bas; j <= std::min (haut, derniere); ++j)
            somme += spectreSomme[static_cast<size_t> (j)];
        // The divisor is the full band width, so bins missing from a short spectrum count as zero
        // power.
        const auto moyenne = somme / std::max (haut - bas + 1, 1);
        if (moyenne > meilleure)
        {
            meilleure = moyenne;
            crete = f;
        }
    }
    return crete;
}

// Places Frequency below the peak, in 10 Hz steps: a peak at 8000 Hz gives 6150, while one at 4000
// gives 3080, raised to 3500.
double proposerFrequence (double frequenceCrete) noexcept
{
    return std::clamp (10.0 * std::round (frequenceCrete / 1.3 / 10.0), 3500.0, 9000.0);
}

// Keeps the largest reduction the engine reports in each segment. The engine is created anew on
// every call, so one trial's state cannot colour the next.
std::vector<double> reductionParSegment (const juce::AudioBuffer<float>& capture, double fs, const Reglages& reglages)
{
    const auto n = capture.getNumSamples();
    const auto seg = longueurSegment (fs);
    std::vector<double> valeurs (static_cast<size_t> (nombreSegments (n, seg)), 0.0);
    if (n <= 0)
        return valeurs;

    // The engine gets at least one channel, left silent if the capture has none.
    const auto canaux = std::clamp (capture.getNumChannels(), 1, 2);
    const auto canauxLus = std::min (capture.getNumChannels(), canaux);

    MoteurSifflantes moteur;
    moteur.preparer (fs);
    const auto latence = static_cast<int> (moteur.latenceEchantillons());

    juce::AudioBuffer<float> travail (canaux, blocMoteur);
    std::vector<float> reduction (static_cast<size_t> (blocMoteur), 0.0f);
    // Running on for the latency lets the last capture samples come out of the engine.
    const auto total = static_cast<juce::int64> (n) + latence;

    for (juce::int64 debut = 0; debut < total; debut += blocMoteur)
    {
        const auto b = static_cast<int> (debut);
        const auto m = static_cast<int> (std::min<juce::int64> (blocMoteur, total - debut));
        travail.clear();
        // Past the end of the capture the block stays silent, flushing the look-ahead.
        const auto lus = std::max (0, std::min (b + m, n) - b);
        for (int c = 0; c < canauxLus; ++c)
            if (lus > 0)
                travail.copyFrom (c, 0, capture, c, b, lus);

        moteur.traiter (travail.getArrayOfWritePointers(), canaux, m, reglages, reduction.data(), nullptr, nullptr);

        for (int i = 0; i < m; ++i)
        {
            // Shifts the reduction back by the latency to line it up with the capture's segments;
            // values before its first sample or past its last are dropped.
            const auto j = b + i - latence;
            if (j < 0 || j >= n)
                continue;
            auto& valeur = valeurs[static_cast<size_t> (j / seg)];
            valeur = std::max (valeur, static_cast<double> (reduction[static_cast<size_t> (i)]));
        }
    }
    return valeurs;
}

// Nearest-rank percentile over the marked segments, 0 if there are none. With 0.9, 12 values give
// rank 11, and up to nine values simply give the largest.
double centileReduction (const std::vector<double>& valeurs, const std::vector<bool>& segments, double fraction)
{
    std::vector<double> retenues;
    const auto taille = std::min (valeurs.size(), segments.size());
    for (size_t s = 0; s < taille; ++s)
        if (segments[s])
            retenues.push_back (valeurs[s]);
    if (retenues.empty())
        return 0.0;

    std::sort (retenues.begin(), retenues.end());
    const auto k = static_cast<int> (retenues.size());
    const auto rang = std::clamp (static_cast<int> (std::ceil (k * fraction)), 1, k);
    return retenues[static_cast<size_t> (rang - 1)];
}

std::optional<double> choisirSeuil (const std::function<double (double)>& reductionPourSeuil)
{
    const auto a = reductionPourSeuil (seuilBas);
    const auto e = reductionPourSeuil (seuilHaut);
    // Less than 1 dB at the lowest, most sensitive Threshold means there is nothing worth
    // treating.
    if (a < 1.0)
        return std::nullopt;
    if (a <= reductionVisee)
        return seuilBas;
    if (e >= reductionVisee)
        return seuilHaut;

    // The reduction falls as Threshold rises: keep the highest Threshold that still
    // calms the loudest sibilants by 5 dB.
    auto bas = seuilBas, haut = seuilHaut;
    // The lower bound always reaches the target and the upper one never does; 12 halvings reduce
    // the gap to 1/4096 of the range.
    for (int pas = 0; pas < 12; ++pas)
    {
        const auto milieu = (bas + haut) / 2.0;
        if (reductionPourSeuil (milieu) >= reductionVisee)
            bas = milieu;
        else
            haut = milieu;
    }
    return arrondirAuPas ((bas + haut) / 2.0, 0.5);
}

juce::String texteKiloHertz (double frequence)
{
    return texteDecimal (frequence / 1000.0);
}

juce::String texteSeuil (double seuil)
{
    return texteNombre (arrondirAuPas (seuil, 0.5));
}

juce::String resumer (double frequenceProposee, double seuil, double reduction)
{
    return utf8 ("Les « s » à partir de ") + texteKiloHertz (frequenceProposee) + " kHz, Threshold "
           + texteSeuil (seuil) + " dB" + utf8 (" → les plus forts calmés de ") + texteNombre (reduction, 0) + " dB";
}

// Fills either the error or the values and summary. The engine is not run at all when no sibilant
// frame was found.
Resultat analyserCapture (const juce::AudioBuffer<float>& capture, double fs)
{
    Resultat resultat;
    const auto reperage = reperageSifflantes (capture, fs);
    if (reperage.nombreTrames == 0)
    {
        resultat.erreur = raisonSansSifflante();
        return resultat;
    }

    // Everything but Frequency and Threshold stays at its default.
    Reglages reglages;
    reglages.seuil = static_cast<float> (seuilBas);
    reglages.frequence = static_cast<float> (reperage.frequenceProposee);

    // The two ends are computed once: the bisection and the last pass reuse them.
    std::optional<double> aBas, aHaut;
    // Each uncached call runs the engine over the whole capture, so a full search costs at most 15
    // runs: two ends, 12 halvings and the final measurement.
    const auto reductionPourSeuil = [&] (double seuil)
    {
        if (seuil <= seuilBas && aBas)
            return *aBas;
        if (seuil >= seuilHaut && aHaut)
            return *aHaut;
        auto essai = reglages;
        essai.seuil = static_cast<float> (seuil);
        const auto valeur = centileReduction (reductionParSegment (capture, fs, essai),
                                              reperage.segmentsSifflants, fractionCentile);
        if (seuil <= seuilBas)
            aBas = valeur;
        else if (seuil >= seuilHaut)
            aHaut = valeur;
        return valeur;
    };

    const auto seuil = choisirSeuil (reductionPourSeuil);
    // Sibilant frames were found, but the engine barely reduces them even at the lowest Threshold;
    // the user gets the same message.
    if (! seuil)
    {
        resultat.erreur = raisonSansSifflante();
        return resultat;
    }

    // Measured again because the chosen Threshold was rounded after the bisection; the summary
    // must quote the reduction at the value actually proposed.
    const auto atteinte = reductionPourSeuil (*seuil);
    const auto frequence = static_cast<float> (reperage.frequenceProposee);
    // The settings the search leaves alone are listed too, at their defaults, so the result spells
    // out a value for each.
    resultat.valeurs = { { plages::mode.id, plages::mode.defaut },     { plages::plage.id, plages::plage.defaut },
                         { plages::ecoute.id, plages::ecoute.defaut }, { plages::mix.id, plages::mix.defaut },
                         { plages::sortie.id, plages::sortie.defaut }, { plages::frequence.id, frequence },
                         { plages::seuil.id, static_cast<float> (*seuil) } };
    resultat.resume = resumer (reperage.frequenceProposee, *seuil, atteinte);
    return resultat;
}
} // namespace velmora::autoreglage
