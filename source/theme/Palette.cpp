#include "theme/Palette.h"

namespace velmora::theme
{
namespace
{
// The half-transparent text tones of the dark palette are its main text colour
// with less alpha.
juce::Colour texteSombre (juce::uint8 alpha)
{
    return juce::Colour (0xffe6f0ef).withAlpha (alpha);
}
} // namespace

const Palette sombre {
    juce::Colour (0xff060909),      // fond
    juce::Colour (0xff0e1514),      // fondControle
    juce::Colour (0xff1b2827),      // bordureEcran
    juce::Colour (0xff2a3a39),      // bordure
    juce::Colour (0xff2a3a39),      // fondSurvol
    juce::Colour (0xffe6f0ef),      // texte
    juce::Colour (0xffbfd0ce),      // texteSecondaire
    texteSombre (0x8c),             // texteDiscret
    texteSombre (0x73),             // etiquetteAxe
    texteSombre (0x80),             // etiquetteFrequence
    texteSombre (0x99),             // titrePanneau
    texteSombre (0x80),             // graduation
    juce::Colour (0xff22c55e),      // vert
    juce::Colour (0xffef4444),      // rouge
    juce::Colour (0xfff59e0b),      // ambre
    juce::Colour (0xff121b1a),      // panneauHaut
    juce::Colour (0xff090e0d),      // panneauBas
    juce::Colour (0xff000000),      // separateur
    juce::Colour (0xffffffff),      // reflet
    juce::Colour (0xff0a1211),      // fondEcranHaut
    juce::Colour (0xff030606),      // fondEcranBas
    juce::Colour (0x172ee6d0),      // grille
    juce::Colour (0x302ee6d0),      // grilleForte
    juce::Colour (0xff95a5a2),      // voix
    juce::Colour (0xff1a2423),      // pisteBouton
    juce::Colour (0xfff1f5f4),      // ligneSeuil
    turquoise,                      // accent
    turquoiseClair,                 // accentSortie
    turquoiseClair.withAlpha ((juce::uint8) 0xe6), // texteAccent
    turquoiseFonce.withAlpha ((juce::uint8) 0xeb), // fondBandeau
    turquoise,                      // voyant
    turquoiseClair,                 // voyantClair
    juce::Colour (0xff223030),      // voyantEteint
    juce::Colour (0xffffffff),      // logoTexte
    turquoiseClair,                 // logoDebut
    juce::Colour (0xff14c8b4),      // logoFin
};

const Palette clair {
    juce::Colour (0xfff4f3f8),      // fond
    juce::Colour (0xffffffff),      // fondControle
    juce::Colour (0xffdddbe6),      // bordureEcran
    juce::Colour (0xffcbc8d8),      // bordure
    juce::Colour (0xfff3f1f7),      // fondSurvol
    juce::Colour (0xff17151f),      // texte
    juce::Colour (0xff4b485e),      // texteSecondaire
    juce::Colour (0xff6d6a80),      // texteDiscret
    juce::Colour (0xff6d6a80),      // etiquetteAxe
    juce::Colour (0xff6d6a80),      // etiquetteFrequence
    juce::Colour (0xff5c596f),      // titrePanneau
    juce::Colour (0xffb3afc2),      // graduation
    juce::Colour (0xff177a43),      // vert
    juce::Colour (0xffc93a45),      // rouge
    juce::Colour (0xff9a5a08),      // ambre
    juce::Colour (0xffffffff),      // panneauHaut
    juce::Colour (0xfffaf9fc),      // panneauBas
    juce::Colour (0xffb9b6c6),      // separateur
    juce::Colour (0xffffffff),      // reflet
    juce::Colour (0xffffffff),      // fondEcranHaut
    juce::Colour (0xfffaf9fc),      // fondEcranBas
    juce::Colour (0x1f17151f),      // grille
    juce::Colour (0x4d097a6e),      // grilleForte
    juce::Colour (0xff6f7d7b),      // voix
    juce::Colour (0xffe6e4ee),      // pisteBouton
    juce::Colour (0xff17151f),      // ligneSeuil
    juce::Colour (0xff097a6e),      // accent
    juce::Colour (0xff4b485e),      // accentSortie
    juce::Colour (0xff097a6e),      // texteAccent
    juce::Colour (0xebe3f6f3),      // fondBandeau
    juce::Colour (0xff12b8a6),      // voyant
    turquoise,                      // voyantClair
    juce::Colour (0xffcfccd9),      // voyantEteint
    juce::Colour (0xff17151f),      // logoTexte
    juce::Colour (0xff12b8a6),      // logoDebut
    juce::Colour (0xff0a6b62),      // logoFin
};

const Palette* paletteActuelle = &sombre;
} // namespace velmora::theme
