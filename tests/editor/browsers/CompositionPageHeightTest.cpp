// The Composition page in the program's main window while its header breaks into more lines: a window
// started at its frame keeps it, handed the smallest height of its width; a narrow window's smallest height
// follows the page's, so the window keeps the header and the lanes' least height in view, and on a screen
// too short for them (400 x 600, 640 x 480), or in a window made shorter than it asked for, the page scrolls
// upright instead of losing its bottom, the docked browsers beside it giving up the room of its scroll bar.
// The page and its header's controls lie inside the window and no label is cut, the structure bar naming a
// part and a line and LIVE mode's scenes shown; a part named with a paragraph ends in "..." in the structure
// bar and shows whole in its help.
#include "StartedEditorFixture.h"

#include "editor/inspectors/UIStructureInspector.h"
#include "editor/songview/DockedBrowsersArea.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KitEvent.h"
#include "tests/support/CutLabels.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIURLString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string Described(const UIElement* element)
{
    const PRect f = element->GetFrame();
    return std::string(element->GetName() != nullptr ? element->GetName() : "?") + " " +
           std::to_string(int(f.left)) + "," + std::to_string(int(f.top)) + " to " +
           std::to_string(int(f.right)) + "," + std::to_string(int(f.bottom));
}

bool Inside(const PRect& frame, const PRect& bounds)
{
    return frame.left >= bounds.left && frame.top >= bounds.top && frame.right <= bounds.right &&
           frame.bottom <= bounds.bottom;
}

class CompositionPageHeight : public StartedEditor
{
protected:
    void RegisterPanels(TESKEditor& e) override { RegisterStructureInspector(e); }

    void SetUp() override
    {
        StartedEditor::SetUp();
        if (HasFatalFailure()) return;
        structure = dynamic_cast<UIStructureInspector*>(editor->GetBusContext()->FindChild("Structure"));
        ASSERT_NE(structure, nullptr);
    }

    // The user (or the desktop) makes the window this size; the program then takes its frames.
    void Resize(int32_t width, int32_t height)
    {
        kit_event resized;
        resized.type = KitEventType::Resized;
        resized.window = window->GetNativeWindow();
        resized.width = width;
        resized.height = height;
        platform.Inject(resized);
        for (int i = 0; i < 3; ++i)
        {
            Drain();
            Frames();
        }
    }
    PRect Native()
    {
        PRect frame;
        platform.GetWindowFrame(window->GetNativeWindow(), &frame);
        return frame;
    }
    float SmallestHeight()
    {
        float height = 0;
        platform.GetWindowSizeLimits(window->GetNativeWindow(), nullptr, nullptr, &height, nullptr);
        return height;
    }

    // The structure bar names the first part and its first line (the inspector shows a chord slot of it), and
    // LIVE mode's scenes stand in the transport row: the header at its tallest.
    void NameAPartAndALineAndShowTheScenes()
    {
        OnWindow(
            [&]
            {
                SongFragment* root = editor->GetSong()->GetRootFragment();
                ASSERT_NE(root, nullptr);
                ASSERT_GT(root->CountChildren(), 0);
                SongFragment* line = root->ChildAt(0)->ChildAt(0);
                ASSERT_NE(line, nullptr);
                structure->ShowFragment(line->CountChildren() > 0 ? line->ChildAt(0) : line);
                editor->ShowSceneBar(true);
            });
    }

