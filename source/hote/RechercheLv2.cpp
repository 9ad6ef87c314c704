/*
 * Points HOME at the searched folder while JUCE's LV2 format is made and scans it, then puts the
 * variable back, unsetting it if it was absent.
 */
#include "hote/RechercheLv2.h"

#include <cstdlib>
#include <string>

namespace hote
{
RechercheLv2 chercherLv2 (const juce::File& dossier)
{
    const auto* home = std::getenv ("HOME");
    // Copied, because setenv may invalidate getenv's pointer.
    const std::string ancienHome = home != nullptr ? home : "";
    ::setenv ("HOME", dossier.getFullPathName().toRawUTF8(), 1);
    RechercheLv2 recherche;
    recherche.format = std::make_unique<juce::LV2PluginFormat>();
    recherche.uris = recherche.format->searchPathsForPlugins (juce::FileSearchPath (dossier.getFullPathName()), false, true);
    if (home != nullptr)
        ::setenv ("HOME", ancienHome.c_str(), 1);
    else
        ::unsetenv ("HOME");
    return recherche;
}
} // namespace hote
