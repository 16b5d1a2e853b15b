// The main window's tab bar at every width the window allows, the browsers docked or not: every tab lies
// inside the bar, no toolbar button beside the bar covers one, and a click on each tab of the smallest window
// opens its page.
#include "StartedEditorFixture.h"

#include "editor/melody/MelodyEditorContext.h"
#include "editor/midiimport/MidiImportPage.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/settings/AboutPage.h"
#include "framework/PDrawSurface.h"
#include "platform/kit/KitEvent.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITabGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A tab's rectangle in the window.
PRect TabRect(const UITabGroup* tabs, int index)
{
    const PRect b = tabs->TabAt(index)->bitmap->Bounds();
    const PRect f = tabs->GetFrame();
    return {f.left + b.left, f.top + b.top, f.left + b.right, f.top + b.bottom};
}

bool Overlap(const PRect& a, const PRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class MainTabsNarrowWindow : public StartedEditor
{
protected:
    // Every page of the program's window but the settings, which the stand-alone program adds.
    void RegisterPanels(TESKEditor& e) override
    {
        RegisterPhraseEditorPage(e);
        RegisterRulesEditorPage(e);
        RegisterMidiImportPage(e);
        RegisterMelodyEditorPage(e);
        RegisterMIDIRecasterPage(e);
        RegisterAboutPage(e);
    }

    kit_event Event(KitEventType type)
    {
        kit_event event;
        event.type = type;
        event.window = window->GetNativeWindow();
        return event;
    }

    void Resize(int32_t width, int32_t height)
    {
        kit_event resized = Event(KitEventType::Resized);
        resized.width = width;
        resized.height = height;
        platform.Inject(resized);
        Drain();
        Frames();
    }

    // Docked or not, then the window at the smallest width it allows with that.
    float SmallestWidth(bool docked)
    {
        OnWindow([&] { songEditor->SetBrowsersConfig(docked ? 1 : 0); });
        Resize(1200, 800);
        float smallest = 0;
        OnWindow(
            [&]
            {
                UIElement* root = window->GetRootElement();
                root->CalculateGroupLimits();
                smallest = root->MinWidth();
            });
        return smallest;
    }

    void Click(PPoint at)
    {
        for (const KitEventType type : {KitEventType::MouseDown, KitEventType::MouseUp})
        {
            kit_event event = Event(type);
            event.where = at;
            event.button = 1;
            event.clicks = 1;
            platform.Inject(event);
        }
        Drain();
        Frames();
    }

    UITabGroup* Tabs() const { return editor->MainTabs(); }
};

TEST_F(MainTabsNarrowWindow, EveryTabLiesInsideTheBarAndClearOfTheButtonsAtEveryWidth)
{
    ASSERT_NE(Tabs(), nullptr);
    ASSERT_EQ(Tabs()->FindTab("Support"), Tabs()->CountTabs() - 1);
    for (const bool docked : {false, true})
    {
        const float smallest = SmallestWidth(docked);
        ASSERT_GE(smallest, 400);
        for (const float width : {smallest, 429.0f, 480.0f, 700.0f, 900.0f, 1200.0f, 1600.0f})
        {
            Resize(int32_t(width), 700);
            const std::string where =
                std::string(docked ? "docked, " : "") + std::to_string(int(width)) + " wide";
            OnWindow(
                [&]
                {
                    // The checks run on the window's thread, where the trace is to be seen.
                    SCOPED_TRACE(where);
                    UITabGroup* tabs = Tabs();
                    const PRect frame = tabs->GetFrame();
                    EXPECT_LE(frame.right, width) << "the tab group lies past the window";
                    const PRect bar{frame.left, frame.top, frame.right, frame.top + tabs->BarHeight()};
                    UIElement* corner = tabs->FindChild("main tabs corner");
                    ASSERT_NE(corner, nullptr);
                    std::vector<PRect> buttons;
                    for (const char* name : {"Keyboard", "Browsers"})
                    {
                        UIElement* button = corner->FindChild(name);
                        ASSERT_NE(button, nullptr) << name;
                        buttons.push_back(button->GetFrame());
                        EXPECT_LE(button->GetFrame().right, frame.right) << name << " lies past the bar";
                        EXPECT_GE(button->GetFrame().left, frame.left) << name;
                    }
                    for (int i = 0; i < tabs->CountTabs(); ++i)
                    {
                        const PRect tab = TabRect(tabs, i);
                        const char* name = tabs->TabAt(i)->name.String();
                        EXPECT_TRUE(tab.left >= bar.left && tab.right <= bar.right && tab.top >= bar.top &&
                                    tab.bottom <= bar.bottom)
                            << name << " lies outside the bar";
                        for (const PRect& button : buttons)
                            EXPECT_FALSE(Overlap(tab, button)) << name << " lies under a toolbar button";
                    }
                    const UIElement* page = tabs->TabAt(tabs->GetSelectedTab())->page;
                    EXPECT_EQ(page->GetFrame().top, bar.bottom) << "the page starts below the bar's last row";
                    if (width >= 1200)
                    {
                        EXPECT_EQ(tabs->Rows(), 1) << "a wide window keeps one row";
                    }
                });
        }
    }
}

// At 1024 x 700 and at 1920 x 1080 every page opens in the window as it is: the native window keeps its size
// and its smallest size (the Composition page's), and a page larger than the window lies inside it, with a
// scroll bar for each direction it is larger in and none where it fits.
TEST_F(MainTabsNarrowWindow, NoPageResizesTheWindowAndALargerPageScrollsInIt)
{
    ASSERT_NE(Tabs(), nullptr);
    for (const PPoint size : {PPoint(1024, 700), PPoint(1920, 1080)})
    {
        OnWindow([&] { editor->SelectMainTab("Composition"); });
        Resize(int32_t(size.x), int32_t(size.y));
        float compositionMinW = 0, compositionMinH = 0;
        platform.GetWindowSizeLimits(window->GetNativeWindow(), &compositionMinW, nullptr, &compositionMinH,
                                     nullptr);
        ASSERT_GE(compositionMinW, 400);
        ASSERT_LE(compositionMinW, size.x);
        for (int i = 0; i < Tabs()->CountTabs(); ++i)
        {
            const std::string name = Tabs()->TabAt(i)->name.String();
            SCOPED_TRACE(name + " at " + std::to_string(int(size.x)) + " x " + std::to_string(int(size.y)));
            OnWindow(
                [&]
                {
                    while (window->CountLayers() > 0)
                        window->CloseTopLayer();
                    Tabs()->SelectTab(i, false);
                });
            Drain();
            Frames();
            Drain();
            Frames();
            PRect native;
            ASSERT_TRUE(platform.GetWindowFrame(window->GetNativeWindow(), &native));
            EXPECT_EQ(native.Width(), size.x) << "the page resized the window";
            EXPECT_EQ(native.Height(), size.y) << "the page resized the window";
            float minW = 0, minH = 0;
            platform.GetWindowSizeLimits(window->GetNativeWindow(), &minW, nullptr, &minH, nullptr);
            EXPECT_EQ(minW, compositionMinW) << "the window's smallest width changed with the page";
            EXPECT_EQ(minH, compositionMinH) << "the window's smallest height changed with the page";
            OnWindow(
                [&]
                {
                    const UIElement* page = Tabs()->TabAt(i)->page;
                    const PRect frame = page->GetFrame();
                    EXPECT_LE(frame.right, size.x) << "the page lies past the window";
                    EXPECT_LE(frame.bottom, size.y) << "the page lies past the window";
                    const auto* scroller = dynamic_cast<const UIScrollGroup*>(page);
                    if (scroller == nullptr) return;
                    const UIElement* content = scroller->Content();
                    const PRect view = scroller->GetContentRect();
                    const bool wider = content->MinWidth() > view.Width();
                    const bool taller = content->MinHeight() > view.Height();
                    EXPECT_EQ(!scroller->GetScrollbar(false)->IsHidden(), wider) << "the sideways bar";
                    EXPECT_EQ(!scroller->GetScrollbar(true)->IsHidden(), taller) << "the upright bar";
                    EXPECT_GE(content->GetFrame().Width(), content->MinWidth() - 0.5f)
                        << "the page is squeezed below its smallest width";
                    EXPECT_GE(content->GetFrame().Height(), content->MinHeight() - 0.5f)
                        << "the page is squeezed below its smallest height";
                    EXPECT_GE(content->GetFrame().Height(),
                              std::min(view.Height(), content->MaxHeight()) - 0.5f)
                        << "the page does not fill the window's height";
                    if (size.x >= 1920)
                    {
                        EXPECT_TRUE(scroller->GetScrollbar(false)->IsHidden())
                            << "a full-HD window needs no scrolling";
                    }
                });
        }
    }
}

// A page wider than the window scrolls: the bar's end shows the page's right edge at the window's. The page
// is the widest of the main pages in a 400-pixel window, narrower than it.
TEST_F(MainTabsNarrowWindow, APageWiderThanTheWindowScrollsToItsRightEdge)
{
    ASSERT_NE(Tabs(), nullptr);
    Resize(400, 700);
    // The widest page, found as each page shows in the window.
    int widest = -1;
    float widestWidth = 0;
    for (int i = 1; i < Tabs()->CountTabs(); ++i)
    {
        OnWindow(
            [&]
            {
                while (window->CountLayers() > 0)
                    window->CloseTopLayer();
                Tabs()->SelectTab(i, false);
            });
        Drain();
        Frames();
        OnWindow(
            [&]
            {
                auto* scroller = dynamic_cast<UIScrollGroup*>(Tabs()->TabAt(i)->page);
                if (scroller != nullptr && scroller->Content()->MinWidth() > widestWidth)
                {
                    widest = i;
                    widestWidth = scroller->Content()->MinWidth();
                }
            });
    }
    ASSERT_GE(widest, 0);
    OnWindow([&] { Tabs()->SelectTab(widest, false); });
    Drain();
    Frames();
    OnWindow(
        [&]
        {
            auto* scroller = dynamic_cast<UIScrollGroup*>(Tabs()->TabAt(Tabs()->GetSelectedTab())->page);
            ASSERT_NE(scroller, nullptr);
            UIElement* content = scroller->Content();
            const PRect view = scroller->GetContentRect();
            ASSERT_GT(content->MinWidth(), view.Width())
                << "the widest page, " << Tabs()->TabAt(widest)->name.String() << ", fits the window";
            UIScrollbar* bar = scroller->GetScrollbar(false);
            ASSERT_FALSE(bar->IsHidden());
            // Scrolled as far as the bar goes; the next frame places the page.
            content->SetContentScroll(PPoint(100000, 0), true);
            PDrawSurface picture = WindowCanvas(int32_t(window->GetBounds().Width()), 700);
            DrawElementTree(&picture, window->GetRootElement(), picture.Bounds());
            EXPECT_FLOAT_EQ(content->GetFrame().right, view.right) << "the page's right edge is not reached";
            float position = 0, visible = 0;
            bar->GetScrollFractions(&position, &visible);
            EXPECT_FLOAT_EQ(position, 1);
            EXPECT_FLOAT_EQ(visible, view.Width() / content->GetFrame().Width());
        });
}

// From the last tab to the first, so that the pages that open on the way do not hide the case.
TEST_F(MainTabsNarrowWindow, AClickOnEachTabOfTheSmallestWindowOpensItsPage)
{
    ASSERT_NE(Tabs(), nullptr);
    const float smallest = SmallestWidth(true);
    Resize(int32_t(smallest), 700);
    for (int i = Tabs()->CountTabs() - 1; i >= 0; --i)
    {
        PRect tab;
        OnWindow(
            [&]
            {
                // The hints the melody editor and the recaster show at their first visit take the next click
                // to close: closed here, so that each click is the tab's.
                while (window->CountLayers() > 0)
                    window->CloseTopLayer();
                tab = TabRect(Tabs(), i);
            });
        Click({(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
        OnWindow(
            [&]
            {
                const ui_tab_record* record = Tabs()->TabAt(i);
                EXPECT_EQ(Tabs()->GetSelectedTab(), i) << record->name.String();
                EXPECT_FALSE(record->page->IsHidden()) << record->name.String();
            });
    }
}

// The smallest window's tab bar with the toolbar buttons at its right end.
TEST_F(MainTabsNarrowWindow, TheSmallestWindowsTabBarLooksAsItDid)
{
    const float smallest = SmallestWidth(true);
    Resize(int32_t(smallest), 700);
    PDrawSurface picture;
    OnWindow(
        [&]
        {
            UITabGroup* tabs = Tabs();
            picture = WindowCanvas(int(smallest), int(tabs->GetFrame().top + tabs->BarHeight()));
            DrawElementTree(&picture, window->GetRootElement(), picture.Bounds());
        });
    EXPECT_TRUE(MatchesGolden(picture, "main_tab_bar_smallest"));
}

} // namespace
