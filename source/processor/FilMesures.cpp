#include "processor/FilMesures.h"

#include <cmath>
#include <limits>

SibilorProcessor::FilMesures::FilMesures (SibilorProcessor& proprietaire)
    : juce::Thread ("Sibilor mesures"), processeur (&proprietaire)
{
}

SibilorProcessor::FilMesures::~FilMesures()
{
    arreter();
}

void SibilorProcessor::FilMesures::arreter()
{
    signalThreadShouldExit();
    notify();
    stopThread (2000);
}

juce::var SibilorProcessor::FilMesures::construireMesures (const FluxMesures::Totaux& t)
{
    if (t.nombreEchantillons <= 0)
        return {};
    const auto n = static_cast<double> (t.nombreEchantillons);

    // An infinite input sample is off the scale; it is reported at the top of the float
    // range, since JSON has no infinity.
    auto entree = -150.0f;
    if (t.creteEntree > 0.0f)
        entree = std::max (-150.0f, 20.0f * std::log10 (std::min (t.creteEntree, std::numeric_limits<float>::max())));
    const auto moyenneAigu = t.sommeSifflantes / n;

    auto* objet = new juce::DynamicObject();
    objet->setProperty ("type", "mesures");
    objet->setProperty ("entree", entree);
    objet->setProperty ("reduction", t.sommeReduction / n);
    objet->setProperty ("reductionCrete", t.reductionCrete);
    objet->setProperty ("sifflantes", moyenneAigu > 1e-15 ? 10.0 * std::log10 (moyenneAigu) : -150.0);
    return juce::var (objet);
}

void SibilorProcessor::FilMesures::run()
{
    while (! threadShouldExit())
    {
        wait (300);
        if (threadShouldExit())
            break;

        const auto maintenant = juce::Time::getMillisecondCounterHiRes();
        // Drained on every pass, so a message always covers the last interval only.
        const auto totaux = processeur->fluxMesures.vider();
        const auto sonRecent = maintenant - processeur->fluxMesures.derniereActiviteMs() < 1000.0;

        if (processeur->membre.estRelie() && sonRecent && totaux.nombreEchantillons > 0)
            processeur->membre.envoyer (construireMesures (totaux));
    }
}
