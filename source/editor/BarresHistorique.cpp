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
        const auto numero = static_cast<int64_t> (i) + fin - n;
        if (numero < 0) // not written yet
            continue;
        const auto c = flux.lireCase (numero);
        const auto x = niveaux.getX() + static_cast<float> (i);

        if (c.niveau > -60.0f)
        {
            const auto yL = axesEcran::yHistorique (c.niveau, niveaux);
            if (yT > yL)
            {
                ajouter (barres.sousSeuil, x, yT, bas - yT);
                ajouter (barres.dessusSeuil, x, yL, yT - yL);
            }
            else
                ajouter (barres.sousSeuil, x, yL, bas - yL);
        }
        barres.creteMax = std::max (barres.creteMax, c.crete);
        if (c.reduction > 0.05f)
            ajouter (barres.reduction, x, bande.getY(), axesEcran::hauteurReduction (c.reduction, bande));
    }
    return barres;
}
