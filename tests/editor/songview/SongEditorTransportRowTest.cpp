// The Composition page's transport row with the inspectors the editor's bus holds in the program: the
// transport bar, the metronome switch, the position read-outs, the structure bar, the scene bar, Drag, Undo
// and Redo, side by side inside the row, and the toolbar below without the structure bar. Regenerate the
// picture after a deliberate change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
//     --gtest_filter='SongEditorTransportRow.*'
#include "SongPageFixture.h"

#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/inspectors/UIStructureInspector.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{
class SongEditorTransportRow : public SongPageTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        // The controls take their colours when they are made.
        theme.emplace("Dark V5");
        editor.SetSong(&song);
        new UITransportInspector(editor.GetBusContext(), &editor);
        new UIMetronomeInspector(editor.GetBusContext(), &editor);
        structure = new UIStructureInspector(editor.GetBusContext(), &editor);
        MakeContext(&host);
        ShowPage();
        page = window->GetRootElement();
        page->RecalculateLayout(1200, 700);
        row = page->FindChild("transport row");
    }
    void TearDown() override
    {
        SongPageTest::TearDown();
        editor.SetSong(nullptr);
        theme.reset();
    }

    // The row's shown children, left to right, each with its frame.
    std::vector<UIElement*> ShownInRow() const
    {
        std::vector<UIElement*> shown;
        for (int i = 0; i < row->CountChildren(); ++i)
            if (!row->ChildAt(i)->IsHidden()) shown.push_back(row->ChildAt(i));
        return shown;
    }
    static std::string Describe(const UIElement* element)
    {
        const PRect f = element->GetFrame();
        return std::string(element->GetName() != nullptr ? element->GetName() : "?") + " " +
               std::to_string(f.left) + ".." + std::to_string(f.right) + " x " + std::to_string(f.top) +
               ".." + std::to_string(f.bottom);
    }
    // Every shown child inside the row, none overlapping the one before.
    void ExpectSideBySideInsideTheRow() const
    {
        const PRect frame = row->GetFrame();
        float right = frame.left;
        for (const UIElement* child : ShownInRow())
        {
            const PRect f = child->GetFrame();
            EXPECT_GE(f.left, right) << Describe(child);
            EXPECT_GE(f.top, frame.top) << Describe(child);
            EXPECT_LE(f.bottom, frame.bottom) << Describe(child);
            EXPECT_LE(f.right, frame.right) << Describe(child);
            right = f.right;
        }
    }
    int IndexInRow(const UIElement* element) const
    {
        for (int i = 0; i < row->CountChildren(); ++i)
            if (row->ChildAt(i) == element) return i;
        return -1;
    }

    // The header's controls a user can see: every shown element without children that is not a spacer,
    // each with the names of the groups it is in.
    std::vector<UIElement*> ShownControls() const
    {
        std::vector<UIElement*> controls;
        std::vector<UIElement*> open = {page->FindChild("songeditor header")};
        while (!open.empty())
        {
            UIElement* element = open.back();
            open.pop_back();
            if (element == nullptr) continue;
            const std::string name = element->GetName() != nullptr ? element->GetName() : "";
            if (element->CountChildren() == 0 && name.find("spacer") == std::string::npos)
                controls.push_back(element);
            for (int i = 0; i < element->CountChildren(); ++i)
                if (!element->ChildAt(i)->IsHiddenInParent()) open.push_back(element->ChildAt(i));
        }
        return controls;
    }

    UIStructureInspector* structure = nullptr;
    std::optional<ThemeScope> theme;
    UIElement* page = nullptr;
    UIElement* row = nullptr;
};
} // namespace

