#include "ui/toolkit/UIPopUp.h"

#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIMenuItem.h"

#include <cstring>
#include <string>

namespace
{
// Sub-menus nested deeper than this are taken for a loop someone built by hand.
constexpr int kMaxPopUpDepth = 32;

UIMenuItem* FindItemById(const UIPopUp* popUp, int32_t id, int depth)
{
    if (popUp == nullptr || depth > kMaxPopUpDepth) return nullptr;
    for (UIMenuItem* item : popUp->Items())
    {
        if (item->NativeId() == id && !item->IsSeparator()) return item;
        if (item->SubMenu() != nullptr)
            if (UIMenuItem* found = FindItemById(item->SubMenu(), id, depth + 1)) return found;
    }
    return nullptr;
}

UIMenuItem* FindMarked(const UIPopUp* popUp, int depth)
{
    if (popUp == nullptr || depth > kMaxPopUpDepth) return nullptr;
    for (UIMenuItem* item : popUp->Items())
    {
        if (item->SubMenu() != nullptr)
        {
            if (UIMenuItem* found = FindMarked(item->SubMenu(), depth + 1)) return found;
            continue;
        }
        if (item->IsMarked()) return item;
    }
    return nullptr;
}
} // namespace

UIPopUp::UIPopUp() : fNativeMenu(kit_menus::Create()) {}

UIPopUp::~UIPopUp()
{
    kit_menus::Destroy(fNativeMenu);
    for (UIMenuItem* item : fItems)
        delete item;
    fItems.MakeEmpty();
}

UIMenuItem* UIPopUp::AddItem(UIMenuItem* item, int index)
{
    if (item == nullptr) return nullptr;
    const bool append = index < 0 || index >= fItems.CountItems();
    if (append)
        fItems.AddItem(item);
    else
        fItems.AddItem(item, index);
    if (fBuilt)
        kit_menus::Insert(fNativeMenu, append ? kit_menus::Count(fNativeMenu) : index, item->NativeEntry());
    item->fNativeMenu = fNativeMenu;
    item->fOwner = this;
    return item;
}

UIPopUp* UIPopUp::AddSubMenu(const char* label, UIPopUp* subMenu)
{
    auto* item = new UIMenuItem(label, subMenu);
    if (subMenu != nullptr) subMenu->fParent = this;
    item->fNativeMenu = fNativeMenu;
    item->fOwner = this;
    fItems.AddItem(item);
    if (fBuilt)
    {
        // Added to a menu already shown: the sub-menu's entries must be there when it opens.
        if (subMenu != nullptr && !subMenu->fBuilt)
        {
            subMenu->BuildNative();
            subMenu->fBuilt = true;
        }
        kit_menus::Insert(fNativeMenu, -1, item->NativeEntry());
    }
    return this;
}

void UIPopUp::AddItems(const char* labels)
{
    if (labels == nullptr) return;
    const std::string text(labels);
    size_t start = 0;
    for (;;)
    {
        const size_t bar = text.find('|', start);
        const std::string part =
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (part == "-")
            AddSeparator();
        else if (!part.empty() && part[0] == '-')
            AddItem(new UIMenuItem(part.c_str() + 1, nullptr, 0, menu_modifier::kAlt))->SetEnabled(false);
        else
            AddItem(new UIMenuItem(part.c_str(), nullptr, 0, menu_modifier::kAlt));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
}

UIPopUp* UIPopUp::AddSeparator()
{
    auto* item = new UIMenuItem("-", nullptr, 0, 0);
    if (fBuilt) kit_menus::Insert(fNativeMenu, -1, item->NativeEntry());
    // A separator belongs to no menu of the service: nothing is ever addressed through it.
    fItems.AddItem(item);
    return this;
}

void UIPopUp::RemoveItem(UIMenuItem* item)
{
    const int index = fItems.IndexOf(item);
    if (index < 0) return;
    if (fBuilt) kit_menus::Remove(fNativeMenu, index);
    fItems.RemoveAt(index);
    if (fItems.IsEmpty())
    {
        kit_menus::Destroy(fNativeMenu);
        fNativeMenu = kit_menus::Create();
    }
    delete item;
}

void UIPopUp::RemoveAllItems()
{
    while (!fItems.IsEmpty())
        RemoveItem(fItems.ItemAt(0));
    fBuilt = false;
}

UIMenuItem* UIPopUp::FindMarkedItem() const
{
    return FindMarked(this, 0);
}

void UIPopUp::UnmarkAll()
{
    for (UIMenuItem* item : fItems)
        UIMenuItem::SetMarked(item, false);
}

void UIPopUp::MarkItemWithLabel(const char* text)
{
    const char* wanted = text != nullptr ? text : "";
    for (UIMenuItem* item : fItems)
    {
        UIMenuItem::SetMarked(item, false);
        if (item->SubMenu() != nullptr)
            item->SubMenu()->MarkItemWithLabel(wanted);
        else if (std::strcmp(item->Label().String(), wanted) == 0)
            UIMenuItem::SetMarked(item, true);
    }
}

void UIPopUp::BuildNative()
{
    for (UIMenuItem* item : fItems)
    {
        if (item->SubMenu() != nullptr) item->SubMenu()->BuildNative();
        kit_menus::Insert(fNativeMenu, kit_menus::Count(fNativeMenu), item->NativeEntry());
    }
}

UIMenuItem* UIPopUp::FindMenuItem(const UIPopUp* popUp, int32_t id)
{
    if (id == 0) return nullptr;
    return FindItemById(popUp, id, 0);
}

UIMenuItem* UIPopUp::Go(PPoint where, UIElementWindow* window, UIElement* element)
{
    if (!fBuilt)
    {
        BuildNative();
        fBuilt = true;
    }
    if (window == nullptr) return nullptr;
    UIMenuItem* chosen = window->OpenPopUp(where, this, element);
    if (chosen == nullptr) return nullptr;
    if (chosen->Callback())
    {
        chosen->Callback()(chosen);
        return nullptr;
    }
    if (fCallback) fCallback(chosen);
    return chosen;
}
