// Message-thread cost of one refresh tick. First the display alone: with audio flowing
// (the 4096-point analysis, the history and the repaint of what changed, painted into an
// image as the window would), and without new audio once everything has fallen (which
// must cost almost nothing and repaint nothing). Goal with audio: under 2 ms on average
// and under 5 ms at worst. Then the whole window, as a user has it open: the editor's
// tick (link, display, Auto button, Auto text) and the paint of every region it made
// dirty, as the window's peer paints them, on screens of scale 1, 1.5 and 2, as a Linux
// peer paints and as a Windows one does. Goals at scale 1: under 1 ms a tick on average
// with a voice flowing, and at rest under 0.1 % of a core (33 µs a tick at 30 ticks a
// second). Times are the thread's CPU time; counters: the worst tick, repaints per tick,
// and for the window the painted area per tick in physical pixels and the paint's share
// of the time.

#include "hote/OutilsMoteur.h"
#include "editor/Ecran.h"
#include "editor/SibilorEditor.h"
#include "processor/SibilorProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int tailleBloc = 480;
constexpr int blocsParTour = 3; // about 33 ms of audio between two ticks

// A synthetic voice played through a processor in a loop, a tick's worth at a time.
struct VoixEnBoucle
{
    std::vector<float> echantillons = essai::voixSynthetique (96000, fs, 3);
    size_t lu = 0;
    juce::MidiBuffer midi;

    // Not inlined, so that a profiler tells the audio thread's work from the tick's.
    [[gnu::noinline]] void jouer (SibilorProcessor& processeur)
    {
        juce::AudioBuffer<float> bloc (2, tailleBloc);
        for (int b = 0; b < blocsParTour; ++b)
        {
            for (int c = 0; c < 2; ++c)
                bloc.copyFrom (c, 0, echantillons.data() + lu, tailleBloc);
            lu = (lu + tailleBloc) % (echantillons.size() - tailleBloc);
            processeur.processBlock (bloc, midi);
        }
    }
};

struct Banc
{
    SibilorProcessor processeur;
    SibilorEditor::Ecran ecran { processeur };
    VoixEnBoucle voix;
    // An opaque window paints into an image without alpha, as this one.
    juce::Image image { juce::Image::RGB, 948, 236, true };

    Banc()
    {
        processeur.setRateAndBufferSizeDetails (fs, tailleBloc);
        processeur.prepareToPlay (fs, tailleBloc);
        ecran.setBounds (0, 0, 948, 236);
    }

    void jouer() { voix.jouer (processeur); }

    // The tick as the editor's timer runs it, then the paint the repaint asks for.
    void tour()
    {
        const auto avant = ecran.repeints();
        ecran.rafraichir();
        if (ecran.repeints() != avant)
        {
            juce::Graphics g (image);
            ecran.paintEntireComponent (g, false);
        }
    }
};

// The message thread's own CPU time: on a machine shared with other work, wall time
// would mostly measure the waits for a core.
double secondesDuFil()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

void tourAvecAudio (benchmark::State& etat)
{
    Banc banc;
    for (int t = 0; t < 30; ++t) // a display that has already seen a second of voice
    {
        banc.jouer();
        banc.tour();
    }
    double pire = 0.0;
    const auto repeintsAvant = banc.ecran.repeints();
    for (auto _ : etat)
    {
        banc.jouer(); // the audio thread's work, not timed
        const auto debut = secondesDuFil();
        banc.tour();
        const auto duree = secondesDuFil() - debut;
        pire = std::max (pire, duree);
        etat.SetIterationTime (duree);
    }
    etat.counters["pire_ms"] = pire * 1000.0;
    etat.counters["repeints_par_tour"] =
        static_cast<double> (banc.ecran.repeints() - repeintsAvant) / static_cast<double> (etat.iterations());
}
BENCHMARK (tourAvecAudio)->UseManualTime()->Unit (benchmark::kMillisecond);

void tourSansAudio (benchmark::State& etat)
{
    Banc banc;
    for (int t = 0; t < 30; ++t)
    {
        banc.jouer();
        banc.tour();
    }
    // The host stops; the spectrum and the readout fall to rest.
    for (int t = 0; t < 200; ++t)
        banc.tour();
    double pire = 0.0;
    const auto repeintsAvant = banc.ecran.repeints();
    for (auto _ : etat)
    {
        const auto debut = secondesDuFil();
        banc.tour();
        const auto duree = secondesDuFil() - debut;
        pire = std::max (pire, duree);
        etat.SetIterationTime (duree);
    }
    etat.counters["pire_ms"] = pire * 1000.0;
    etat.counters["repeints"] = static_cast<double> (banc.ecran.repeints() - repeintsAvant);
}
BENCHMARK (tourSansAudio)->UseManualTime()->Unit (benchmark::kMicrosecond);

// What the window's peer would repaint: every region the components invalidate reaches
// the top-level component, which hands it to its cached image when it has one.
struct RegionsSales : juce::CachedComponentImage
{
    juce::RectangleList<int> regions;
    juce::Rectangle<int> tout;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        regions.add (tout);
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& zone) override
    {
        regions.add (zone);
        return false;
    }
    void releaseResources() override {}
};

