#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace velmora::theme
{
// The window's background: the embedded picture scaled to cover the window, with the
// shadows of the cards baked in, rendered once per pixel size, layout and palette at
// the screen's physical resolution and then drawn as one image per paint. The owner
// may bake its own unchanging drawing (`decor`, in window coordinates) over it too.
class FondCache
{
public:
    struct Carte
    {
        float x = 0.0f, y = 0.0f, largeur = 0.0f, hauteur = 0.0f, rayon = 0.0f;
    };

    FondCache (const void* donneesJpeg, size_t tailleJpeg);

    // Drawn over the picture and the shadows when the cache is rendered.
    std::function<void (juce::Graphics&)> decor;

    // New cards (new layout): the next paint renders again.
    void poserCartes (std::vector<Carte> nouvellesCartes);

    // Draws the background of a window of `largeur` × `hauteur`. Returns whether the
    // decor came with it: with the dark palette the window is a flat fill instead,
    // and the owner draws its decor itself.
    bool dessiner (juce::Graphics& g, int largeur, int hauteur);

    // What was rendered last, and how often: for the tests and the benchmark.
    const juce::Image& imageRendue() const noexcept { return rendu; }
    int nombreRendus() const noexcept { return rendus; }

    static inline const juce::Colour couleurSansImage { 0xff1a1a22 };

private:
    void rendre (int largeurPixels, int hauteurPixels, float echelle);

    const void* donnees;
    size_t taille;
    juce::Image decode;
    juce::Image rendu;
    std::vector<Carte> cartes;
    const void* paletteRendue = nullptr;
    int rendus = 0;
};
} // namespace velmora::theme
