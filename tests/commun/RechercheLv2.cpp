/*
 * Lists the LV2 plug-ins of one folder, with HOME pointed at that folder during the search and put
 * back afterwards.
 */
#include "RechercheLv2.h"

#include <cstdlib>
#include <string>

namespace hote
{
juce::StringArray urisLv2 (juce::LV2PluginFormat& format, const juce::File& dossier)
{
    const auto* home = std::getenv ("HOME");
    // Copied before the change, because setenv may invalidate the pointer getenv returned.
    const std::string ancienHome = home != nullptr ? home : "";
    ::setenv ("HOME", dossier.getFullPathName().toRawUTF8(), 1);
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (dossier.getFullPathName()), false, true);
    if (home != nullptr)
        ::setenv ("HOME", ancienHome.c_str(), 1);
    else
        ::unsetenv ("HOME");
    return uris;
}
} // namespace hote
