/*
 * Finds a parameter in the processor's tree and sets it through reglerValeur, or records a test
 * failure when the ID is unknown.
 */
#include "Reglage.h"

#include "parametres/ReglerValeur.h"

#include <gtest/gtest.h>

namespace essai
{
void regler (SibilorProcessor& processeur, const juce::String& id, float valeur)
{
    auto* parametre = processeur.arbre().getParameter (id);
    if (parametre == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return;
    }
    reglerValeur (*parametre, valeur);
}
} // namespace essai
