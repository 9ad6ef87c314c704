#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hote
{
// JUCE's LV2 hosting reads its default folders, ~/.lv2 among them, when the format is
// made, and lilv keeps the first bundle of a URI: a copy that scripts/run installed
// there would stand in for the build's. This format is made, and reads `dossier`, while
// HOME names a folder without .lv2. (The system folders, /usr/lib/lv2 and
// /usr/local/lib/lv2, are always read.)
struct RechercheLv2
{
    std::unique_ptr<juce::LV2PluginFormat> format;
    juce::StringArray uris; // of the plug-ins found in `dossier`
};

RechercheLv2 chercherLv2 (const juce::File& dossier);
} // namespace hote
