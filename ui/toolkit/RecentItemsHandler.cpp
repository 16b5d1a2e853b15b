#include "ui/toolkit/RecentItemsHandler.h"

#include "framework/PMessage.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kRecentKey = "recent";
constexpr int32_t kRecentLevel = 50;

// A bare C text would only be borrowed; the entries outlive the message they were read from.
PString OwnedText(const char* text)
{
    PString copy;
    copy.SetTo(text != nullptr ? text : "");
    return copy;
}
} // namespace

namespace
{

// The lines as one of our pop-up menus, at the point of the window.
int32_t ShowRecentEntriesMenu(const std::vector<RecentItemsHandler::menu_line>& lines, PPoint where,
                              UIElementWindow* window, UIElement* element)
{
    UIPopUp popUp;
    std::vector<UIMenuItem*> items;
    for (const RecentItemsHandler::menu_line& line : lines)
    {
        if (line.separator)
        {
            popUp.AddSeparator();
            items.push_back(popUp.ItemAt(popUp.CountItems() - 1));
            continue;
        }
        UIMenuItem* item = popUp.AddItem(new UIMenuItem(line.label.String(), line.data));
        item->SetEnabled(line.enabled);
        items.push_back(item);
    }
    UIMenuItem* chosen = popUp.Go(where, window, element);
    const auto found = std::find(items.begin(), items.end(), chosen);
    return chosen != nullptr && found != items.end() ? static_cast<int32_t>(found - items.begin()) : -1;
}

} // namespace

RecentItemsHandler::RecentItemsHandler(const char* name, Context* parent)
    : Context(parent, name, kRecentLevel), showMenu(ShowRecentEntriesMenu)
{
}

RecentItemsHandler::~RecentItemsHandler() = default;

PMessage RecentItemsHandler::Load()
{
    fEntries.clear();
    PMessage stored;
    LoadSharedState(&stored);
    const char* text = nullptr;
    for (int index = 0; stored.FindString(kRecentKey, &text, index) == 0; ++index)
        fEntries.push_back(OwnedText(text));
    return stored;
}

void RecentItemsHandler::Store(PMessage stored)
{
    stored.RemoveName(kRecentKey);
    for (const PString& entry : fEntries)
        stored.AddString(kRecentKey, entry);
    SaveSharedState(&stored);
}

void RecentItemsHandler::AddItem(const char* text)
{
    PMessage stored = Load();
    if (text == nullptr) text = "";
    for (const PString& entry : fEntries)
        if (std::strcmp(entry.String(), text) == 0) return;
    fEntries.push_back(OwnedText(text));
    const size_t keep = static_cast<size_t>(std::max<int32_t>(maxEntries, 0));
    if (fEntries.size() > keep)
        fEntries.erase(fEntries.begin(), fEntries.end() - static_cast<ptrdiff_t>(keep));
    Store(std::move(stored));
}

std::vector<RecentItemsHandler::menu_line> RecentItemsHandler::MenuLines()
{
    std::vector<menu_line> lines;
    lines.push_back({PString("Recent entries:"), false, false, 0});
    Load();
    fShown = fEntries.size();
    for (auto entry = fEntries.rbegin(); entry != fEntries.rend(); ++entry)
        lines.push_back({*entry, true, false, 0});
    lines.push_back({PString(), false, true, 0});
    lines.push_back({PString("Clear recent entries"), true, false, kClearCode});
    return lines;
}

const char* RecentItemsHandler::Choose(int32_t position)
{
    const int32_t shown = static_cast<int32_t>(fShown);
    if (position >= 1 && position <= shown && shown == static_cast<int32_t>(fEntries.size()))
        return fEntries[static_cast<size_t>(shown - position)].String();
    if (position == shown + 2)
    {
        PMessage stored;
        LoadSharedState(&stored);
        stored.RemoveName(kRecentKey);
        SaveSharedState(&stored);
    }
    // The title and the separator cannot be chosen; anything else chooses nothing.
    return nullptr;
}

const char* RecentItemsHandler::Go(PPoint where, UIElementWindow* window, UIElement* element)
{
    const std::vector<menu_line> lines = MenuLines();
    const int32_t chosen = showMenu ? showMenu(lines, where, window, element) : -1;
    if (chosen < 0 || chosen >= static_cast<int32_t>(lines.size())) return nullptr;
    const menu_line& line = lines[static_cast<size_t>(chosen)];
    if (!line.enabled || line.separator) return nullptr;
    return Choose(chosen);
}
