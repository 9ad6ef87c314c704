#include "editor/SibilorEditor.h"

// The processor's factory of its window is defined beside the window: the processor
// never includes the editor, so the includes only go down.
juce::AudioProcessorEditor* SibilorProcessor::createEditor()
{
    return new SibilorEditor (*this);
}
