// A settings page in a test window in "Dark V5": laid out at its preferred size, drawn as the window draws
// it, and driven by scripted clicks whose menus answer from the script. What the page posts is in
// window.posted.
#pragma once

#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The base font size the pictures are drawn at, whatever a program that ran before left in the font manager.
class BaseFontScope
{
public:
    BaseFontScope() : fOffset(PFontManager::Get()->UserSizeOffset()), fScale(PFontManager::Get()->UIScale())
    {
        PFontManager::Get()->SetUIScale(1);
        PFontManager::Get()->SetUserSizeOffset(0);
    }
    ~BaseFontScope()
    {
        PFontManager::Get()->SetUIScale(fScale > 0 ? fScale : 1);
        PFontManager::Get()->SetUserSizeOffset(fOffset);
    }
    BaseFontScope(const BaseFontScope&) = delete;
    BaseFontScope& operator=(const BaseFontScope&) = delete;

private:
    int32_t fOffset;
    int32_t fScale;
};

class SettingsPageWindow : public ::testing::Test
{
protected:
    void SetUp() override { colours = UIColorManager::Acquire(nullptr); }
    void TearDown() override
    {
        delete page;
        page = nullptr;
        UIColorManager::Release(nullptr);
    }

    // Takes the page, puts it in the window and lays it out at its preferred size.
    void Place(UIElement* element)
    {
        page = element;
        window.Adopt(page);
        Relayout();
    }
    void Relayout()
    {
        window.pending = true;
        page->RecalculateLayout(0, 0);
        window.pending = false;
    }
    PDrawSurface Draw()
    {
        Relayout();
        const PRect frame = page->GetFrame();
        PDrawSurface surface =
            WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
        UIWindowBase::DrawDetached(page, surface.Bounds(), &surface);
        return surface;
    }

    // Opens the field's menu and picks the item with the label; false when there is none.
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
    void Click(UIButton* button)
    {
        const PRect frame = button->GetFrame();
        const PPoint inside(frame.left + 2, frame.top + 2);
        button->MouseDown(inside, 1, 1, 0);
        button->MouseUp(inside);
    }
    // The messages posted since the last call, and forgets them.
    std::vector<PMessage> TakePosted()
    {
        std::vector<PMessage> taken;
        for (const auto& message : window.posted)
            taken.push_back(*message);
        window.posted.clear();
        return taken;
    }

    static std::vector<std::string> Labels(UIMenuField* field)
    {
        std::vector<std::string> labels;
        for (UIMenuItem* item : field->GetPopUp()->Items())
            labels.emplace_back(item->IsSeparator() ? "-" : item->Label().String());
        return labels;
    }
    static std::string Marked(UIMenuField* field)
    {
        UIMenuItem* item = field->GetPopUp()->FindMarkedItem();
        return item != nullptr ? item->Label().String() : "";
    }

    BaseFontScope fonts;
    ThemeScope theme{"Dark V5"};
    UIColorManager* colours = nullptr;
    TestWindow window;
    UIElement* page = nullptr;
};
