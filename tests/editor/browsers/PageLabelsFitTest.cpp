// Every label of every main page, the settings' pages among them, fits where it is drawn in a window of
// 1024 x 700 and of 1920 x 1080: its text is no wider than the room its frame and the elements around it
// leave, unless it lies in a part of the page that scrolls sideways.
#include "StartedEditorFixture.h"

#include "editor/melody/MelodyEditorContext.h"
#include "editor/midiimport/MidiImportPage.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/settings/AboutPage.h"
#include "editor/settings/SettingsWindow.h"
#include "platform/kit/KitEvent.h"
#include "tests/support/CutLabels.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITabGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

class PageLabelsFit : public StartedEditor
{
protected:
    void RegisterPanels(TESKEditor& e) override
    {
        RegisterPhraseEditorPage(e);
        RegisterRulesEditorPage(e);
        RegisterMidiImportPage(e);
        RegisterMelodyEditorPage(e);
        RegisterMIDIRecasterPage(e);
        RegisterSettingsWindow(e, SettingsDeliverable::Standalone, nullptr);
        RegisterAboutPage(e);
    }

    void Resize(int32_t width, int32_t height)
    {
        kit_event resized;
        resized.type = KitEventType::Resized;
        resized.window = window->GetNativeWindow();
        resized.width = width;
        resized.height = height;
        platform.Inject(resized);
        Settle();
    }

    void Settle()
    {
        Drain();
        Frames();
        Drain();
        Frames();
    }

    // The cut labels of the page shown now, each named with the page.
    void Collect(const std::string& where, std::vector<std::string>* found)
    {
        OnWindow(
            [&]
            {
                while (window->CountLayers() > 0)
                    window->CloseTopLayer();
                std::vector<cut_label> cuts;
                FindCutLabels(window->GetRootElement(), &cuts);
                for (const cut_label& cut : cuts)
                    found->push_back(where + ": \"" + cut.text + "\" " + std::to_string(int(cut.width)) +
                                     " px in " + std::to_string(int(cut.room)));
            });
    }
};

// The settings page's own tab group, found below the main tab's page.
UITabGroup* InnerTabs(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* tabs = dynamic_cast<UITabGroup*>(element)) return tabs;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UITabGroup* found = InnerTabs(element->ChildAt(i))) return found;
    return nullptr;
}

TEST_F(PageLabelsFit, NoLabelOfAnyPageIsCutAtEitherWindowSize)
{
    UITabGroup* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    std::vector<std::string> found;
    for (const PPoint size : {PPoint(1024, 700), PPoint(1920, 1080)})
    {
        Resize(int32_t(size.x), int32_t(size.y));
        const std::string at = " at " + std::to_string(int(size.x)) + " x " + std::to_string(int(size.y));
        for (int i = 0; i < tabs->CountTabs(); ++i)
        {
            const std::string name = tabs->TabAt(i)->name.String();
            OnWindow([&] { tabs->SelectTab(i, false); });
            Settle();
            Collect(name + at, &found);
            UITabGroup* browsers = i == 0 ? songEditor->BrowserTabs() : nullptr;
            for (int k = 1; browsers != nullptr && k < browsers->CountTabs(); ++k)
            {
                OnWindow([&] { songEditor->ShowBrowserTab(k); });
                Settle();
                Collect(name + " / " + browsers->TabAt(k)->name.String() + at, &found);
            }
            if (browsers != nullptr) OnWindow([&] { songEditor->ShowBrowserTab(0); });
            UITabGroup* inner = name == "Settings" ? InnerTabs(tabs->TabAt(i)->page) : nullptr;
            for (int k = 1; inner != nullptr && k < inner->CountTabs(); ++k)
            {
                OnWindow([&] { inner->SelectTab(k, false); });
                Settle();
                Collect(name + " / " + inner->TabAt(k)->name.String() + at, &found);
            }
        }
    }
    std::string list;
    for (const std::string& line : found)
        list += line + "\n";
    EXPECT_TRUE(found.empty()) << list;
}

} // namespace