TEST_F(SongEditorTransportRow, TheStructureBarFollowsTheReadOutsInsideTheTransportRow)
{
    ASSERT_NE(row, nullptr);
    UIElement* bar = page->FindChild("structure bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Parent(), row);
    UIElement* toolbar = page->FindChild("toolbar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->FindChild("structure bar"), nullptr);

    UIElement* readouts = context->PrimaryTimecode()->Parent();
    UIElement* scenes = editor.sceneBar;
    UIElement* drag = row->FindChild("Drag");
    ASSERT_NE(scenes, nullptr);
    ASSERT_NE(drag, nullptr);
    // In the row's order, the bar 2 pixels after the read-outs.
    const std::vector<int> order = {IndexInRow(readouts),
                                    IndexInRow(bar),
                                    IndexInRow(scenes),
                                    IndexInRow(drag),
                                    IndexInRow(context->UndoButton()),
                                    IndexInRow(context->RedoButton())};
    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_GE(order[i], 0) << i;
        if (i > 0)
        {
            EXPECT_GT(order[i], order[i - 1]) << i;
        }
    }
    EXPECT_FLOAT_EQ(bar->GetFrame().left, readouts->GetFrame().right + 2);
    // Both of the bar's lines are inside it.
    ASSERT_EQ(bar->CountChildren(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const PRect line = bar->ChildAt(i)->GetFrame();
        EXPECT_GE(line.top, bar->GetFrame().top) << i;
        EXPECT_LE(line.bottom, bar->GetFrame().bottom) << i;
    }
    EXPECT_TRUE(scenes->IsHidden());
    ExpectSideBySideInsideTheRow();
    // The toolbar below the row: it starts under the row's bottom.
    EXPECT_GE(toolbar->GetFrame().top, row->GetFrame().bottom);

    // The scene bar, shown for LIVE mode, keeps a base font size from the structure bar.
    editor.ShowSceneBar(true);
    page->RecalculateLayout(1200, 700);
    ASSERT_FALSE(scenes->IsHidden());
    EXPECT_GE(scenes->GetFrame().left, bar->GetFrame().right + PFontManager::ScaleSize(1));
    ExpectSideBySideInsideTheRow();
}

TEST_F(SongEditorTransportRow, TheRowLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    UIElement* header = page->FindChild("songeditor header");
    ASSERT_NE(header, nullptr);
    const PRect frame = header->GetFrame();
    PDrawSurface surface = WindowCanvas(1200, static_cast<int>(frame.bottom));
    DrawElementTree(&surface, header, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "songview_transport_row"));
}

// The program's window is never narrower than its root allows (400 pixels): from there up, with or without
// the structure bar naming a part and a line and LIVE mode's scenes, every control of the header is inside
// the page, none covers another, and the song view starts below them.
TEST_F(SongEditorTransportRow, EveryHeaderControlIsInsideThePageAtEveryWidth)
{
    struct width_case
    {
        const char* what;
        float width;
        bool partAndLine;
        bool scenes;
    };
    constexpr width_case kCases[] = {
        // What the docked browsers leave the page of the smallest window (429 pixels with them).
        {"beside docked browsers", 205, true, true},
        {"smallest window", 400, false, false},
        {"smallest window, a part and a line named", 400, true, false},
        {"smallest window, LIVE scenes", 400, true, true},
        {"where the toolbar's options used to be cut", 430, false, false},
        {"between", 560, true, false},
        {"where Undo and Redo used to be cut", 750, true, false},
        {"LIVE scenes beside docked browsers", 1000, true, true},
        {"wide", 1600, true, true},
    };
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    ASSERT_NE(line, nullptr);
    for (const width_case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        structure->ShowFragment(c.partAndLine ? line->ChildAt(0) : song.rootFragment);
        editor.ShowSceneBar(c.scenes);
        const float width = c.width;
        page->RecalculateLayout(width, 700);
        EXPECT_FLOAT_EQ(page->GetFrame().Width(), width) << "the page is wider than the window";
        const PRect header = page->FindChild("songeditor header")->GetFrame();
        const std::vector<UIElement*> controls = ShownControls();
        for (const char* name : {"Drag", "Undo", "Redo", "VKey", "Preview", "snap", "grid", "transpose"})
            EXPECT_NE(std::find_if(controls.begin(), controls.end(),
                                   [&](const UIElement* e)
                                   { return e->GetName() != nullptr && std::string(e->GetName()) == name; }),
                      controls.end())
                << name << " is not shown";
        for (size_t i = 0; i < controls.size(); ++i)
        {
            const PRect f = controls[i]->GetFrame();
            EXPECT_GE(f.left, 0) << Describe(controls[i]);
            EXPECT_LE(f.right, width) << Describe(controls[i]);
            EXPECT_GT(f.Width(), 0) << Describe(controls[i]);
            EXPECT_GE(f.top, header.top) << Describe(controls[i]);
            EXPECT_LE(f.bottom, header.bottom) << Describe(controls[i]);
            for (size_t j = i + 1; j < controls.size(); ++j)
            {
                const PRect g = controls[j]->GetFrame();
                // The transport bar's buttons share their one-pixel edges.
                const bool apart =
                    f.right <= g.left + 1 || g.right <= f.left + 1 || f.bottom <= g.top || g.bottom <= f.top;
                EXPECT_TRUE(apart) << Describe(controls[i]) << " covers " << Describe(controls[j]);
            }
        }
        EXPECT_GE(page->FindChild("mainscrollg")->GetFrame().top, header.bottom);
    }
    // Wide, the row keeps one line and Undo and Redo close it at the right.
    EXPECT_GE(context->RedoButton()->GetFrame().right, 1600 - context->RedoButton()->GetFrame().Width() - 1);
    EXPECT_LT(context->RedoButton()->GetFrame().top, context->PrimaryTimecode()->GetFrame().bottom);

    // A part named with 4 KB of text is cut in the bar; the window's smallest width does not follow it.
    page->CalculateGroupLimits();
    const float smallest = page->MinWidth();
    song.rootFragment->ChildAt(0)->name.SetTo(std::string(4096, 'x').c_str());
    structure->ShowFragment(line->ChildAt(0));
    page->RecalculateLayout(1600, 700);
    EXPECT_FLOAT_EQ(page->MinWidth(), smallest);
    EXPECT_FLOAT_EQ(page->GetFrame().Width(), 1600);
}

TEST_F(SongEditorTransportRow, TheSmallestWindowsHeaderLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    structure->ShowFragment(song.rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(0));
    editor.ShowSceneBar(true);
    page->RecalculateLayout(400, 700);
    UIElement* header = page->FindChild("songeditor header");
    ASSERT_NE(header, nullptr);
    PDrawSurface surface = WindowCanvas(400, static_cast<int>(header->GetFrame().bottom));
    DrawElementTree(&surface, header, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "songview_header_400"));
}

