#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "platform/kit/KitMenu.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIMenuLayout.h"

#include <cstdint>
#include <vector>

struct kit_event;

// One pop-up menu being tracked: the menu and its open sub-menus each in a frameless pop-up window of the
// platform, drawn by our renderer, with a nested event loop on the main thread that takes all input until
// the user chooses an entry or dismisses the menu.
//
// Mouse: moving highlights (and opens sub-menus), a release over an entry chooses it once the pointer has
// moved over the menu or a button went down in it, a press outside every menu window dismisses (also one on
// another program's window: the menu holds the pointer grab while it is open). Keys: up and down move,
// right and Enter open a sub-menu, left and Escape close one (Escape at the top dismisses), Enter and Space
// choose. The wheel scrolls a menu taller than the screen.
class UIMenuTracker
{
public:
    // Shows the menu with its top-left corner at the screen point and returns the chosen id, or 0 when it
    // was dismissed (also when the owner window goes away or the platform quits). Main thread only.
    static int32_t Track(Platform* platform, kit_window owner, kit_menu menu, PPoint screenPoint);

private:
    struct open_menu
    {
        kit_menu menu = 0;
        std::vector<kit_menu_entry> entries;
        menu_layout layout;
        kit_window window = 0;
        PRect screenFrame;
        int32_t highlighted = -1;
        float scrollY = 0;
        float windowHeight = 0;
        // The row of the menu below that opened this one.
        int32_t openedFrom = -1;
    };

    UIMenuTracker(Platform* platform, kit_window owner);
    ~UIMenuTracker();
    bool OpenLevel(kit_menu menu, PPoint screenPoint, PRect besideRow, int32_t openedFrom);
    void CloseLevelsAbove(size_t keep);
    void Paint(open_menu& level);
    bool Filter(const kit_event& event);
    void HandlePointer(const kit_event& event);
    void HandleKey(int32_t key);
    // The level and row under a screen point; false when it is over no menu window.
    bool Locate(PPoint screen, size_t* level, int32_t* row);
    void Highlight(size_t level, int32_t row, bool openSubMenu);
    void MoveHighlight(int32_t direction);
    void OpenSubMenuOf(size_t level, int32_t row, bool highlightFirst);
    void Choose(size_t level, int32_t row);
    void Dismiss() { fDone = true; }
    void ScrollIntoView(open_menu& level, int32_t row);
    // A menu whose entries changed while open (its owner filled it meanwhile) shows again with them at the
    // same place, its sub-menus closed.
    void FollowChanges();

    Platform* fPlatform;
    kit_window fOwner;
    std::vector<open_menu> fLevels;
    bool fDone = false;
    int32_t fChosen = 0;
    // A release chooses only after the pointer moved over a menu or a button went down in one: the release
    // of the press that opened the menu must not choose what happens to lie under it.
    bool fArmed = false;
    PPoint fLastPointer{-1e9f, -1e9f};
    // The window that holds the pointer grab while the menu is open; 0 when none was taken.
    kit_window fGrab = 0;
};
