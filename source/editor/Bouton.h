#pragma once

#include "editor/SibilorEditor.h"

#include <functional>

// A rotary knob bound to one parameter. An invisible framework slider over the knob
// face takes the mouse, so dragging, double-click reset and host gestures are the
// framework's; the knob paints everything itself.
class SibilorEditor::Bouton : public juce::Component, public juce::SettableTooltipClient
{
public:
    using Formateur = std::function<juce::String (double)>;

    Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& idParametre, const char* titre,
            bool grand, int styleSortie, Formateur texteValeur, const juce::String& texteMin,
            const juce::String& texteMax, const char* indication);
    ~Bouton() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The slider is what lies under the mouse, so it carries the help text too: the
    // framework's tooltip window asks only the component under the mouse.
    void setTooltip (const juce::String& texte) override;

    juce::Slider& slider() noexcept { return curseur; }
    // The knob body as last drawn, at the screen's physical pixels (for the tests).
    const juce::Image& corpsEnCache() const noexcept { return corps; }
    juce::String texteAffiche() const { return texteValeur ? texteValeur (curseur.getValue()) : juce::String(); }
    // The texts at the two ends of the scale.
    std::pair<juce::String, juce::String> textesBornes() const { return { texteMin, texteMax }; }

    // The sizes of one of the two layouts.
    struct Geometrie
    {
        float hauteurTitre, policeTitre, centreY, rayon, epaisseurArc, rayonCorps;
        int coteCurseur, distanceGlisser, intervalles;
        float tickInterieur, tickMajeur, tickMineur, rayonEtiquettes, policeEtiquettes;
        int stries;
        float ombreAiguille, largeurAiguille, policeValeur, hauteurValeur, centreValeur;
    };
    static const Geometrie& geometrie (bool grand) noexcept;

    // Angles from twelve o'clock, clockwise: the arc spans -3π/4 … +3π/4.
    static constexpr float angleDebut = -0.75f * juce::MathConstants<float>::pi;
    static constexpr float balayage = 1.5f * juce::MathConstants<float>::pi;

    // The value's angle, and where its sweep starts (the top for a range around 0).
    float angleValeur();
    float angleOrigine();

private:
    bool bipolaire() const;
    juce::Colour couleurAccent() const;
    juce::Colour couleurPointe() const;
    void dessinerArcs (juce::Graphics& g, juce::Point<float> c, float aValeur, float aOrigine) const;
    void dessinerGraduations (juce::Graphics& g, juce::Point<float> c) const;
    void dessinerEtiquettes (juce::Graphics& g, juce::Point<float> c) const;
    void dessinerCorps (juce::Graphics& g, juce::Point<float> c) const;
    void poserCorps (juce::Graphics& g, juce::Point<float> c);
    void dessinerAiguille (juce::Graphics& g, juce::Point<float> c, float angle, bool balaye) const;
    void dessinerTextes (juce::Graphics& g) const;

    juce::Slider curseur;
    std::unique_ptr<juce::SliderParameterAttachment> attache;
    juce::String titre, texteMin, texteMax, indication;
    bool grand;
    int styleSortie;
    Formateur texteValeur;

    // The knob body (shadow, body, knurling, cap, highlight) depends on nothing but
    // the layout, so it is drawn once per pixel scale and then blitted. It is drawn at
    // the screen's physical pixels, with the fraction of a pixel where its square
    // starts (at 1.25 or 1.5 a knob rarely starts on a whole pixel), and copied pixel
    // for pixel: an image scaled or moved by a fraction would be resampled, and blurred.
    juce::Image corps;
    float echelleCorps = 0.0f;
    juce::Point<float> phaseCorps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bouton)
};