    // What of the page lies outside the window or its part: the page outside the window, a header control
    // outside the header or sideways out of the window, the lanes or the browsers outside the window (the
    // lanes may lie below it only in a page that scrolls), a part of the docked browsers outside the part
    // that holds it or (where the browsers do not scroll) outside the window, and every cut label.
    std::vector<std::string> Misplaced()
    {
        std::vector<std::string> found;
        OnWindow(
            [&]
            {
                // The window's own size: the root laid out at another would be cut or leave room unused.
                const PRect bounds = window->GetBounds();
                if (window->GetRootElement()->GetFrame() != bounds)
                    found.push_back("root " + Described(window->GetRootElement()));
                UIElement* page = window->GetRootElement()->FindChild("Composition");
                auto* scroller = dynamic_cast<UIScrollGroup*>(page->FindChild("songeditor scroller"));
                UIElement* header = page->FindChild("songeditor header");
                if (scroller == nullptr || header == nullptr)
                {
                    found.push_back("no scroller or header");
                    return;
                }
                if (!Inside(page->GetFrame(), bounds)) found.push_back("page " + Described(page));
                if (!Inside(scroller->GetFrame(), bounds)) found.push_back("scroller " + Described(scroller));
                const bool scrolls = !scroller->GetScrollbar(true)->IsHidden();
                const PRect headerFrame = header->GetFrame();
                std::vector<UIElement*> open = {header};
                while (!open.empty())
                {
                    UIElement* element = open.back();
                    open.pop_back();
                    for (int i = 0; i < element->CountChildren(); ++i)
                        if (!element->ChildAt(i)->IsHiddenInParent()) open.push_back(element->ChildAt(i));
                    const PRect f = element->GetFrame();
                    const std::string name = element->GetName() != nullptr ? element->GetName() : "";
                    // A gap at a line's end draws nothing.
                    if (name.find("spacer") != std::string::npos) continue;
                    if (element->CountChildren() == 0 &&
                        (!Inside(f, headerFrame) || f.left < bounds.left || f.right > bounds.right))
                        found.push_back("control " + Described(element));
                }
                UIElement* lanes = page->FindChild("mainscrollg");
                const PRect l = lanes->GetFrame();
                if (l.top < headerFrame.bottom || l.left < bounds.left || l.right > bounds.right ||
                    (!scrolls && l.bottom > bounds.bottom))
                    found.push_back("lanes " + Described(lanes));
                if (lanes->GetFrame().Height() < lanes->MinHeight())
                    found.push_back("lanes squeezed " + Described(lanes));
                for (int i = 0; i < page->CountChildren(); ++i)
                    if (UIElement* part = page->ChildAt(i); part != scroller && !part->IsHidden())
                        if (!Inside(part->GetFrame(), bounds)) found.push_back("beside " + Described(part));
                MisplacedBrowsers(page, bounds, &found);
                std::vector<cut_label> cuts;
                FindCutLabels(page, &cuts);
                for (const cut_label& cut : cuts)
                    found.push_back("cut \"" + cut.text.substr(0, 40) + "\" " +
                                    std::to_string(int(cut.width)) + " px in " +
                                    std::to_string(int(cut.room)));
            });
        return found;
    }
    // The docked browsers' view ends inside the window; each of their parts lies inside the part that holds
    // it (a list's rows are the list's to scroll); where the area does not scroll, inside the window too.
    static void MisplacedBrowsers(UIElement* page, const PRect& bounds, std::vector<std::string>* found)
    {
        UIElement* area = page->FindChild("browsers area");
        if (area == nullptr || area->IsHidden()) return;
        auto* scroller = dynamic_cast<UIScrollGroup*>(area->FindChild("browsers scroller"));
        if (scroller == nullptr)
        {
            found->push_back("no browsers scroller");
            return;
        }
        if (!Inside(area->GetFrame(), bounds)) found->push_back("browsers " + Described(area));
        const PRect view = scroller->GetContentRect();
        if (!Inside(view, bounds)) found->push_back("browsers view " + Described(scroller));
        const bool scrolls = !scroller->GetScrollbar(true)->IsHidden();
        std::vector<UIElement*> open = {scroller->Content()};
        while (!open.empty())
        {
            UIElement* element = open.back();
            open.pop_back();
            for (int i = 0; i < element->CountChildren(); ++i)
            {
                UIElement* child = element->ChildAt(i);
                if (child->IsHidden()) continue;
                if (!Inside(child->GetFrame(), element->GetFrame()))
                    found->push_back("browser part " + Described(child) + " outside " + Described(element));
                if (!scrolls && !Inside(child->GetFrame(), bounds))
                    found->push_back("browser control " + Described(child));
                if (dynamic_cast<UIScrollGroup*>(child) == nullptr) open.push_back(child);
            }
        }
    }
    static std::string Listed(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    UIStructureInspector* structure = nullptr;
};

// Started at the frame the program gives it, the window keeps that frame: its first layout finds the page
// at the least width, under a tab bar of several rows and with the header broken into many lines, and the
// smallest height it is handed is the one of the width it has, so nothing makes it taller.
TEST_F(CompositionPageHeight, AStartedWindowKeepsItsFrameAndTheSmallestHeightOfItsWidth)
{
    for (int i = 0; i < 3; ++i)
    {
        Drain();
        Frames();
    }
    const PRect started = Native();
    EXPECT_EQ(started.Width(), 1200);
    EXPECT_EQ(started.Height(), 802) << "the first layout made the window taller";
    float measured = 0;
    OnWindow(
        [&]
        {
            UIElement* root = window->GetRootElement();
            root->CalculateGroupLimits();
            measured = root->MinHeight();
        });
    EXPECT_EQ(SmallestHeight(), measured) << "the smallest height is not the one of the window's width";
    EXPECT_LT(SmallestHeight(), started.Height());
}

// On a full-HD screen: made narrow at the smallest height it asked for, shorter than the page's new lines
// need, the window takes the page's new smallest height, tall enough for the header and the lanes; made wide
// again, its smallest height shrinks back.
TEST_F(CompositionPageHeight, ANarrowWindowsSmallestHeightFollowsTheHeadersLines)
{
    NameAPartAndALineAndShowTheScenes();
    Resize(1200, 800);
    const float wide = SmallestHeight();
    ASSERT_GT(wide, 0);
    for (const int32_t width : {400, 640})
    {
        const std::string where = std::to_string(width) + " wide";
        SCOPED_TRACE(where);
        Resize(1200, 800);
        Resize(width, int32_t(wide));
        const float narrow = SmallestHeight();
        if (width == 400)
        {
            EXPECT_GT(narrow, wide) << "the smallest height did not follow the header's lines";
        }
        float needed = 0;
        OnWindow(
            [&]
            {
                UIElement* page = window->GetRootElement()->FindChild("Composition");
                needed = page->GetFrame().top + page->FindChild("songeditor header")->GetFrame().Height() +
                         page->FindChild("mainscrollg")->MinHeight();
            });
        EXPECT_GE(narrow, needed) << "the smallest height leaves no room for the header and the lanes";
        EXPECT_EQ(Native().Width(), width);
        EXPECT_GE(Native().Height(), narrow) << "the window stayed shorter than its smallest height";
        const std::vector<std::string> misplaced = Misplaced();
        EXPECT_TRUE(misplaced.empty()) << Listed(misplaced);
        OnWindow(
            [&]
            {
                auto* scroller =
                    dynamic_cast<UIScrollGroup*>(window->GetRootElement()->FindChild("songeditor scroller"));
                EXPECT_TRUE(scroller->GetScrollbar(true)->IsHidden())
                    << "the screen had room: nothing scrolls";
            });
    }
    Resize(1200, 800);
    EXPECT_EQ(SmallestHeight(), wide) << "the wide window's smallest height did not come back";
}

// On small screens, down to one too short for the narrow page: the window fills the screen and no more, and
// the page scrolls upright, its end reached at the scroll bar's end; nothing is cut at either end, with the
// library browsers docked beside the page and without them. Docked in a 400-pixel window, the browsers give
// the page the room of its upright scroll bar, so the transport bar's last buttons stay beside it; where the
// window is wider they keep their width.
TEST_F(CompositionPageHeight, OnAShortScreenThePageScrollsRatherThanLosingItsBottom)
{
    NameAPartAndALineAndShowTheScenes();
    float keptWidth = 0;
    OnWindow([&] { keptWidth = songEditor->browsers_width; });
    for (const int32_t config : {1, 0})
    {
        const std::string browsers = config == 1 ? "browsers docked" : "no browsers";
        SCOPED_TRACE(browsers);
        OnWindow([&] { songEditor->SetBrowsersConfig(config); });
        for (const PPoint screen : {PPoint(400, 600), PPoint(640, 480), PPoint(400, 420)})
        {
            const std::string where = std::to_string(int(screen.x)) + " x " + std::to_string(int(screen.y));
            SCOPED_TRACE(where);
            platform.SetMaximumWindowSize(screen);
            Resize(1200, 800);
            Resize(int32_t(screen.x), int32_t(screen.y));
            EXPECT_LE(Native().Height(), screen.y) << "the window is taller than the screen";
            EXPECT_LE(SmallestHeight(), screen.y) << "the smallest height is taller than the screen";
            std::vector<std::string> misplaced = Misplaced();
            EXPECT_TRUE(misplaced.empty()) << "at the top:\n" << Listed(misplaced);
            bool scrolls = false;
            OnWindow(
                [&]
                {
                    auto* scroller = dynamic_cast<UIScrollGroup*>(
                        window->GetRootElement()->FindChild("songeditor scroller"));
                    UIElement* column = scroller->Content();
                    const PRect view = scroller->GetContentRect();
                    scrolls = !scroller->GetScrollbar(true)->IsHidden();
                    EXPECT_EQ(scrolls, column->MinHeight() > view.Height() + 0.5f) << "the upright bar";
                    EXPECT_TRUE(scroller->GetScrollbar(false)->IsHidden()) << "the page scrolls sideways";
                    EXPECT_GE(column->GetFrame().Height(), column->MinHeight() - 0.5f)
                        << "the page is squeezed";
                    EXPECT_LE(view.bottom, window->GetRootElement()->GetFrame().bottom);
                    UIElement* area = songEditor->BrowsersArea();
                    if (config == 1 && screen.x > 400)
                    {
                        EXPECT_EQ(area->GetFrame().Width(), keptWidth) << "the browsers gave up width";
                    }
                    if (config == 1 && screen.x <= 400)
                    {
                        EXPECT_LT(area->GetFrame().Width(), keptWidth) << "the browsers kept the page's room";
                    }
                    column->SetContentScroll(PPoint(0, 100000), true);
                    scroller->PlaceChildren(scroller->GetFrame());
                    EXPECT_FLOAT_EQ(column->GetFrame().bottom, view.bottom)
                        << "the page's end is not reached";
                });
            if (screen.y <= 420)
            {
                EXPECT_TRUE(scrolls) << "a screen this short holds the narrow page whole";
            }
            misplaced = Misplaced();
            EXPECT_TRUE(misplaced.empty()) << "scrolled to the end:\n" << Listed(misplaced);
        }
        platform.SetMaximumWindowSize(PPoint(8192, 8192));
        Resize(1200, 800);
        OnWindow([&] { EXPECT_EQ(songEditor->browsers_width, keptWidth) << "the kept width changed"; });
    }
}

// Made shorter than it asked for, as a window system that keeps no size hints lets the user make it (400 x
// 240 with the library browsers docked, as without them, and 1200 x 300): the window keeps that height, the
// page scrolls upright inside it, nothing cut at either end, and it asks for no more than it has, so that no
// resize of its own grows it; a later layout of the page does not grow it back, nor lays it out at another
// height. The docked browsers fit the height the window has: their list gives up height first (400 x 210),
// down to a few rows, and where that is not enough the area scrolls upright like the page (400 x 180),
// its end reached at its bar's end. Made as tall as the page needs, the page shows whole again and the list
// takes its own height back.
TEST_F(CompositionPageHeight, AWindowHeldShorterThanItAskedKeepsItsHeightAndThePageScrolls)
{
    NameAPartAndALineAndShowTheScenes();
    struct held_case
    {
        PPoint size;
        bool listGivesUp;
        bool browsersScroll;
    };
    const held_case cases[] = {
        {PPoint(400, 240), false, false},
        {PPoint(400, 210), true, false},
        {PPoint(400, 180), true, true},
        {PPoint(1200, 300), false, false},
    };
    auto* area = dynamic_cast<DockedBrowsersArea*>(songEditor->BrowsersArea());
    ASSERT_NE(area, nullptr);
    // The shown browser's list, and the least height it asks for where the window has room.
    UIList* list = nullptr;
    float ownHeight = 0;
    OnWindow(
        [&]
        {
            UIElement* shown =
                songEditor->BrowserTabs()->ChildAt(songEditor->BrowserTabs()->GetSelectedTab());
            auto* listScroller = dynamic_cast<UIScrollGroup*>(shown->FindChild("scroller"));
            ASSERT_NE(listScroller, nullptr);
            list = dynamic_cast<UIList*>(listScroller->Content());
            ASSERT_NE(list, nullptr);
            ownHeight = list->MinHeight();
        });
    ASSERT_NE(list, nullptr);
    ASSERT_GT(ownHeight, DockedBrowsersArea::LeastListHeight());
    for (const int32_t config : {1, 0})
        for (const held_case& held : cases)
        {
            const PPoint size = held.size;
            const std::string where = std::string(config == 1 ? "browsers docked, " : "no browsers, ") +
                                      std::to_string(int(size.x)) + " x " + std::to_string(int(size.y));
            SCOPED_TRACE(where);
            OnWindow([&] { songEditor->SetBrowsersConfig(config); });
            Resize(int32_t(size.x), 800);
            const float needed = SmallestHeight();
            ASSERT_GT(needed, size.y) << "the window holds the page at this height: the case asks nothing";
            // At the width the window took (its smallest, where that is more than asked).
            const auto width = int32_t(Native().Width());
            Resize(width, int32_t(size.y));
            EXPECT_EQ(Native().Height(), size.y) << "the window grew back";
            EXPECT_LE(SmallestHeight(), size.y) << "a resize of the window's own would grow it";
            std::vector<std::string> misplaced = Misplaced();
            EXPECT_TRUE(misplaced.empty()) << "at the top:\n" << Listed(misplaced);
            OnWindow(
                [&]
                {
                    auto* scroller = dynamic_cast<UIScrollGroup*>(
                        window->GetRootElement()->FindChild("songeditor scroller"));
                    UIElement* column = scroller->Content();
                    const PRect view = scroller->GetContentRect();
                    ASSERT_FALSE(scroller->GetScrollbar(true)->IsHidden()) << "the page does not scroll";
                    EXPECT_LE(view.bottom, size.y);
                    column->SetContentScroll(PPoint(0, 100000), true);
                    scroller->PlaceChildren(scroller->GetFrame());
                    EXPECT_FLOAT_EQ(column->GetFrame().bottom, view.bottom)
                        << "the page's end is not reached";
                    if (config != 1) return;
                    UIScrollGroup* browsers = area->Scroller();
                    EXPECT_EQ(!browsers->GetScrollbar(true)->IsHidden(), held.browsersScroll)
                        << "the browsers' upright bar";
                    if (held.listGivesUp)
                    {
                        EXPECT_LT(list->MinHeight(), ownHeight) << "the list kept its height";
                        EXPECT_GE(list->MinHeight(), DockedBrowsersArea::LeastListHeight())
                            << "the list gave up more than a few rows";
                        EXPECT_GE(list->GetFrame().Height(), list->MinHeight());
                    }
                    else
                    {
                        EXPECT_EQ(list->MinHeight(), ownHeight) << "the list gave up height it had room for";
                    }
                    const PRect browsersView = browsers->GetContentRect();
                    browsers->Content()->SetContentScroll(PPoint(0, 100000), true);
                    browsers->PlaceChildren(browsers->GetFrame());
                    EXPECT_FLOAT_EQ(browsers->Content()->GetFrame().bottom, browsersView.bottom)
                        << "the browsers' end is not reached";
                });
            misplaced = Misplaced();
            EXPECT_TRUE(misplaced.empty()) << "scrolled to the end:\n" << Listed(misplaced);
            OnWindow([&] { window->GetRootElement()->RequestRelayout(); });
            for (int i = 0; i < 3; ++i)
            {
                Drain();
                Frames();
            }
            EXPECT_EQ(Native().Height(), size.y) << "a layout of the page grew the window back";
            misplaced = Misplaced();
            EXPECT_TRUE(misplaced.empty()) << "laid out again:\n" << Listed(misplaced);
            Resize(width, int32_t(needed));
            EXPECT_EQ(SmallestHeight(), needed);
            OnWindow(
                [&]
                {
                    auto* scroller = dynamic_cast<UIScrollGroup*>(
                        window->GetRootElement()->FindChild("songeditor scroller"));
                    EXPECT_TRUE(scroller->GetScrollbar(true)->IsHidden()) << "the tall window still scrolls";
                    if (config != 1) return;
                    EXPECT_TRUE(area->Scroller()->GetScrollbar(true)->IsHidden())
                        << "the tall window's browsers still scroll";
                    EXPECT_EQ(list->MinHeight(), ownHeight) << "the list did not take its height back";
                });
            Resize(1200, 800);
        }
}

// Each of the nine docked browsers, in a window held at 400 x 180: its tabs, header and list lie inside the
// area's view or are brought into it by the area's bar, at the top and at the end.
TEST_F(CompositionPageHeight, EveryDockedBrowserFitsAWindowHeldShort)
{
    OnWindow([&] { songEditor->SetBrowsersConfig(1); });
    Resize(400, 800);
    const auto width = int32_t(Native().Width());
    Resize(width, 180);
    int32_t tabs = 0;
    OnWindow([&] { tabs = songEditor->BrowserTabs()->CountChildren(); });
    EXPECT_EQ(tabs, 9);
    for (int32_t tab = 0; tab < tabs; ++tab)
    {
        std::string name;
        OnWindow(
            [&]
            {
                songEditor->BrowserTabs()->SelectTab(tab, false);
                name = songEditor->BrowserTabs()->ChildAt(tab)->GetName();
            });
        SCOPED_TRACE(name);
        for (int i = 0; i < 3; ++i)
        {
            Drain();
            Frames();
        }
        EXPECT_EQ(Native().Height(), 180);
        std::vector<std::string> misplaced = Misplaced();
        EXPECT_TRUE(misplaced.empty()) << "at the top:\n" << Listed(misplaced);
        OnWindow(
            [&]
            {
                UIScrollGroup* browsers =
                    dynamic_cast<DockedBrowsersArea*>(songEditor->BrowsersArea())->Scroller();
                const PRect view = browsers->GetContentRect();
                browsers->Content()->SetContentScroll(PPoint(0, 100000), true);
                browsers->PlaceChildren(browsers->GetFrame());
                EXPECT_FLOAT_EQ(browsers->Content()->GetFrame().bottom, view.bottom)
                    << "the browsers' end is not reached";
            });
        misplaced = Misplaced();
        EXPECT_TRUE(misplaced.empty()) << "scrolled to the end:\n" << Listed(misplaced);
        OnWindow(
            [&]
            {
                UIScrollGroup* browsers =
                    dynamic_cast<DockedBrowsersArea*>(songEditor->BrowsersArea())->Scroller();
                browsers->Content()->SetContentScroll(PPoint(0, 0), true);
                browsers->PlaceChildren(browsers->GetFrame());
            });
    }
}

// A part named with 4 KB of text: in the structure bar it ends in "..." inside the page, whole in the help
// bubble; the window keeps its width.
TEST_F(CompositionPageHeight, APartNameWiderThanThePageIsShortenedWithItsWholeTextInTheHelp)
{
    const std::string name(4096, 'x');
    OnWindow([&] { editor->GetSong()->GetRootFragment()->ChildAt(0)->name.SetTo(name.c_str()); });
    NameAPartAndALineAndShowTheScenes();
    for (const int32_t width : {400, 1200})
    {
        SCOPED_TRACE(width);
        Resize(width, 800);
        EXPECT_EQ(Native().Width(), width);
        const std::vector<std::string> misplaced = Misplaced();
        EXPECT_TRUE(misplaced.empty()) << Listed(misplaced);
        OnWindow(
            [&]
            {
                auto* link = dynamic_cast<UIURLString*>(window->GetRootElement()->FindChild("part link"));
                ASSERT_NE(link, nullptr);
                const std::string shown = link->ShownText()->Text().String();
                EXPECT_LT(shown.size(), name.size());
                EXPECT_EQ(shown.substr(shown.size() - 3), "...");
                EXPECT_LE(link->GetFrame().right, float(width));
                link->UpdateHelpText(link->GetFrame().LeftTop());
                EXPECT_STREQ(link->HelpText().String(), name.c_str());
                EXPECT_TRUE(link->Flags() & UI_SHOW_HELP_TEXT);
                // The composition's own short name is drawn whole, with no help of its own.
                auto* composition =
                    dynamic_cast<UIURLString*>(window->GetRootElement()->FindChild("composition link"));
                ASSERT_NE(composition, nullptr);
                EXPECT_EQ(composition->ShownText(), composition->TextBlock());
            });
    }
}

} // namespace
