#pragma once

#include "Attendre.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Small helpers shared by the window's tests.
namespace outilsFenetre
{
// The window's tests wait and pump as every test does.
using essai::attendre;
using essai::pomper;

// The direct children of `parent` that are of `Type`, in their order.
template <typename Type>
std::vector<Type*> enfants (juce::Component& parent)
{
    std::vector<Type*> trouves;
    for (auto* enfant : parent.getChildren())
        if (auto* t = dynamic_cast<Type*> (enfant))
            trouves.push_back (t);
    return trouves;
}

// One tick's worth of a voice at 48 kHz (about 33 ms): three host blocks of 480 samples
// from `lu` on, looping over the voice.
inline void jouerUnTour (juce::AudioProcessor& processeur, const juce::AudioBuffer<float>& voix, int& lu)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < 3; ++b, lu = (lu + 480) % (voix.getNumSamples() - 480))
    {
        juce::AudioBuffer<float> bloc (2, 480);
        for (int c = 0; c < 2; ++c)
            bloc.copyFrom (c, 0, voix, c, lu, 480);
        processeur.processBlock (bloc, midi);
    }
}

// A release of the left button at (x, y) of a component, as the framework delivers it,
// for a handler called directly.
inline juce::MouseEvent relache (juce::Component& c, float x, float y)
{
    const auto maintenant = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, maintenant, { x, y }, maintenant, 1, false };
}

inline int ecart (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

// "is close to" with the colour in hexadecimal in the failure message.
inline ::testing::AssertionResult proche (juce::Colour vu, juce::Colour attendu, int tolerance)
{
    if (ecart (vu, attendu) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "vu " << vu.toDisplayString (false) << ", attendu "
                                         << attendu.toDisplayString (false) << " (tolérance " << tolerance << ")";
}

inline float luminance (juce::Colour c)
{
    return 0.2126f * (float) c.getRed() + 0.7152f * (float) c.getGreen() + 0.0722f * (float) c.getBlue();
}

// How many pixels of `zone` are within `tolerance` of `couleur`.
inline int compter (const juce::Image& image, juce::Rectangle<int> zone, juce::Colour couleur, int tolerance)
{
    int n = 0;
    for (int y = zone.getY(); y < zone.getBottom(); ++y)
        for (int x = zone.getX(); x < zone.getRight(); ++x)
            if (ecart (image.getPixelAt (x, y), couleur) <= tolerance)
                ++n;
    return n;
}

// Points of the window at the layout's coordinates (980 × 624).
namespace points
{
inline const juce::Point<int> fondSousLeStatut { 5, 600 };
inline const juce::Point<int> carteEcran { 30, 250 };
inline const juce::Point<int> cartePanneau { 300, 530 };
inline const juce::Point<int> centreSeuil { 153, 416 };
inline const juce::Point<int> centresPetits[4] { { 394, 374 }, { 550, 374 }, { 706, 374 }, { 862, 374 } };
inline const juce::Point<int> segmentSplit { 390, 502 };
inline const juce::Point<int> segmentWide { 532, 502 };
inline const juce::Point<int> lampe { 736, 510 };
inline const juce::Point<int> boiteEcoute { 820, 510 };
inline const juce::Point<int> titreEcoute { 798, 478 };
} // namespace points
} // namespace outilsFenetre
