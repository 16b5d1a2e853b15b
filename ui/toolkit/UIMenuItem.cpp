/*
 * Builds a menu entry's texts and id, and keeps its mark, enabled state and label reachable
 * wherever they currently live. Changes made before the pop-up is opened collect in the item's own
 * fields, and NativeEntry hands them over when the menu is filled. After that IsNative steers the
 * setters and getters to the menu service, which finds the entry by menu and id. Sub-menu items
 * are the special case: they keep their own state and also copy each change to the service.
 */
#include "ui/toolkit/UIMenuItem.h"

#include "framework/PMessage.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"

#include <atomic>
#include <cstring>
#include <string>

namespace
{
// Ids are unique in the process and never reused, separators included; 0 is the menu's "nothing chosen".
std::atomic<int32_t> gNextMenuItemId{1};

std::string EntryText(const PString& text)
{
    return std::string(text.String(), static_cast<size_t>(text.Length()));
}
} // namespace

UIMenuItem::UIMenuItem(const char* label, const PMessage* message, char key, uint32_t modifiers)
{
    if (message != nullptr) fMessage = std::make_unique<PMessage>(*message);
    Construct(label, key, modifiers);
}

UIMenuItem::UIMenuItem(const char* label, uint32_t what)
{
    fMessage = std::make_unique<PMessage>(what);
    // Without a key the modifier does not show in the text; only Modifiers() reports it.
    Construct(label, 0, menu_modifier::kAlt);
}

UIMenuItem::UIMenuItem(const char* label, UIPopUp* subMenu)
{
    fSubMenu = subMenu;
    Construct(label, 0, 0);
}

UIMenuItem::UIMenuItem(const char* label, std::function<void(UIMenuItem*)> callback, bool ignore)
{
    fCallback = std::move(callback);
    fIgnore = ignore;
    Construct(label, 0, 0);
}

UIMenuItem::UIMenuItem(const char* label, const PValue& data) : fData(data)
{
    Construct(label, 0, 0);
}

UIMenuItem::~UIMenuItem()
{
    // The item owns its sub-menu, so the same pop-up must not be given to a second item or deleted
    // elsewhere.
    delete fSubMenu;
}

void UIMenuItem::Construct(const char* label, char key, uint32_t modifiers)
{
    // Relaxed order is enough: the ids only have to differ, and no other data is published through
    // the counter.
    fNativeId = gNextMenuItemId.fetch_add(1, std::memory_order_relaxed);
    fShortcutKey = key;
    fModifiers = modifiers;
    fLabel.SetTo(label != nullptr ? label : "");
    // Needs the label, key and modifiers set above, since the display text is made from all three.
    RebuildDisplayLabel(true);
}

void UIMenuItem::RebuildDisplayLabel(bool doubleAmpersands)
{
    // The plain label stays untouched for menu fields to show; only the display text changes.
    // "R&B" becomes "R&&B" when doubling, and a shortcut is added again at each rebuild, so a new
    // label does not lose it.
    fDisplayLabel = doubleAmpersands ? DoubleAmpersands(fLabel.String()) : fLabel;
    if (fShortcutKey != 0) fDisplayLabel += ShortcutText(fShortcutKey, fModifiers);
}

PString UIMenuItem::ShortcutText(char key, uint32_t modifiers)
{
    if (key == 0) return PString();
    char name[2] = {key, 0};
    // Space and return have no visible character, so they are spelled out. The prefixes keep a
    // fixed order whatever the bits: 'S' with kShift and kCtrl gives "\tCtrl-Shift-S".
    const char* keyName = key == ' ' ? "Space" : key == '\r' ? "Enter" : name;
    return PString::Format("\t%s%s%s%s%s", (modifiers & menu_modifier::kCtrl) ? "Ctrl-" : "",
                           (modifiers & menu_modifier::kAlt) ? "Alt-" : "",
                           (modifiers & menu_modifier::kShift) ? "Shift-" : "",
                           (modifiers & menu_modifier::kOption) ? "Option-" : "", keyName);
}

PString UIMenuItem::DoubleAmpersands(const char* text)
{
    PString doubled;
    if (text == nullptr) return doubled;
    // Whole runs between ampersands: a menu of every drum note builds a hundred and more labels at once.
    for (const char* amp = std::strchr(text, '&'); amp != nullptr; amp = std::strchr(text, '&'))
    {
        // The + 1 takes the ampersand along with the run before it, and the next line adds its
        // twin: "R&B" is built as "R&", "&", "B".
        doubled.Append(text, static_cast<int>(amp - text + 1));
        doubled += '&';
        text = amp + 1;
    }
    doubled += text;
    return doubled;
}