// The window as a host shows it: the peer keeps the dirty regions in physical pixels,
// clips a context to them and scales it to the screen's scale before the editor paints.
// A Linux peer paints into an ARGB image whose regions it clears first, so every opaque
// image is blended in pixel by pixel; a Windows peer whose component is opaque, as the
// VST3 wrapper's is, paints into an RGB image it does not clear, into which an opaque
// image is copied row by row.
enum class Pair
{
    x11,
    win32
};

struct BancFenetre
{
    BancFenetre (float e, Pair p)
        : echelle (e),
          image (p == Pair::x11 ? juce::Image::ARGB : juce::Image::RGB, juce::roundToInt (SibilorEditor::largeur * e),
                 juce::roundToInt (SibilorEditor::hauteur * e), true)
    {
        processeur.setRateAndBufferSizeDetails (fs, tailleBloc);
        processeur.prepareToPlay (fs, tailleBloc);
        editeur = std::make_unique<SibilorEditor> (processeur);
        editeur->setVisible (true); // an invisible component invalidates nothing
        sales = new RegionsSales();
        sales->tout = editeur->getLocalBounds();
        editeur->setCachedComponentImage (sales);
        peindre(); // the first paint renders the background and the caches
    }

    void jouer() { voix.jouer (processeur); }

    // Paints the dirty regions, clipped to them, as the peer does.
    void peindre()
    {
        auto regions = sales->regions;
        sales->regions.clear();
        regions.clipTo (editeur->getLocalBounds());
        if (regions.isEmpty())
            return;
        juce::RectangleList<int> physiques;
        for (const auto& r : regions)
            physiques.add (r * static_cast<double> (echelle));
        for (const auto& r : physiques)
        {
            airePeinte += (int64_t) r.getWidth() * r.getHeight();
            if (image.getFormat() == juce::Image::ARGB) // only the Linux peer clears
                image.clear (r);
        }
        juce::LowLevelGraphicsSoftwareRenderer contexte (image, {}, physiques);
        contexte.addTransform (juce::AffineTransform::scale (echelle));
        juce::Graphics g (contexte);
        editeur->paintEntireComponent (g, true);
    }

    // The editor's tick, then the paint it asked for. Not inlined, so that a profiler
    // counts the ticks.
    [[gnu::noinline]] void tour()
    {
        editeur->rafraichir();
        const auto debut = secondesDuFil();
        peindre();
        secondesPeinture += secondesDuFil() - debut;
    }

    float echelle;
    SibilorProcessor processeur;
    std::unique_ptr<SibilorEditor> editeur;
    RegionsSales* sales = nullptr; // owned by the editor
    VoixEnBoucle voix;
    juce::Image image;
    double secondesPeinture = 0.0;
    int64_t airePeinte = 0;
};

void mesurerFenetre (benchmark::State& etat, BancFenetre& banc, bool audio)
{
    double pire = 0.0, total = 0.0;
    banc.secondesPeinture = 0.0;
    banc.airePeinte = 0;
    for (auto _ : etat)
    {
        if (audio)
            banc.jouer(); // the audio thread's work, not timed
        const auto debut = secondesDuFil();
        banc.tour();
        const auto duree = secondesDuFil() - debut;
        pire = std::max (pire, duree);
        total += duree;
        etat.SetIterationTime (duree);
    }
    const auto n = static_cast<double> (etat.iterations());
    etat.counters["pire_ms"] = pire * 1000.0;
    etat.counters["pixels_peints_par_tour"] = static_cast<double> (banc.airePeinte) / n;
    etat.counters["part_peinture"] = total > 0.0 ? banc.secondesPeinture / total : 0.0;
    // At 30 ticks a second, the share of one core the open window takes.
    etat.counters["part_d_un_coeur"] = total / n * (1000.0 / SibilorEditor::periodeMs);
}

// The arguments: the screen's scale in percent, then 1 for a Windows peer.
float echelleDe (const benchmark::State& etat)
{
    return static_cast<float> (etat.range (0)) / 100.0f;
}

Pair pairDe (const benchmark::State& etat)
{
    return etat.range (1) != 0 ? Pair::win32 : Pair::x11;
}

void fenetreAvecAudio (benchmark::State& etat)
{
    BancFenetre banc (echelleDe (etat), pairDe (etat));
    for (int t = 0; t < 30; ++t) // a window that has already seen a second of voice
    {
        banc.jouer();
        banc.tour();
    }
    mesurerFenetre (etat, banc, true);
}
BENCHMARK (fenetreAvecAudio)
    ->ArgNames ({ "echelle_pc", "windows" })
    ->ArgsProduct ({ { 100, 150, 200 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

void fenetreAuRepos (benchmark::State& etat)
{
    BancFenetre banc (echelleDe (etat), pairDe (etat));
    for (int t = 0; t < 30; ++t)
    {
        banc.jouer();
        banc.tour();
    }
    // The host stops; the spectrum and the readout fall to rest.
    for (int t = 0; t < 200; ++t)
        banc.tour();
    mesurerFenetre (etat, banc, false);
}
BENCHMARK (fenetreAuRepos)
    ->ArgNames ({ "echelle_pc", "windows" })
    ->ArgsProduct ({ { 100, 200 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
} // namespace
