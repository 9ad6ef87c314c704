// A project saved on one system opens on another: the state block the Linux build
// saved once, kept as a file, restores the same settings in every build (the Windows
// one, cross-built and run under Wine, included). SIBILOR_ENREGISTRER=1 on Linux
// writes the file anew instead.
#include "OutilsEtat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace
{
// Raw values in ID order ("seuil", "frequence", "plage", "mode", "ecoute", "sortie",
// "mix"), none of them a default, as they were set when the file was saved.
const etatEssai::Valeurs reglagesEnregistres { -33.5f, 7300.0f, 14.5f, 1.0f, 1.0f, -2.5f, 65.0f };

juce::File fichierEtat()
{
    return juce::File (SIBILOR_SOURCES).getChildFile ("tests/etat/enregistrements/linux.etat");
}
} // namespace

TEST (EtatDeLinux, UnEtatSauveParLaVersionLinuxSeRestaureAvecLesMemesReglages)
{
    if (std::getenv ("SIBILOR_ENREGISTRER") != nullptr)
    {
#if defined(__linux__)
        const auto bloc = etatEssai::blocDe (reglagesEnregistres);
        fichierEtat().getParentDirectory().createDirectory();
        ASSERT_TRUE (fichierEtat().replaceWithData (bloc.getData(), bloc.getSize()));
        return;
#endif
    }

    juce::MemoryBlock bloc;
    ASSERT_TRUE (fichierEtat().loadFileAsData (bloc)) << fichierEtat().getFullPathName();
    SibilorProcessor cible;
    cible.setStateInformation (bloc.getData(), static_cast<int> (bloc.getSize()));
    for (size_t i = 0; i < reglagesEnregistres.size(); ++i)
        EXPECT_NEAR (cible.arbre().getRawParameterValue (parametres::identifiants[i])->load(), reglagesEnregistres[i], 1e-4f)
            << parametres::identifiants[i];
}
