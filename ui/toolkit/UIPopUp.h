#pragma once

#include "framework/PPoint.h"
#include "framework/TArray.h"
#include "framework/TList.h"
#include "platform/kit/KitMenu.h"

#include <cstdint>
#include <functional>

class UIElement;
class UIElementWindow;
class UIMenuItem;

// An ordered list of menu items shown as a pop-up menu at a point of a window; it owns its items. Its menu
// in the menu service exists from construction and is filled from the items at the first opening ("built");
// from then on changes go straight to it.
class UIPopUp
{
public:
    UIPopUp();
    // Each label as by AddItems (the strings are read, not freed).
    ~UIPopUp();
    UIPopUp(const UIPopUp&) = delete;
    UIPopUp& operator=(const UIPopUp&) = delete;

    // Null gives null; a negative index or one past the end appends.
    UIMenuItem* AddItem(UIMenuItem* item, int index = -1);
    UIPopUp* AddSubMenu(const char* label, UIPopUp* subMenu);
    // Parts split at "|": "-" a separator, "-text" a disabled caption, anything else an item.
    void AddItems(const char* labels);
    UIPopUp* AddSeparator();
    // A foreign item is ignored.
    void RemoveItem(UIMenuItem* item);
    void RemoveAllItems();
    UIMenuItem* ItemAt(int index) const { return fItems.ItemAt(index); }
    int IndexOf(UIMenuItem* item) const { return fItems.IndexOf(item); }
    int CountItems() const { return fItems.CountItems(); }
    // Depth first; an item with a sub-menu stands for a search of its sub-menu.
    UIMenuItem* FindMarkedItem() const;
    void UnmarkAll();
    void MarkItemWithLabel(const char* text);
    // Shows the menu and waits for the choice. An item with its own callback gets it called and gives null;
    // otherwise the pop-up's callback (when set) gets the item, which is returned. Null when dismissed.
    UIMenuItem* Go(PPoint where, UIElementWindow* window, UIElement* element);
    // Fills the menu service's menu from the items, sub-menus first.
    void BuildNative();
    // The item with the command id: in order, each sub-menu searched at its place; the first match wins.
    static UIMenuItem* FindMenuItem(const UIPopUp* popUp, int32_t id);

    kit_menu NativeMenu() const { return fNativeMenu; }
    bool IsBuilt() const { return fBuilt; }
    // Set when a menu selector opens the pop-up through the window itself.
    void SetBuilt(bool built) { fBuilt = built; }
    UIPopUp* Parent() const { return fParent; }
    void SetCallback(std::function<void(UIMenuItem*)> callback) { fCallback = std::move(callback); }
    const std::function<void(UIMenuItem*)>& Callback() const { return fCallback; }
    const TList<UIMenuItem*>& Items() const { return fItems; }
    // Work for the thread that opened the menu, run there about every 50 ms while the menu is shown from a
    // window's own thread, so that its owner can change the open menu with what arrived meanwhile (the menu
    // shows the change at once); it returns whether it changed the menu. Empty by default.
    void SetWhileOpen(std::function<bool(UIPopUp*)> work) { fWhileOpen = std::move(work); }
    const std::function<bool(UIPopUp*)>& WhileOpen() const { return fWhileOpen; }

private:
    std::function<void(UIMenuItem*)> fCallback;
    std::function<bool(UIPopUp*)> fWhileOpen;
    kit_menu fNativeMenu = 0;
    bool fBuilt = false;
    TList<UIMenuItem*> fItems;
    UIPopUp* fParent = nullptr;
};
