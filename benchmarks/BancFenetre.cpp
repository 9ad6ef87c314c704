#include "editor/SibilorEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The window's paint cost on the message thread. The first paint renders the
// background (the picture scaled to the screen's pixels, the three card shadows);
// every later paint draws that cached image plus the header, panel, controls and
// status line. Goals for a full repaint after the first: under 5 ms at scale 1,
// under 15 ms at scale 2.
namespace
{
struct Fenetre
{
    Fenetre()
    {
        processeur.setRateAndBufferSizeDetails (48000.0, 512);
        processeur.prepareToPlay (48000.0, 512);
        editeur = std::make_unique<SibilorEditor> (processeur);
    }

    SibilorProcessor processeur;
    std::unique_ptr<SibilorEditor> editeur;
};

// Paints the whole window into `image` at `echelle` physical pixels per point,
// the way the framework paints a window on such a screen.
void peindre (SibilorEditor& editeur, juce::Image& image, float echelle)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (echelle));
    editeur.paintEntireComponent (g, true);
}

// An opaque window's peer paints into an RGB image, like this one.
juce::Image toile (float echelle)
{
    return { juce::Image::RGB, juce::roundToInt (SibilorEditor::largeur * echelle),
             juce::roundToInt (SibilorEditor::hauteur * echelle), true };
}

void BM_RepeindreFenetre (benchmark::State& etat)
{
    const auto echelle = (float) etat.range (0);
    Fenetre fenetre;
    auto image = toile (echelle);
    peindre (*fenetre.editeur, image, echelle); // renders the background once
    for (auto _ : etat)
        peindre (*fenetre.editeur, image, echelle);
    etat.counters["rendus_du_fond"] = fenetre.editeur->fond()->nombreRendus();
}
BENCHMARK (BM_RepeindreFenetre)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();

// A fresh window's first paint, background rendering included.
void BM_PremierePeinture (benchmark::State& etat)
{
    const auto echelle = (float) etat.range (0);
    auto image = toile (echelle);
    for (auto _ : etat)
    {
        etat.PauseTiming();
        auto fenetre = std::make_unique<Fenetre>();
        etat.ResumeTiming();
        peindre (*fenetre->editeur, image, echelle);
        etat.PauseTiming();
        fenetre.reset();
        etat.ResumeTiming();
    }
}
BENCHMARK (BM_PremierePeinture)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (10);
} // namespace
