#include "tests/ui/widgets/DatabaseUITestRig.h"

#include "framework/PDrawSurface.h"
#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;

// The window thread's drawing of the list as the window paints it: every shown row.
void DrawRows(UIList* list, PDrawSurface* surface)
{
    surface->SetClip(surface->Bounds());
    list->Draw(surface);
    for (UIListItem* row : list->items)
        if (row->visible) row->RowElement()->Draw(surface);
}

} // namespace

TEST(DatabaseUIOffScreen, ASwapWithoutABuildChangesNothing)
{
    DatabaseUIRig rig;
    rig.Show();
    const Lines before = rig.Rows();
    UIListItem* first = rig.List()->ItemAt(0);
    rig.model->ImportAllItemsFromList();
    EXPECT_EQ(rig.Rows(), before);
    EXPECT_EQ(rig.List()->ItemAt(0), first);
    EXPECT_EQ(rig.window.redrawAll, 0) << "nothing to swap, nothing redrawn";
}

TEST(DatabaseUIOffScreen, ARebuildInPlaceDropsTheBuildWaitingForItsSwap)
{
    // The loader's build waits for the window's thread; meanwhile that thread rebuilds the rows (a search
    // here, a reload of the custom folder in the program). The later swap must not bring the old rows back.
    DatabaseUIRig rig;
    rig.Show();
    rig.db.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0);
    rig.model->BuildFromLoader();
    ASSERT_TRUE(rig.model->HasOffScreenList());
    rig.Show("MINOR");
    const Lines narrowed = rig.Rows();
    EXPECT_FALSE(rig.model->HasOffScreenList());
    rig.model->ImportAllItemsFromList();
    EXPECT_EQ(rig.Rows(), narrowed);
}

TEST(DatabaseUIOffScreen, ALoaderBuildsAwayFromTheWindowAndSwapsUnderItsLock)
{
    DatabaseUIRig rig;
    rig.Show();
    rig.model->SelectRecordByName("Minor 7th", "Jazz\\Sevenths");
    const Lines before = rig.Rows();
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 300, 400));

    std::atomic<uint32_t> loaderTid{0};
    std::atomic<bool> built{false};
    std::atomic<bool> swapped{false};
    const std::string more = DefaultDataFile("Chords/DefaultChords.vqCHRD");
    // The window thread is drawing: it holds the window's lock for the whole test until it lets the swap in.
    ASSERT_TRUE(rig.window.LockWindow());
    std::thread loader(
        [&]
        {
            loaderTid = vq::os::OsThread::CurrentThreadId();
            rig.db.LoadListFile(nullptr, more.c_str(), 0);
            rig.model->Refresh(nullptr, true);
            rig.model->RegenerateListOffScreen();
            built = true;
            rig.model->ImportAllItemsFromList();
            swapped = true;
        });
    // The build needs no window lock: it finishes while the window keeps drawing the rows it has.
    while (!built)
        DrawRows(rig.List(), &surface);
    EXPECT_TRUE(WaitUntilAsleep(loaderTid, [&] { return swapped.load(); }))
        << "the swap waits for the window's lock";
    EXPECT_FALSE(swapped);
    EXPECT_TRUE(rig.model->HasOffScreenList());
    EXPECT_EQ(rig.Rows(), before) << "the visible rows are untouched until the swap";
    DrawRows(rig.List(), &surface);
    rig.window.UnlockWindow();
    loader.join();

    ASSERT_TRUE(swapped);
    EXPECT_FALSE(rig.model->HasOffScreenList());
    // Every record now has a row in the visible list; the selected one is still selected, and the groups
    // the default chords bring are there, closed as no one opened them.
    int records = 0;
    for (UIListItem* row : rig.List()->items)
    {
        if (row->data != nullptr) ++records;
        EXPECT_EQ(row->list, rig.List());
        EXPECT_EQ(row->RowElement()->Parent(), rig.List());
        EXPECT_EQ(row->RowElement()->Window(), &rig.window);
    }
    EXPECT_EQ(records, rig.db.CountRecords());
    EXPECT_TRUE(rig.model->RowOfRecord(rig.db.FindRecord("Minor 7th", "Jazz\\Sevenths"))->selected);
    ASSERT_NE(rig.model->RowOfGroup("Sevenths"), nullptr);
    EXPECT_FALSE(rig.model->RowOfGroup("Sevenths")->expanded);
    EXPECT_TRUE(rig.model->RowOfGroup("Jazz\\Sevenths")->expanded);
    // The swapped rows behave as rows built in place: a click reaches the panel, the controls still work.
    UIListItem* minor = rig.model->RowOfRecord(rig.db.FindRecord("Minor 7th", "Jazz\\Sevenths"));
    const PRect frame = minor->GetFrame();
    minor->MouseDown(PPoint(frame.left + 40, frame.top + 2), 1, 2, 0);
    ASSERT_EQ(rig.panel.Received().size(), 1u);
    EXPECT_TRUE(rig.panel.Received()[0].message.GetBool("invoked"));
    DrawRows(rig.List(), &surface);
}
