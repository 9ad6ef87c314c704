/*
 * Converts the newest slots of the measurement feed into rectangles ready to fill: level below the
 * threshold, level above it, and reduction. It draws nothing itself. calculer walks the panel's
 * columns from oldest to newest, then takes the peak from creteMaximale over the same slots.
 */
#include "BarresHistorique.h"

#include "AxesEcran.h"

#include <algorithm>

BarresHistorique BarresHistorique::calculer (const FluxMesures& flux, int32_t fin, const juce::Rectangle<float>& niveaux,
                                             const juce::Rectangle<float>& bande, float seuilDb)
{
    BarresHistorique barres;
    const auto n = static_cast<int> (niveaux.getWidth());
    const auto yT = axesEcran::yHistorique (seuilDb, niveaux);
    const auto bas = niveaux.getBottom();
    const auto ajouter = [] (juce::RectangleList<float>& liste, float x, float y, float hauteur)
    {
        if (hauteur > 0.0f)
            liste.addWithoutMerging ({ x, y, 1.0f, hauteur });
    };

    for (int i = 0; i < n; ++i)
    {
        // With fin at 1000 and 300 columns, i = 0 reads slot 700 and i = 299 reads slot 999; slot
        // 1000 is not read.
        const auto numero = static_cast<int64_t> (i) + fin - n;
        if (numero < 0) // not written yet
            continue;
        const auto c = flux.lireCase (numero);
        const auto x = niveaux.getX() + static_cast<float> (i);

        if (c.niveau > -60.0f)
        {
            const auto yL = axesEcran::yHistorique (c.niveau, niveaux);
            // y grows downwards, so yT > yL means the level is above the threshold.
            if (yT > yL)
            {
                ajouter (barres.sousSeuil, x, yT, bas - yT);
                ajouter (barres.dessusSeuil, x, yL, yT - yL);
            }
            else
                ajouter (barres.sousSeuil, x, yL, bas - yL);
        }
        if (c.reduction > 0.05f)
            ajouter (barres.reduction, x, bande.getY(), axesEcran::hauteurReduction (c.reduction, bande));
    }
    barres.creteMax = creteMaximale (flux, fin, n);
    return barres;
}

float BarresHistorique::creteMaximale (const FluxMesures& flux, int32_t fin, int colonnes) noexcept
{
    auto crete = 0.0f;
    for (auto numero = std::max (static_cast<int64_t> (fin) - colonnes, int64_t { 0 }); numero < fin; ++numero)
        crete = std::max (crete, flux.lireCase (numero).crete);
    return crete;
}
