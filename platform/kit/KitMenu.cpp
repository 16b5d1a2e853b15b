#include "platform/kit/KitMenu.h"

#include <map>
#include <mutex>

namespace
{
struct menu_store
{
    std::mutex mutex;
    std::map<kit_menu, std::vector<kit_menu_entry>> menus;
    kit_menu next = 1;
};

menu_store& Store()
{
    // Never destroyed: pop-ups that outlive main (static widgets) still destroy their menus.
    static menu_store* store = new menu_store;
    return *store;
}

std::vector<kit_menu_entry>* FindMenu(menu_store& store, kit_menu menu)
{
    auto found = store.menus.find(menu);
    return found == store.menus.end() ? nullptr : &found->second;
}

// A chain of sub-menus deeper than this is taken for a cycle someone built by hand.
constexpr int kMaxMenuDepth = 32;

kit_menu_entry* FindById(menu_store& store, kit_menu menu, int32_t id, int depth = 0)
{
    if (id == 0 || depth > kMaxMenuDepth) return nullptr;
    std::vector<kit_menu_entry>* entries = FindMenu(store, menu);
    if (entries == nullptr) return nullptr;
    for (kit_menu_entry& entry : *entries)
        if (!entry.separator && entry.id == id) return &entry;
    for (kit_menu_entry& entry : *entries)
        if (entry.subMenu != 0)
            if (kit_menu_entry* found = FindById(store, entry.subMenu, id, depth + 1)) return found;
    return nullptr;
}
} // namespace

namespace kit_menus
{
kit_menu Create()
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    const kit_menu menu = store.next++;
    store.menus[menu];
    return menu;
}

void Destroy(kit_menu menu)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    store.menus.erase(menu);
}

bool Exists(kit_menu menu)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    return FindMenu(store, menu) != nullptr;
}

bool Insert(kit_menu menu, int32_t position, const kit_menu_entry& entry)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    std::vector<kit_menu_entry>* entries = FindMenu(store, menu);
    if (entries == nullptr) return false;
    kit_menu_entry added = entry;
    if (added.separator)
    {
        added.id = 0;
        added.text.clear();
        added.subMenu = 0;
    }
    if (position < 0 || static_cast<size_t>(position) >= entries->size())
        entries->push_back(std::move(added));
    else
        entries->insert(entries->begin() + position, std::move(added));
    return true;
}

bool Remove(kit_menu menu, int32_t position)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    std::vector<kit_menu_entry>* entries = FindMenu(store, menu);
    if (entries == nullptr || position < 0 || static_cast<size_t>(position) >= entries->size()) return false;
    entries->erase(entries->begin() + position);
    return true;
}

bool Check(kit_menu menu, int32_t id, bool checked)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    kit_menu_entry* entry = FindById(store, menu, id);
    if (entry == nullptr) return false;
    entry->state =
        checked ? entry->state | kit_menu_state::kChecked : entry->state & ~kit_menu_state::kChecked;
    return true;
}

bool Enable(kit_menu menu, int32_t id, bool enabled)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    kit_menu_entry* entry = FindById(store, menu, id);
    if (entry == nullptr) return false;
    entry->state =
        enabled ? entry->state & ~kit_menu_state::kDisabled : entry->state | kit_menu_state::kDisabled;
    return true;
}

bool SetText(kit_menu menu, int32_t id, const std::string& text)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    kit_menu_entry* entry = FindById(store, menu, id);
    if (entry == nullptr) return false;
    entry->text = text;
    return true;
}

int32_t State(kit_menu menu, int32_t id)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    kit_menu_entry* entry = FindById(store, menu, id);
    return entry == nullptr ? -1 : static_cast<int32_t>(entry->state);
}

int32_t Count(kit_menu menu)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    std::vector<kit_menu_entry>* entries = FindMenu(store, menu);
    return entries == nullptr ? -1 : static_cast<int32_t>(entries->size());
}

std::vector<kit_menu_entry> Entries(kit_menu menu)
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    std::vector<kit_menu_entry>* entries = FindMenu(store, menu);
    return entries == nullptr ? std::vector<kit_menu_entry>() : *entries;
}

int32_t CountMenus()
{
    menu_store& store = Store();
    std::lock_guard lock(store.mutex);
    return static_cast<int32_t>(store.menus.size());
}

void SplitShownText(const std::string& text, std::string* label, std::string* shortcut)
{
    std::string shown;
    std::string column;
    std::string* out = &shown;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\t' && out == &shown)
        {
            out = &column;
            continue;
        }
        if (c == '&')
        {
            if (i + 1 < text.size() && text[i + 1] == '&')
            {
                out->push_back('&');
                ++i;
            }
            continue;
        }
        out->push_back(c);
    }
    if (label != nullptr) *label = std::move(shown);
    if (shortcut != nullptr) *shortcut = std::move(column);
}
} // namespace kit_menus
