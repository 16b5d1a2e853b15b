#pragma once

#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A window that also keeps the drags started in it, with a copy of each one's picture (null for a drag
// without one), and the menus it was asked to show.
class PanelTestWindow : public TestWindow
{
public:
    void StartMessageDrag(PMessage* message, PDrawSurface* image, PPoint* hotSpot, bool) override
    {
        drags.push_back(std::make_unique<PMessage>(*message));
        dragHotSpot = hotSpot != nullptr ? *hotSpot : PPoint(-1, -1);
        std::unique_ptr<PDrawSurface> copy;
        if (image != nullptr && image->HasPixels())
        {
            copy = std::make_unique<PDrawSurface>();
            copy->Reset(image->Bounds());
            std::copy_n(image->Pixels(), size_t(image->Width()) * size_t(image->Height()), copy->Pixels());
        }
        dragPictures.push_back(std::move(copy));
    }
    std::vector<std::unique_ptr<PMessage>> drags;
    std::vector<std::unique_ptr<PDrawSurface>> dragPictures;
    PPoint dragHotSpot;
};

// Whether two pictures have the same size and pixels.
inline bool SamePicture(const PDrawSurface& a, const PDrawSurface& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Pixels(), a.Pixels() + size_t(a.Width()) * size_t(a.Height()), b.Pixels());
}

// The labels of a menu, disabled ones in parentheses, separators as "-".
inline std::vector<std::string> MenuTexts(UIPopUp* menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < menu->CountItems(); ++i)
    {
        UIMenuItem* item = menu->ItemAt(i);
        const std::string label(item->Label().View());
        if (item->IsSeparator())
            out.push_back("-");
        else
            out.push_back(item->IsEnabled() ? label : "(" + label + ")");
    }
    return out;
}

// An editor with a song of two parts of two lines each ("Verse: Line 1" ...), the shipped chords, the scale
// kinds, the dark theme, and a window for the panels under test.
class AIPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedChords();
        auto* song = new Song;
        SongFragment* root = song->GetRootFragment();
        root->scale.SetMajor();
        for (const char* partName : {"Verse", "Chorus"})
        {
            auto* part = new SongFragment;
            part->name = partName;
            root->AddChild(part);
            for (const char* lineName : {"Line 1", "Line 2"})
            {
                auto* line = new SongFragment;
                line->name = lineName;
                part->AddChild(line);
                auto* slot = new SongFragment;
                slot->length = 4096;
                slot->chord.SetTriad(0, false);
                line->AddChild(slot);
            }
        }
        song->SetStructureChanged(false);
        song->UpdateStructure();
        editor.SetSong(song);
    }

    AIChat& Chat() { return AIChat::Of(editor); }
    SongFragment* Root() { return editor.GetSong()->GetRootFragment(); }

    // Gives the panel the test window and lays it out at its preferred size.
    UIElement* Adopt(UIElement* panel)
    {
        owned.emplace_back(panel);
        window.Adopt(panel);
        panel->CalculateGroupLimits();
        const float width = std::max(panel->PreferredWidth(), 1.0f);
        const float height = std::max(panel->PreferredHeight(), 1.0f);
        panel->SetFrame(PRect(0, 0, width, height));
        panel->RecalculateLayout(width, height);
        return panel;
    }

    static UIButton* ButtonNamed(UIElement* panel, const char* label)
    {
        return dynamic_cast<UIButton*>(panel->FindIf(
            [label](UIElement* element)
            {
                auto* button = dynamic_cast<UIButton*>(element);
                return button != nullptr && button->Label() == label;
            }));
    }

    // Answers the next menu with the item of that label (null: dismissed), keeping the menu's texts.
    void AnswerMenuWith(const char* label)
    {
        window.popUpAnswer =
            [this, choice = std::string(label != nullptr ? label : "")](PPoint, UIPopUp* menu)
        {
            lastMenu = MenuTexts(menu);
            for (int i = 0; i < menu->CountItems(); ++i)
                if (menu->ItemAt(i)->Label() == choice.c_str()) return menu->ItemAt(i);
            return static_cast<UIMenuItem*>(nullptr);
        };
    }

    ThemeScope theme{"Dark V5"};
    TestScaleLibrary scales;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    PanelTestWindow window;
    std::vector<std::unique_ptr<UIElement>> owned;
    std::vector<std::string> lastMenu;
};
