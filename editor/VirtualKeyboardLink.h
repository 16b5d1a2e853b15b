#pragma once

#include "framework/PPoint.h"

#include <cstdint>
#include <functional>

// The editor's handle on its virtual keyboard panel. The panel is built by the chord widgets, above the
// editor's own library: the editor reaches it only through this interface, made on first use by the factory
// the song editor installs. All of it runs on the window's thread.
class VirtualKeyboardLink
{
public:
    virtual ~VirtualKeyboardLink() = default;
    // Shows the panel (building it the first time); closing only hides it.
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsShown() const = 0;
    // The key tints and labels of live mode's split point and play mode.
    virtual void RefreshColours() = 0;
    // The source track's notes sounding at a tick (negative: the play cursor).
    virtual void ShowSourceTrackNotes(int32_t position) = 0;
    // Every note the keyboard itself started ends now.
    virtual void ReleaseOwnNotes() = 0;
    // A key of the computer keyboard went down or up (modifiers as the window reports them). True when the
    // keyboard played it, and no shortcut should run for it.
    virtual bool TypedKey(int32_t key, int32_t modifiers, bool down) = 0;
    // The computer keys' layout changed, or the window stopped taking them: the notes they hold end.
    virtual void TypedKeysChanged() = 0;

    // Told whenever the panel is shown or hidden (its own close button included), so that the button that
    // opens it shows the state.
    std::function<void(bool shown)> onShownChanged;
    // Where the panel opens in the window while it has no stored position: a place its opener leaves free
    // (the Composition page's, below its toolbar). Without one, (100, 100).
    std::function<PPoint()> defaultPlace;
};
