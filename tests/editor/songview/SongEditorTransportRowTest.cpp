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
        new UIStructureInspector(editor.GetBusContext(), &editor);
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
        if (i > 0) EXPECT_GT(order[i], order[i - 1]) << i;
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
