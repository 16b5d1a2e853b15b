// An editor with a data folder of its own and a test window for its settings pages: pages are laid out at a
// given size, drawn as the window draws them, and what they post is handed to the editor's window commands.
#pragma once

#include "editor/TESKEditor.h"
#include "editor/settings/SettingsListPage.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "tests/editor/PrefsTestEnvironment.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The base font size the pictures are drawn at, whatever an earlier test left in the font manager.
class SettingsFontScope
{
public:
    SettingsFontScope()
        : fOffset(PFontManager::Get()->UserSizeOffset()), fScale(PFontManager::Get()->UIScale())
    {
        PFontManager::Get()->SetUIScale(1);
        PFontManager::Get()->SetUserSizeOffset(0);
    }
    ~SettingsFontScope()
    {
        PFontManager::Get()->SetUIScale(fScale > 0 ? fScale : 1);
        PFontManager::Get()->SetUserSizeOffset(fOffset);
    }
    SettingsFontScope(const SettingsFontScope&) = delete;
    SettingsFontScope& operator=(const SettingsFontScope&) = delete;

private:
    int32_t fOffset;
    int32_t fScale;
};

class SettingsPageFixture : public PrefsTest
{
protected:
    void SetUp() override { colours = UIColorManager::Acquire(nullptr); }
    void TearDown() override
    {
        delete page;
        page = nullptr;
        UIColorManager::Release(nullptr);
    }

    // A new editor that has loaded the preferences of the application's settings.
    std::unique_ptr<TESKEditor> NewEditor()
    {
        auto editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, nullptr);
        editor->LoadEditorPreferences();
        return editor;
    }

    void Place(UIElement* element, float width, float height)
    {
        delete page;
        page = element;
        window.bounds = PRect(0, 0, width, height);
        window.Adopt(page);
        Relayout();
    }
    void Relayout()
    {
        window.pending = true;
        page->RecalculateLayout(window.bounds.Width(), window.bounds.Height());
        window.pending = false;
    }
    PDrawSurface Draw()
    {
        Relayout();
        const PRect frame = page->GetFrame();
        PDrawSurface surface = WindowCanvas(int(frame.Width()), int(frame.Height()));
        UIWindowBase::DrawDetached(page, surface.Bounds(), &surface);
        return surface;
    }

    // The row (or heading) of the list whose search text is exactly text.
    static UIListItem* Row(SettingsListPage* list, const std::string& text)
    {
        for (int i = 0; i < list->List()->CountItems(); ++i)
            if (text == list->List()->ItemAt(i)->searchText.String()) return list->List()->ItemAt(i);
        return nullptr;
    }
    template <typename T> static T* RowControl(SettingsListPage* list, const std::string& text)
    {
        UIListItem* row = Row(list, text);
        if (row == nullptr || row->content == nullptr) return nullptr;
        if (auto* direct = dynamic_cast<T*>(row->content)) return direct;
        return FindDescendant<T>(row->content);
    }
    template <typename T> static T* FindDescendant(UIElement* element)
    {
        for (int i = 0; i < element->CountChildren(); ++i)
        {
            UIElement* child = element->ChildAt(i);
            if (auto* found = dynamic_cast<T*>(child)) return found;
            if (T* deeper = FindDescendant<T>(child)) return deeper;
        }
        return nullptr;
    }

    // Hands every posted message to the editor's window commands, as its window's looper would.
    void Deliver(TESKEditor& editor)
    {
        for (const auto& message : window.posted)
            editor.DispatchWindowMessage(message.get());
        window.posted.clear();
    }

    // Opens the field's menu and picks the entry with the label; false when there is none.
    bool Choose(UIMenuField* field, const char* label)
    {
        const std::string wanted = label;
        bool found = false;
        window.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (UIMenuItem* item : popUp->Items())
                if (wanted == item->Label().String())
                {
                    found = true;
                    return item;
                }
            return nullptr;
        };
        const PRect area = UIMenuField::PressArea(field);
        field->MouseDown(PPoint(area.left + 2, area.top + 2), 1, 1, 0);
        window.popUpAnswer = nullptr;
        return found;
    }
    static std::string Marked(UIMenuField* field)
    {
        UIMenuItem* item = field->GetPopUp()->FindMarkedItem();
        return item != nullptr ? item->Label().String() : "";
    }
    void Click(UIButton* button)
    {
        const PRect frame = button->GetFrame();
        const PPoint inside(frame.left + 2, frame.top + 2);
        button->MouseDown(inside, 1, 1, 0);
        button->MouseUp(inside);
    }

    SettingsFontScope fonts;
    UIColorManager* colours = nullptr;
    TestWindow window;
    UIElement* page = nullptr;
};
