#pragma once

#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PPoint.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <vector>

class UIElement;
class UIElementWindow;

// The short list of texts a user has entered into a text field (searches, group names), offered again in a
// pop-up menu. The list lives in the parent context's state under "<name>_shared", so it is saved with the
// parent's other state and every handler of the same name under the same parent sees one list. The parent
// owns the handler (it is made at a level the parent releases); text fields only point to it.
class RecentItemsHandler : public Context
{
public:
    // The data value of the menu's clear item.
    static constexpr uint32_t kClearCode = FourCC("Clr!");
    static constexpr int32_t kDefaultMaxEntries = 15;

    // One line of the menu the handler shows.
    struct menu_line
    {
        PString label;
        bool enabled = true;
        bool separator = false;
        uint32_t data = 0;
    };
    // Shows the lines as a pop-up menu at the point and returns the position of the chosen line, -1 for none.
    using menu_runner =
        std::function<int32_t(const std::vector<menu_line>&, PPoint, UIElementWindow*, UIElement*)>;

    RecentItemsHandler(const char* name, Context* parent);
    ~RecentItemsHandler() override;

    // Adds the text as the newest entry unless it is already in the list; an entry keeps its place.
    void AddItem(const char* text);
    // Shows the menu and returns the chosen entry's text, or null when nothing was chosen or the list was
    // cleared. The text stays valid until the next AddItem or Go.
    const char* Go(PPoint where, UIElementWindow* window, UIElement* element);

    // The menu Go shows: the disabled title, the entries newest first, a separator and the clear item.
    std::vector<menu_line> MenuLines();
    // What choosing the line at that position of MenuLines' menu gives (-1: nothing chosen).
    const char* Choose(int32_t position);
    // The entries as last loaded, oldest first.
    const std::vector<PString>& Entries() const { return fEntries; }

    int32_t maxEntries = kDefaultMaxEntries;
    // What shows the menu (our pop-up menu unless replaced); nothing is chosen while it is empty.
    menu_runner showMenu;

private:
    // Fills the entries from the stored list and returns that message.
    PMessage Load();
    void Store(PMessage stored);

    std::vector<PString> fEntries;
    // The number of entries shown by the menu that MenuLines built last.
    size_t fShown = 0;
};
