// A line dragged in the structure diagram while the history stores the composition on the window's looper.
// Lines are named by their place: the drag renames the moved lines before it lets the song's lock go, so that
// the diagram showing the new names afterwards only reads them while the history holds that lock.
#include "editor/inspectors/UIStructureInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIStructureView.h"
#include "framework/PBuffer.h"
#include "framework/PEvent.h"
#include "tests/model/song/SongEditFixture.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

class StructureDragHistoryTest : public SongEditTest
{
protected:
    void SetUp() override
    {
        SongEditTest::SetUp();
        SongFragment::SetLinesCanBeRenamed(false);
        editor.SetSong(&song);
        inspector = new UIStructureInspector(editor.GetBusContext(), &editor);
        inspector->recordUndo = [this](const char* text) { labels.emplace_back(text); };
        diagram.reset(inspector->PrepareStructureDiagram());
    }
    void TearDown() override
    {
        diagram.reset();
        inspector->Release();
        editor.SetSong(nullptr);
        SongEditTest::TearDown();
    }

    // The index-th structure view among the children of view (its own row comes first).
    static UIStructureView* DragHistoryChildView(UIElement* view, int index)
    {
        for (int i = 0; view != nullptr && i < view->CountChildren(); ++i)
            if (auto* child = dynamic_cast<UIStructureView*>(view->ChildAt(i)))
                if (index-- == 0) return child;
        return nullptr;
    }
    UIStructureView* LineView(int part, int line)
    {
        UIElement* composition = inspector->DiagramContainer()->ChildAt(0);
        return DragHistoryChildView(DragHistoryChildView(composition, part), line);
    }
    // The stored names of the first part's lines, as the history's flattening reads them.
    std::string StoredLineNames()
    {
        SongFragment* part = song.rootFragment->ChildAt(0);
        return std::string(part->ChildAt(0)->name.View()) + "|" + std::string(part->ChildAt(1)->name.View());
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UIStructureInspector* inspector = nullptr;
    std::unique_ptr<UIScrollGroup> diagram;
    std::vector<std::string> labels;
};

TEST_F(StructureDragHistoryTest, TheDiagramShowsTheMovedLinesNamesWithoutWritingThemWhileTheHistoryStores)
{
    UIStructureView* first = LineView(0, 0);
    UIStructureView* second = LineView(0, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SongFragment* moved = first->Fragment();
    ASSERT_TRUE(inspector->DragStep(first, second));
    ASSERT_EQ(song.rootFragment->ChildAt(0)->ChildAt(1), moved) << "the dragged line went below the other";

    // The history's snapshot holds the song's lock while the diagram shows the names the drag gave.
    PEvent storing, shown;
    std::string namesBefore, namesAfter;
    PBuffer stored;
    std::thread history(
        [&]
        {
            if (!song.trackLock.Lock())
            {
                storing.Signal();
                return;
            }
            namesBefore = StoredLineNames();
            storing.Signal();
            shown.Wait();
            namesAfter = StoredLineNames();
            song.FlattenBinary(&stored);
            song.trackLock.Unlock();
        });
    storing.Wait();
    first->RefreshName();
    second->RefreshName();
    EXPECT_STREQ(first->NameLabel()->GetText().String(), "Line 2");
    EXPECT_STREQ(second->NameLabel()->GetText().String(), "Line 1");
    shown.Signal();
    history.join();
    inspector->FinishDrag();

    EXPECT_EQ(namesBefore, "Line 1|Line 2") << "the drag named the lines by their new places";
    EXPECT_EQ(namesAfter, namesBefore) << "a name was written while the history held the song's lock";
    Song restored;
    PBuffer view = stored.ReadingView();
    ASSERT_EQ(restored.Unflatten(&view), 0) << restored.fileError.String();
    SongFragment* part = restored.rootFragment->ChildAt(0);
    ASSERT_EQ(part->CountChildren(), 2);
    EXPECT_EQ(part->ChildAt(0)->CountChildren(), 2) << "the state holds the two-slot line first";
    EXPECT_EQ(part->ChildAt(0)->name, PString("Line 1"));
    EXPECT_EQ(part->ChildAt(1)->name, PString("Line 2"));
    EXPECT_EQ(labels, std::vector<std::string>{"Part/line reordered"});
}

} // namespace
