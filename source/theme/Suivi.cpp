/*
 * Decides between the light and dark looks and reports changes. Every notification ends in
 * signaler, which drops a state already known.
 */
#include "theme/Suivi.h"

namespace velmora::theme
{
int modeForce = 0;

bool estSombre()
{
    if (modeForce == 1)
        return false;
    if (modeForce == 2)
        return true;
    return juce::Desktop::getInstance().isDarkModeActive();
}

Suivi::Suivi (std::function<void (bool)> rappelChangement)
    : rappel (std::move (rappelChangement)),
      etatSombre (estSombre())
{
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
}

Suivi::~Suivi()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
}

void Suivi::darkModeSettingChanged()
{
    signaler (estSombre());
}

void Suivi::signaler (bool sombre)
{
    if (sombre == etatSombre)
        return;
    // Stored before the call, so the callback already reads the new state from etatConnu.
    etatSombre = sombre;
    if (rappel)
        rappel (sombre);
}
} // namespace velmora::theme
