#pragma once

#include "framework/PRect.h"

class PMessage;
class TESKEditor;
class UIElement;
class UIKitWindow;
class UITabGroup;
class UIWindowBase;

// The library browsers in a window of their own (the option "open browsers in a separate window"): the
// docked tab group moves into the window while it is in use and back into the docked area when the option
// is off again, the editor ends or a plug-in's view closes. The window is made at its first showing where its
// owner says, and keeps its place and size while it is hidden. Keys that none of its fields takes are the
// editor's shortcuts. Editor window's thread, but for its own close request and keys.
class BrowsersWindow
{
public:
    // The docked area the tabs come from and go back to; neither is owned.
    BrowsersWindow(UIElement* dock, UITabGroup* tabs);
    ~BrowsersWindow();
    BrowsersWindow(const BrowsersWindow&) = delete;
    BrowsersWindow& operator=(const BrowsersWindow&) = delete;

    // Whether the browsers open in their own window: the editor's option.
    static bool Wanted(const TESKEditor* editor);

    // Shows the browsers in the window, made the first time at the screen point with the size (window units,
    // no side below 100) and moved inside the screen's work area; whether it stays above the other windows is
    // applied at every showing. Without takeKeys the window is shown leaving the keyboard where it is.
    void Show(UIWindowBase* mainWindow, PPoint screenPlace, PPoint size, bool onTop, bool takeKeys);
    // Hides the window; the browsers stay in it for the next Show.
    void Hide();
    // The tabs go back into the docked area and the window is quit (which deletes it). Nothing without a
    // window.
    void Dock();
    // The window is made and not hidden.
    bool IsShown();
    // The window's width and height in window units, or -1 without one: the docked area takes the width.
    float Width();
    float Height();
    // The window's frame on the screen, or an invalid rectangle without one.
    PRect ScreenFrame();
    UIKitWindow* Window() const { return fWindow; }

private:
    // The close button hides the window and the editor's window hears that the browsers are hidden.
    static bool QuitRequest(void* data, PMessage* message);
    // A key pressed or let go in the window that no field took goes to the editor's window thread.
    static bool KeyDown(void* data, PMessage* message);
    static bool KeyUp(void* data, PMessage* message);
    UIElement* fDock;
    UITabGroup* fTabs;
    UIKitWindow* fWindow = nullptr;
};
