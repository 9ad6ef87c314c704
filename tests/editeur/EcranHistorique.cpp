// The history panel's bars, read from a real metering feed.
#include "editor/AxesEcran.h"
#include "editor/BarresHistorique.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Checks how BarresHistorique::calculer turns metering slots into rectangles. ecrireCases fills a
// FluxMesures with one slot per entry, then calculer reads the slots ending at a given history
// position and the tests compare its lists and peak with values worked out by hand. Both areas are
// 288 wide, so a slot is one pixel wide and the newest one sits against the right edge.
const juce::Rectangle<float> niveaux { 644.0f, 54.0f, 288.0f, 104.0f };
const juce::Rectangle<float> bande { 644.0f, 176.0f, 288.0f, 34.0f };

struct Case
{
    // niveau is in dB, reduction in positive dB and crete a linear peak.
    float niveau, reduction, crete;
};

// One sample per slot (a rate of 100 Hz), so each entry becomes exactly one slot.
void ecrireCases (FluxMesures& flux, const std::vector<Case>& cases)
{
    flux.preparer (100.0, 0);
    for (const auto& c : cases)
    {
        const float aigu = 0.0f;
        // The feed takes power ratios; the level comes back from the ratio to the float.
        const double rapport = std::pow (10.0, static_cast<double> (c.niveau) / 10.0);
        auto bloc = flux.commencerBloc();
        // Each pointer stands for an array of one sample, and the slot's peak is therefore crete
        // itself.
        flux.ajouterMorceau (bloc, &c.crete, &c.reduction, &aigu, &rapport, 1);
        flux.publierBloc (bloc, 1);
    }
}

// Copies in list order, so EXPECT_EQ compares exact coordinates and the order of the bars, oldest
// first.
std::vector<juce::Rectangle<float>> liste (const juce::RectangleList<float>& l)
{
    return { l.begin(), l.end() };
}
} // namespace

TEST (EcranHistorique, UneBarreEstCoupeeAuSeuilEtSaPartAuDessusEstAPart)
{
    FluxMesures flux;
    // Oldest first: below the plot, above the Threshold, on it, below it, past 20 dB of reduction.
    ecrireCases (flux, { { -70.0f, 3.0f, 0.2f }, { -10.0f, 6.0f, 0.5f }, { -20.0f, 0.04f, 0.1f },
                         { -30.0f, 0.0f, 0.0f }, { -100.0f, 25.0f, 0.0f } });
    const auto b = BarresHistorique::calculer (flux, flux.positionHistorique(), niveaux, bande, -20.0f);

    // Counts slots from the right edge at 932: the newest, x (1), starts at 931 and the oldest of
    // the five, x (5), at 927.
    const auto x = [] (int depuisLaDroite) { return 644.0f + 288.0f - static_cast<float> (depuisLaDroite); };
    const auto yT = axesEcran::yHistorique (-20.0, niveaux);
    const auto bas = niveaux.getBottom();
    using R = juce::Rectangle<float>;
    EXPECT_EQ (liste (b.dessusSeuil), (std::vector<R> { { x (4), axesEcran::yHistorique (-10.0, niveaux), 1.0f, yT - axesEcran::yHistorique (-10.0, niveaux) } }));
    // A level exactly on the Threshold gives a full bar below it and nothing above; the slots at
    // -70 and -100 dB give no bar.
    EXPECT_EQ (liste (b.sousSeuil), (std::vector<R> { { x (4), yT, 1.0f, bas - yT }, { x (3), yT, 1.0f, bas - yT },
                                                       { x (2), axesEcran::yHistorique (-30.0, niveaux), 1.0f, bas - axesEcran::yHistorique (-30.0, niveaux) } }));
    // Reduction bars don't depend on the level: the -70 dB slot still gets 3 / 20 × 34 = 5.1
    // pixels. 0.04 dB draws nothing, and 25 dB is capped at the full 34.
    EXPECT_EQ (liste (b.reduction), (std::vector<R> { { x (5), 176.0f, 1.0f, static_cast<float> (3.0 / 20.0) * 34.0f }, { x (4), 176.0f, 1.0f, static_cast<float> (6.0 / 20.0) * 34.0f },
                                                       { x (1), 176.0f, 1.0f, 34.0f } }));
    EXPECT_FLOAT_EQ (b.creteMax, 0.5f);
}

TEST (EcranHistorique, UnFluxNeufNeMontreRienEtNARienEntendu)
{
    FluxMesures flux;
    const auto b = BarresHistorique::calculer (flux, flux.positionHistorique(), niveaux, bande, -20.0f);
    EXPECT_TRUE (b.sousSeuil.isEmpty());
    EXPECT_TRUE (b.dessusSeuil.isEmpty());
    EXPECT_TRUE (b.reduction.isEmpty());
    // Nothing was prepared or written, so the peak must be exactly 0.
    EXPECT_EQ (b.creteMax, 0.0f);
}

TEST (EcranHistorique, SeulesLesCasesVisiblesComptentPourLaCrete)
{
    FluxMesures flux;
    std::vector<Case> cases { { -30.0f, 0.0f, 0.9f } };
    cases.resize (289, { -100.0f, 0.0f, 0.0f }); // then 288 silent slots push it out
    ecrireCases (flux, cases);
    EXPECT_EQ (BarresHistorique::calculer (flux, flux.positionHistorique(), niveaux, bande, -20.0f).creteMax, 0.0f);
    // One position back, the 288 visible slots are 0 to 287 instead of 1 to 288, which brings the
    // 0.9 peak back into view.
    EXPECT_EQ (BarresHistorique::calculer (flux, flux.positionHistorique() - 1, niveaux, bande, -20.0f).creteMax, 0.9f);
}

TEST (EcranHistorique, UnSeuilA0dBMetTouteBarreSousLeSeuilEtUnTracePlatNAPasDeBarre)
{
    FluxMesures flux;
    ecrireCases (flux, { { -5.0f, 0.0f, 0.3f } });
    const auto b = BarresHistorique::calculer (flux, flux.positionHistorique(), niveaux, bande, 0.0f);
    EXPECT_TRUE (b.dessusSeuil.isEmpty());
    EXPECT_EQ (b.sousSeuil.getNumRectangles(), 1);

    // With a -20 dB Threshold the -5 dB slot would fill both lists, so only the zero height can
    // empty them.
    const juce::Rectangle<float> plat { 644.0f, 54.0f, 288.0f, 0.0f };
    const auto rien = BarresHistorique::calculer (flux, flux.positionHistorique(), plat, bande, -20.0f);
    EXPECT_TRUE (rien.sousSeuil.isEmpty());
    EXPECT_TRUE (rien.dessusSeuil.isEmpty());
}
