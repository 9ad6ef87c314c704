/*
 * Installs the built project into a fresh prefix with cmake, checks that the plug-in bundles and
 * the command-line tool land at their expected paths, then runs the installed tool from there. The
 * order matters: the tool can only answer for its version and load the VST3 once the install has
 * succeeded.
 */
#include "Outil.h"

namespace
{
using outil::DossierEssai;

essai::Resultat lancerProgramme (const juce::StringArray& ligne)
{
    return essai::lancer (ligne, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 120000);
}

TEST_F (DossierEssai, InstallingIntoAPrefixPutsTheBundlesWhereHostsLookAndTheToolInBin)
{
    // The space in the folder name makes the install, and then the tool, cope with a path that
    // needs quoting.
    const auto prefixe = dossier.getChildFile ("usr local");
    const auto installation
        = lancerProgramme ({ SIBILOR_CMAKE, "--install", SIBILOR_CONSTRUCTION, "--prefix", prefixe.getFullPathName() });
    ASSERT_EQ (installation.code, 0) << installation.sortie;

    for (const auto* chemin : { "lib/vst3/Sibilor.vst3/Contents/x86_64-linux/Sibilor.so", "lib/lv2/Sibilor.lv2/manifest.ttl",
                                "lib/lv2/Sibilor.lv2/libSibilor.so", "bin/sibilor" })
        EXPECT_TRUE (prefixe.getChildFile (chemin).existsAsFile()) << chemin;

    // The installed tool runs, and loads the installed VST3 as a host would.
    const auto outil = prefixe.getChildFile ("bin/sibilor").getFullPathName();
    const auto version = lancerProgramme ({ outil, "--version" });
    EXPECT_EQ (version.code, 0);
    EXPECT_EQ (version.sortie.trim(), "sibilor " SIBILOR_VERSION);
    const auto info = lancerProgramme ({ outil, "info", prefixe.getChildFile ("lib/vst3/Sibilor.vst3").getFullPathName() });
    EXPECT_EQ (info.code, 0) << info.sortie;
    EXPECT_TRUE (info.sortie.contains ("Sibilor")) << info.sortie;
}
} // namespace
