#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hote
{
// The URIs of the LV2 plug-ins that `format` finds in `dossier`. JUCE's LV2 hosting
// first reads its default folders, ~/.lv2 among them, and lilv keeps the first bundle of
// a URI: a copy that scripts/run installed there would stand in for the build's. HOME
// names a folder without .lv2 while the format reads its folders. (The system folders,
// /usr/lib/lv2 and /usr/local/lib/lv2, are always read.)
juce::StringArray urisLv2 (juce::LV2PluginFormat& format, const juce::File& dossier);
} // namespace hote
