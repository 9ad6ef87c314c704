#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::theme
{
// The brand colours; several palette entries derive from them and a few drawings
// use them directly, whatever the palette.
inline const juce::Colour turquoise { 0xff2ee6d0 };
inline const juce::Colour turquoiseFonce { 0xff064a44 };
inline const juce::Colour turquoiseClair { 0xffa7fff3 };

// The colours every drawing of the window reads, through paletteActuelle.
struct Palette
{
    juce::Colour fond;
    juce::Colour fondControle;
    juce::Colour bordureEcran;
    juce::Colour bordure;
    juce::Colour fondSurvol;
    juce::Colour texte;
    juce::Colour texteSecondaire;
    juce::Colour texteDiscret;
    juce::Colour etiquetteAxe;
    juce::Colour etiquetteFrequence;
    juce::Colour titrePanneau;
    juce::Colour graduation;
    juce::Colour vert;
    juce::Colour rouge;
    juce::Colour ambre;
    juce::Colour panneauHaut;
    juce::Colour panneauBas;
    juce::Colour separateur;
    juce::Colour reflet;
    juce::Colour fondEcranHaut;
    juce::Colour fondEcranBas;
    juce::Colour grille;
    juce::Colour grilleForte;
    juce::Colour voix;
    juce::Colour pisteBouton;
    juce::Colour ligneSeuil;
    juce::Colour accent;
    juce::Colour accentSortie;
    juce::Colour texteAccent;
    juce::Colour fondBandeau;
    juce::Colour voyant;
    juce::Colour voyantClair;
    juce::Colour voyantEteint;
    juce::Colour logoTexte;
    juce::Colour logoDebut;
    juce::Colour logoFin;
};

extern const Palette sombre;
extern const Palette clair;

// The palette the components draw with. It starts at sombre; only the editor's
// appliquerTheme changes it.
extern const Palette* paletteActuelle;
} // namespace velmora::theme
