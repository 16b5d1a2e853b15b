#pragma once

#include "framework/PPoint.h"

#include <cstdint>

class UIElement;
class UIInspector;
class UIWindowBase;

// Builds, shows, re-fits and hides an inspector's floating panel as a layer of an editor window: a rounded
// root with a header (close button, title, one button per view) above the selected view. Lives inside its
// inspector; every step that touches a window is skipped when the window's lock is refused.
class UILayerDisplayer
{
public:
    // Go's flags.
    static constexpr int kKeepPosition = 0x10;
    static constexpr int kCentre = 0x20;
    static constexpr int kStoredPosition = 0x40;

    explicit UILayerDisplayer(UIInspector* owner) : owner(owner) {}

    // Shows the panel at point in window (or re-fits an open one; see the flags).
    void Go(UIWindowBase* target, PPoint point, int flags);
    // Builds the root once.
    void GenerateRootElement();
    // Puts the selected view into an existing root.
    void RefreshRoot();
    // Switches the shown view; the same index again makes that view's kind the default of every inspector.
    void SelectView(int oldIndex, int newIndex);
    // Hides the panel, storing its frame; the layer stays for the next Go.
    void Close();
    // The window goes away: the layer is removed, the root kept.
    void Detach();
    bool IsOpen() const;

    UIWindowBase* window = nullptr; // not owned
    UIInspector* owner;
    UIElement* root = nullptr; // owned by the layer once added
    uint32_t layerId = 0;

private:
    // The frame the selected view's panel opens with: the stored one, or the root's preferred size.
    void TargetSize(float* width, float* height) const;
};
