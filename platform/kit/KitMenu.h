#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Names one menu of the process's menu service; 0 names none. Handles are never reused, so a stale handle
// names nothing rather than somebody else's menu.
using kit_menu = uint32_t;

// The state bits of an entry: the layout the toolkit's menu items keep their own state in.
namespace kit_menu_state
{
constexpr uint32_t kDisabled = 0x3;
constexpr uint32_t kChecked = 0x8;
} // namespace kit_menu_state

// One entry of a menu: a separator, or a text with state, command id and optional sub-menu. The text is
// what the menu shows: "&&" is a literal ampersand, a lone "&" marks a mnemonic (not drawn), and a tab puts
// what follows into the right-aligned shortcut column.
struct kit_menu_entry
{
    bool separator = false;
    std::string text;
    uint32_t state = 0;
    int32_t id = 0;
    kit_menu subMenu = 0;
};

// The menus pop-ups are shown from. Linux has no native menus: this is our own store of them, which the
// window layer draws in pop-up windows and tracks. Any thread may call; each call is atomic.
//
// Addressing by id searches the menu and then its sub-menus, depth first, as native menus do; a menu does
// not own its sub-menus, and destroying one leaves them alone (their owners destroy them).
namespace kit_menus
{
kit_menu Create();
void Destroy(kit_menu menu);
bool Exists(kit_menu menu);
// Inserts before the position; a negative position or one at or past the end appends. False for an
// unknown menu.
bool Insert(kit_menu menu, int32_t position, const kit_menu_entry& entry);
bool Remove(kit_menu menu, int32_t position);
bool Check(kit_menu menu, int32_t id, bool checked);
bool Enable(kit_menu menu, int32_t id, bool enabled);
bool SetText(kit_menu menu, int32_t id, const std::string& text);
// The state bits of the entry with the id; -1 when there is none.
int32_t State(kit_menu menu, int32_t id);
// -1 for an unknown menu.
int32_t Count(kit_menu menu);
// A copy of the menu's entries (empty for an unknown menu).
std::vector<kit_menu_entry> Entries(kit_menu menu);
// Menus alive now (tests look for leaks with it).
int32_t CountMenus();

// The text a menu shows for an entry's text: "&&" becomes "&", a lone "&" is dropped, and the text splits
// at the first tab into the label and the shortcut column.
void SplitShownText(const std::string& text, std::string* label, std::string* shortcut);
} // namespace kit_menus