// A window that a host keeps shorter than the page needs (the plug-in's; the program's own window keeps the
// page's smallest height) cuts it at the bottom: the header is held at the page's top,
// every control keeping its place and height (a page placed at the bottom pushed the header out at the top,
// the toolbar over the transport row).
TEST_F(SongEditorTransportRow, AShortWindowCutsThePageAtItsBottomAndLeavesTheHeaderInPlace)
{
    for (const float width : {400.0f, 1600.0f})
    {
        SCOPED_TRACE(width);
        page->RecalculateLayout(width, 700);
        const PRect tall = page->FindChild("songeditor header")->GetFrame();
        std::vector<PRect> frames;
        for (const UIElement* control : ShownControls())
            frames.push_back(control->GetFrame());
        for (const float height : {200.0f, 120.0f, 40.0f})
        {
            SCOPED_TRACE(height);
            page->RecalculateLayout(width, height);
            const PRect header = page->FindChild("songeditor header")->GetFrame();

            EXPECT_FLOAT_EQ(header.Height(), tall.Height());
            const std::vector<UIElement*> controls = ShownControls();
            ASSERT_EQ(controls.size(), frames.size());
            for (size_t i = 0; i < controls.size(); ++i)
                EXPECT_EQ(controls[i]->GetFrame(), frames[i]) << Describe(controls[i]);
            EXPECT_GE(page->FindChild("mainscrollg")->GetFrame().top, header.bottom);
        }
    }
}
