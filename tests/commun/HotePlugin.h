#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built plug-in bundles the way a host does: through JUCE's own VST3 and
// LV2 hosting, from the files the build wrote.
namespace hote
{
juce::File bundleVst3();
juce::File bundleLv2();

// A hosted instance of the built VST3, or a test failure naming the reason.
std::unique_ptr<juce::AudioPluginInstance> chargerVst3 (double frequence = 48000.0, int tailleBloc = 512);
std::unique_ptr<juce::AudioPluginInstance> chargerLv2 (double frequence = 48000.0, int tailleBloc = 512);

// Sets the main buses to `canaux` in and out and prepares the instance.
bool preparer (juce::AudioPluginInstance& instance, int canaux, double frequence, int tailleBloc);

// The ID under which a VST3 host sees the parameter `id`.
juce::String idVst3 (const juce::String& id);

// Looks a hosted parameter up by its ID (as LV2 shows it, or hashed as VST3 does).
juce::AudioProcessorParameter* parametre (juce::AudioPluginInstance& instance, const juce::String& id);
} // namespace hote
