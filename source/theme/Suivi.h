#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::theme
{
// 0 follows the system, 1 forces light, 2 forces dark.
extern int modeForce;

// Whether the window should think the system is dark, after modeForce.
bool estSombre();

// Follows the system's dark mode and calls `rappel` with the new state when it
// changes. It registers itself with the desktop for as long as it lives.
class Suivi : public juce::DarkModeSettingListener
{
public:
    explicit Suivi (std::function<void (bool)> rappelChangement);
    ~Suivi() override;

    void darkModeSettingChanged() override;

    // The editor's poll reaches the same path as the desktop's notification.
    bool etatConnu() const noexcept { return etatSombre; }
    void signaler (bool sombre);

private:
    std::function<void (bool)> rappel;
    bool etatSombre = false;

    JUCE_DECLARE_NON_COPYABLE (Suivi)
};
} // namespace velmora::theme
