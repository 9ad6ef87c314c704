#pragma once

// Signals, engine runs and measurements shared by the engine's tests and benchmarks.

#include "dsp/MoteurSifflantes.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace essai
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sinus (double frequence, double amplitude, int nombre, double fs = 48000.0,
                                 double phase = 0.0)
{
    std::vector<float> s (static_cast<size_t> (nombre));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequence * static_cast<double> (i) / fs + phase));
    return s;
}

inline std::vector<float> silence (int nombre)
{
    return std::vector<float> (static_cast<size_t> (nombre), 0.0f);
}

inline std::vector<float> operator+ (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

inline std::vector<float> suite (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A steady noise band: equal-power tones every 50 Hz from `basse` to `haute` with
// reproducible random phases, scaled to a mean power (mean square) of `puissance`.
inline std::vector<float> bandeBruit (double basse, double haute, double puissance, int nombre,
                                      double fs = 48000.0, uint32_t graine = 1)
{
    std::mt19937 alea (graine);
    std::vector<double> somme (static_cast<size_t> (nombre), 0.0);
    int nombreRaies = 0;
    for (double f = basse; f <= haute + 1e-9; f += 50.0, ++nombreRaies)
    {
        const auto phase = 2.0 * pi * static_cast<double> (alea()) / 4294967296.0;
        for (size_t i = 0; i < somme.size(); ++i)
            somme[i] += std::sin (2.0 * pi * f * static_cast<double> (i) / fs + phase);
    }
    // Each unit tone has a mean square of 1/2.
    const auto echelle = std::sqrt (puissance / (0.5 * nombreRaies));
    std::vector<float> s (somme.size());
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float> (somme[i] * echelle);
    return s;
}

inline std::vector<float> bruitBlanc (double amplitude, int nombre, uint32_t graine = 7)
{
    std::mt19937 alea (graine);
    std::vector<float> s (static_cast<size_t> (nombre));
    for (auto& v : s)
        v = static_cast<float> (amplitude * (static_cast<double> (alea()) / 2147483648.0 - 1.0));
    return s;
}

// A voice-like test signal: 100 ms segments cycling through a vowel (harmonics of
// 150 Hz up to 3 kHz), a sibilant (twice-differentiated white noise, strong above
// 5 kHz), a quieter vowel and a pause, so every part of the detector moves.
inline std::vector<float> voixSynthetique (int nombre, double fs = 48000.0, uint32_t graine = 3)
{
    std::mt19937 alea (graine);
    std::vector<float> s (static_cast<size_t> (nombre), 0.0f);
    const auto segment = static_cast<size_t> (0.1 * fs);
    double precedent = 0.0, difference = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const auto t = static_cast<double> (i) / fs;
        const auto blanc = static_cast<double> (alea()) / 2147483648.0 - 1.0;
        const auto premiere = blanc - precedent;
        const auto seconde = premiere - difference;
        precedent = blanc;
        difference = premiere;

        double v = 0.0;
        switch ((i / segment) % 4)
        {
            case 0:
            case 2:
                for (int h = 1; h * 150 <= 3000; ++h)
                    v += std::sin (2.0 * pi * 150.0 * h * t) / h;
                v *= (i / segment) % 4 == 0 ? 0.2 : 0.05;
                break;
            case 1:
                v = 0.08 * seconde;
                break;
            default:
                break;
        }
        s[i] = static_cast<float> (v);
    }
    return s;
}

// Everything one run of the engine produces; the relative level as the engine gives it
// (power ratios) and as each sample's level in dB.
struct Passe
{
    std::vector<float> gauche, droite, reduction, aigu, relatif;
    std::vector<double> rapports;

    void convertirRapports()
    {
        relatif.resize (rapports.size());
        for (size_t i = 0; i < rapports.size(); ++i)
            relatif[i] = static_cast<float> (MoteurSifflantes::niveauRelatifDb (rapports[i]));
    }
};

// Runs `entreeGauche` (and `entreeDroite` when not empty: stereo) through the engine in
// blocks of `taille` samples with the same settings, recording the three arrays.
inline Passe passer (MoteurSifflantes& moteur, const Reglages& reglages, std::vector<float> entreeGauche,
                     std::vector<float> entreeDroite = {}, int taille = 512)
{
    Passe p;
    p.gauche = std::move (entreeGauche);
    p.droite = std::move (entreeDroite);
    const auto n = p.gauche.size();
    p.reduction.assign (n, -1.0f);
    p.aigu.assign (n, -1.0f);
    p.rapports.assign (n, -1.0);
    const auto stereo = ! p.droite.empty();

    for (size_t debut = 0; debut < n; debut += static_cast<size_t> (taille))
    {
        const auto m = static_cast<int> (std::min (static_cast<size_t> (taille), n - debut));
        float* canaux[2] = { p.gauche.data() + debut, stereo ? p.droite.data() + debut : nullptr };
        moteur.traiter (canaux, stereo ? 2 : 1, m, reglages, p.reduction.data() + debut,
                        p.aigu.data() + debut, p.rapports.data() + debut);
    }
    p.convertirRapports();
    return p;
}

inline Passe passer (double fs, const Reglages& reglages, std::vector<float> entreeGauche,
                     std::vector<float> entreeDroite = {}, int taille = 512)
{
    MoteurSifflantes moteur;
    moteur.preparer (fs);
    return passer (moteur, reglages, std::move (entreeGauche), std::move (entreeDroite), taille);
}

inline double moyenne (const std::vector<float>& s, size_t debut, size_t fin)
{
    double somme = 0.0;
    for (size_t i = debut; i < fin; ++i)
        somme += static_cast<double> (s[i]);
    return somme / static_cast<double> (fin - debut);
}

inline double puissanceMoyenne (const std::vector<float>& s, size_t debut, size_t fin)
{
    double somme = 0.0;
    for (size_t i = debut; i < fin; ++i)
        somme += static_cast<double> (s[i]) * static_cast<double> (s[i]);
    return somme / static_cast<double> (fin - debut);
}

inline double decibels (double rapportPuissance)
{
    return 10.0 * std::log10 (rapportPuissance);
}

// Amplitude of the component at `frequence` over [debut, debut + nombre); exact for
// tones with a whole number of periods in the window.
inline double amplitudeA (const std::vector<float>& s, double frequence, size_t debut, size_t nombre,
                          double fs = 48000.0)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < nombre; ++i)
    {
        const auto angle = 2.0 * pi * frequence * static_cast<double> (debut + i) / fs;
        re += static_cast<double> (s[debut + i]) * std::cos (angle);
        im += static_cast<double> (s[debut + i]) * std::sin (angle);
    }
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (nombre);
}

// Magnitude (dB) of the detection high-pass: fourth-order Butterworth, bilinear with
// pre-warping at the cutoff.
inline double passeHautDb (double f, double coupure, double fs)
{
    const auto w = std::tan (pi * f / fs) / std::tan (pi * coupure / fs);
    const auto e = std::pow (w, 8.0);
    return decibels (e / (1.0 + e));
}

inline Reglages reglagesEcoute (float frequence = 6000.0f)
{
    Reglages r;
    r.frequence = frequence;
    r.ecoute = true;
    return r;
}
} // namespace essai
