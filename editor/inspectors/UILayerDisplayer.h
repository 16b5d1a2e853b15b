#pragma once

#include "framework/PPoint.h"

#include <cstdint>

class TESKEditor;
class UIElement;
class UIInspector;
class UIScrollGroup;
class UIWindowBase;

// Builds, shows, re-fits and hides an inspector's floating panel as a layer of an editor window, or in a
// window of its own: a rounded root with a header (close button, title, one button per view) above the
// selected view. Lives inside its inspector; every step that touches a window is skipped when the window's
// lock is refused.
class UILayerDisplayer
{
public:
    // Go's flags.
    static constexpr int kKeepPosition = 0x10;
    static constexpr int kCentre = 0x20;
    static constexpr int kStoredPosition = 0x40;

    explicit UILayerDisplayer(UIInspector* owner);
    ~UILayerDisplayer();
    UILayerDisplayer(const UILayerDisplayer&) = delete;
    UILayerDisplayer& operator=(const UILayerDisplayer&) = delete;

    // Closes the panel of every live displayer shown as a layer of window, whoever owns the inspector: the
    // window's view is going away and no panel may stay over it.
    static void CloseEveryPanelIn(UIWindowBase* window);
    // Detaches every live displayer whose own window was made for that editor: the windows go, each root
    // staying with its inspector for the next Go. A plug-in's editor whose view the host takes away leaves
    // no window of ours on the screen. Not on a thread that an inspector's own window waits for.
    static void DetachEveryWindowOf(const TESKEditor* editor);
    // The window an 'open' message names, or null: the song view sends its element window, other senders the
    // window itself. Only a live window is taken, never a stale or foreign pointer.
    static UIWindowBase* LiveWindowOf(void* pointer);

    // Shows the panel at point in window (or re-fits an open one; see the flags). With the editor's
    // separate-window option on, every inspector but the composition's opens in a window of its own instead.
    void Go(UIWindowBase* target, PPoint point, int flags);
    // Shows the panel in its own window, made the first time near point of the given window.
    void ShowInWindow(UIWindowBase* target, PPoint point, int flags);
    // Builds the root once.
    void GenerateRootElement();
    // Puts the selected view into an existing root.
    void RefreshRoot();
    // Switches the shown view; the same index again makes that view's kind the default of every inspector.
    void SelectView(int oldIndex, int newIndex);
    // Selects the first view with a Properties button (none: no view) and shows it.
    void SelectPropertiesView();
    // Makes the first button of that kind the selected one; the next Go shows its view.
    void SelectButtonOfKind(int kind);
    // Hides the panel, storing its frame; the layer stays for the next Go.
    void Close();
    // The window goes away: the layer is removed, the root kept.
    void Detach();
    // The window removes the panel's layer as it closes and deletes the root with it: the inspector's own
    // views, buttons and header element are taken out first, and the root is forgotten.
    void RootTakenByWindow();
    bool IsOpen() const;
    // The separate window's quit request: it hides itself and the quit is refused.
    bool OnWindowQuitRequest();

    UIWindowBase* separateWindow = nullptr; // the panel's own window; deleted by quitting it
    UIWindowBase* window = nullptr;         // not owned
    UIInspector* owner;
    UIElement* root = nullptr; // owned by the layer once added
    uint32_t layerId = 0;

private:
    // Whether inspectors open in windows of their own: the editor's option; the composition inspector always
    // opens as a layer.
    bool WantsSeparateWindow() const;
    // Leaves window mode: the panel's root is taken out of its window, which is then quit.
    void DismantleSeparateWindow();
    // The panel's root leaves the window, which is quit (and so deleted).
    static void EndSeparateWindow(UIWindowBase* leaving);
    // The size the selected view's panel opens with: the stored one, or the root's preferred size; a view
    // that scrolls keeps the panel inside the room (none with a zero size), where it scrolls.
    void TargetSize(float* width, float* height, PPoint room) const;
    // The room a panel has in a window of its own: its screen's work area without the window's frame.
    static PPoint WorkAreaRoom(UIWindowBase* window);
    // The room a panel has as a layer of the window: the window's bounds.
    static PPoint BoundsRoom(UIWindowBase* window);
    // The same for the limits as they stand.
    void TargetSizeWithin(float* width, float* height) const;
    // The selected view when it is a group that scrolls (UIInspector::ScrollingView), else null.
    UIScrollGroup* ScrollingBody() const;

    // The editor the own window was made for; only compared, never reached through.
    const TESKEditor* fWindowEditor = nullptr;
};