bool UIMenuItem::IsSeparator() const
{
    // Only the exact label "-" counts; "-x" is an ordinary entry.
    return fLabel.View() == "-";
}

bool UIMenuItem::IsNative() const
{
    // A menu handle alone is not enough: with an owner, the owner must also be built. This is what
    // keeps a sub-menu's items on their own state although their menu is already filled.
    return fNativeMenu != 0 && (fOwner == nullptr || fOwner->IsBuilt());
}

UIMenuItem* UIMenuItem::SetEnabled(bool enabled)
{
    if (IsNative())
    {
        // fState is not changed on this path, so once the item is native State() can differ from
        // what IsEnabled and IsMarked report.
        kit_menus::Enable(fNativeMenu, fNativeId, enabled);
        return this;
    }
    if (enabled)
        fState &= ~kit_menu_state::kDisabled;
    else
        fState |= kit_menu_state::kDisabled;
    // A sub-menu's items are never native, but its menu was filled with their state when a pop-up holding
    // it was first opened and is never filled again: it follows their changes, or it would show stale ones.
    kit_menus::Enable(fNativeMenu, fNativeId, enabled);
    return this;
}

bool UIMenuItem::IsEnabled() const
{
    const int32_t state =
        IsNative() ? kit_menus::State(fNativeMenu, fNativeId) : static_cast<int32_t>(fState);
    // A negative state from the service counts as not enabled, and in IsMarked as not marked.
    return state >= 0 && (static_cast<uint32_t>(state) & kit_menu_state::kDisabled) == 0;
}

UIMenuItem* UIMenuItem::SetMarked(UIMenuItem* item, bool marked)
{
    if (item == nullptr) return nullptr;
    if (item->IsNative() && item->fSubMenu != nullptr)
    {
        // A sub-menu's entry carries no check of its own: the mark goes to its items.
        for (UIMenuItem* child : item->fSubMenu->Items())
            SetMarked(child, marked);
    }
    else if (item->IsNative())
        kit_menus::Check(item->fNativeMenu, item->fNativeId, marked);
    else
    {
        if (marked)
            item->fState |= kit_menu_state::kChecked;
        else
            item->fState &= ~kit_menu_state::kChecked;
        // An already filled sub-menu follows (SetEnabled says why).
        kit_menus::Check(item->fNativeMenu, item->fNativeId, marked);
    }
    return item;
}

bool UIMenuItem::IsMarked() const
{
    if (IsNative())
    {
        const int32_t state = kit_menus::State(fNativeMenu, fNativeId);
        return state >= 0 && (static_cast<uint32_t>(state) & kit_menu_state::kChecked) != 0;
    }
    return (fState & kit_menu_state::kChecked) != 0;
}

UIMenuItem* UIMenuItem::SetLabel(const char* text)
{
    fLabel.SetTo(text != nullptr ? text : "");
    // The caller's "&" goes through as it is, unlike in the constructors, so a literal one has to
    // arrive doubled.
    RebuildDisplayLabel(false);
    // Also for a sub-menu's item whose menu is already filled (SetEnabled says why).
    kit_menus::SetText(fNativeMenu, fNativeId, EntryText(fDisplayLabel));
    return this;
}

kit_menu_entry UIMenuItem::NativeEntry() const
{
    kit_menu_entry entry;
    if (IsSeparator())
    {
        // A separator passes on neither text nor id, which is why GetNativeRect cannot find one
        // and returns the zero rectangle for it.
        entry.separator = true;
        return entry;
    }
    entry.text = EntryText(fDisplayLabel);
    // The state collected so far goes in with the entry, so marks set before the first opening
    // show up in the menu.
    entry.state = fState;
    entry.id = fNativeId;
    entry.subMenu = fSubMenu != nullptr ? fSubMenu->NativeMenu() : 0;
    return entry;
}

PRect UIMenuItem::GetNativeRect() const
{
    if (fNativeMenu == 0) return PRect(0, 0, 0, 0);
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(fNativeMenu);
    size_t position = 0;
    while (position < entries.size() && (entries[position].separator || entries[position].id != fNativeId))
        ++position;
    if (position == entries.size()) return PRect(0, 0, 0, 0);
    // All entries are measured, as a row's place depends on those above it. The rows are indexed
    // like the entries, and row 0 exists because a match was found. With row 0 at y = 4 and this
    // row at y = 52 the result's top is 48, the shift PopUpPlace uses.
    const menu_layout layout = UIMenuLayout::Measure(entries);
    const PRect r = layout.rows[position];
    const PRect r0 = layout.rows[0];
    return PRect(r.left - r0.left, r.top - r0.top, r.right - r0.left, r.bottom - r0.top);
}
