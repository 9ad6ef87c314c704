#pragma once

#include <juce_graphics/juce_graphics.h>

// The X display the window tests run on. When DISPLAY is unset, the test program
// starts its own Xvfb on a free display number before main and stops it after;
// on that display it also owns the XSETTINGS selection, so that a test can switch
// the desktop's theme between light and dark the way a real desktop does.
namespace serveurX
{
// Whether a display is usable.
bool disponible();

// Whether the tests can switch the desktop's theme (only on their own Xvfb).
bool themeModifiable();

// Publishes a new desktop theme name ("Adwaita" or "Adwaita-dark").
void publierTheme (const char* nom);

// The screen's pixels in a rectangle of screen coordinates.
juce::Image capturer (juce::Rectangle<int> zone);

// Real pointer events through the XTEST extension, in screen coordinates.
void deplacer (juce::Point<int> position);
void appuyer();
void relacher();

// A move by (dx, dy) from wherever the pointer is: a slider that holds the pointer in
// place while it drags (its fine mode) still sees each step.
void deplacerDe (int dx, int dy);

// Wheel notches: positive turns it away from the user (up), negative towards.
void molette (int crans);

// Holds or lets go of the left Control key.
void controle (bool enfonce);
} // namespace serveurX
