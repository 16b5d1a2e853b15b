// While a window is taken apart, the thread doing it binds the window's lock to itself: every other thread's
// take is refused from then on, even the next take of a thread that already holds the lock. A rebuild or a
// swap of the browser's rows that meets a refusal, at whatever point, must leave every row owned by someone
// (the visible list, the waiting off-screen build or the model), so that each row made is freed once.
#include "tests/ui/widgets/DatabaseUITestRig.h"

#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;

struct row_count
{
    int made = 0;
    int freed = 0;
};

// Hangs under a row and counts the row's deletion.
class RowSentinel : public UIElement
{
public:
    explicit RowSentinel(row_count* count)
        : UIElement(PRect(0, 0, 1, 1), "sentinel", 0, 1, 64000, 1, 64000, 0, 0), fCount(count)
    {
    }
    ~RowSentinel() override { ++fCount->freed; }

private:
    row_count* fCount;
};

// Every record row the item hook reaches gets a sentinel (rows built off screen, as they are made).
void CountRecordRows(DatabaseUI* model, row_count* count)
{
    model->itemHook = [count](UIStringItem* row, DatabaseRecord*)
    {
        auto sentinel = std::make_unique<RowSentinel>(count);
        if (row->AddChild(sentinel.get()) == nullptr) return;
        static_cast<void>(sentinel.release());
        ++count->made;
    };
}

// Each row of the list is one of its children, in its window, under a parent of the same list.
void ExpectWhole(const DatabaseUIRig& rig)
{
    for (UIListItem* row : rig.List()->items)
    {
        EXPECT_EQ(row->list, rig.List()) << DatabaseUIRig::Describe(row);
        EXPECT_EQ(row->RowElement()->Parent(), rig.List()) << DatabaseUIRig::Describe(row);
        EXPECT_EQ(row->RowElement()->Window(), &rig.window) << DatabaseUIRig::Describe(row);
        if (row->parent != nullptr)
        {
            EXPECT_EQ(row->parent->list, rig.List()) << DatabaseUIRig::Describe(row);
        }
    }
    EXPECT_EQ(rig.List()->CountChildren(), rig.List()->CountItems());
}

int RecordRows(const DatabaseUIRig& rig)
{
    int records = 0;
    for (const UIListItem* row : rig.List()->items)
        if (row->data != nullptr) ++records;
    return records;
}

const std::string& MoreChords()
{
    static const std::string file = DefaultDataFile("Chords/DefaultChords.vqCHRD");
    return file;
}

} // namespace

TEST(DatabaseUIWindowGoing, ASwapRefusedAtAnyTakeKeepsTheBuildWholeUntilASwapOrTheModelTakesIt)
{
    // The lock is refused from the first take of the swap on, then from each later one, until a swap runs
    // without meeting a refusal; the waiting build is either swapped in later or goes with the model.
    // The build is either of every row or, as a loader's refresh makes it, of the added records' rows alone.
    for (const bool onlyAdded : {false, true})
        for (const bool swapLater : {true, false})
            for (int take = 0;; ++take)
            {
                SCOPED_TRACE(std::string(onlyAdded ? "added rows, " : "every row, ") +
                             (swapLater ? "swapped later" : "model goes") + ", refused from take " +
                             std::to_string(take));
                row_count count;
                bool refused = false;
                {
                    DatabaseUIRig rig;
                    CountRecordRows(rig.model, &count);
                    rig.Show();
                    const Lines before = rig.Rows();
                    const UIListItem* powerRow = rig.Row("Power");
                    rig.db.LoadListFile(nullptr, MoreChords().c_str(), 0);
                    if (onlyAdded)
                    {
                        rig.model->BuildFromLoader();
                    }
                    else
                    {
                        rig.model->Refresh(nullptr, true);
                        rig.model->RegenerateListOffScreen();
                    }

                    rig.window.BindLockElsewhereAtTake(take);
                    rig.model->ImportAllItemsFromList();
                    refused = rig.window.LockBoundElsewhere();
                    rig.window.BindLockElsewhereAtTake(-1);
                    ExpectWhole(rig);
                    if (rig.model->HasOffScreenList())
                        EXPECT_EQ(rig.Rows(), before)
                            << "a refused swap leaves the visible rows as they were";
                    else
                        EXPECT_EQ(RecordRows(rig), rig.db.CountRecords());
                    rig.window.UnbindLock();

                    if (swapLater)
                    {
                        rig.model->ImportAllItemsFromList();
                        EXPECT_FALSE(rig.model->HasOffScreenList());
                        ExpectWhole(rig);
                        EXPECT_EQ(RecordRows(rig), rig.db.CountRecords());
                    }
                    if (onlyAdded && !rig.model->HasOffScreenList())
                    {
                        EXPECT_EQ(rig.Row("Power"), powerRow) << "the rows shown before stay";
                    }
                }
                EXPECT_GT(count.made, 0);
                EXPECT_EQ(count.freed, count.made) << "every row made off screen is freed once";
                if (!refused) break;
                ASSERT_LT(take, 64) << "the swap should be over in fewer takes";
            }
}

TEST(DatabaseUIWindowGoing, ALoaderWaitingForTheSwapWhenTheWindowIsBoundLeavesItsBuildToTheModel)
{
    // The editor's shutdown: the window thread holds its lock while a loader waits to swap its rows in; the
    // shutdown binds the lock and the loader's wait ends in a refusal.
    row_count count;
    {
        DatabaseUIRig rig;
        CountRecordRows(rig.model, &count);
        rig.Show();
        const Lines before = rig.Rows();
        rig.db.LoadListFile(nullptr, MoreChords().c_str(), 0);

        std::atomic<uint32_t> loaderTid{0};
        std::atomic<bool> done{false};
        ASSERT_TRUE(rig.window.LockWindow());
        std::thread loader(
            [&]
            {
                loaderTid = vq::os::OsThread::CurrentThreadId();
                rig.model->RefreshFromLoader();
                done = true;
            });
        while (loaderTid == 0)
            std::this_thread::yield();
        EXPECT_TRUE(WaitUntilAsleep(loaderTid, [&] { return done.load(); }));
        rig.window.BindLockElsewhere();
        rig.window.UnlockWindow();
        loader.join();

        EXPECT_TRUE(rig.model->HasOffScreenList()) << "the build waits, whole";
        EXPECT_EQ(rig.Rows(), before);
        ExpectWhole(rig);
        rig.window.UnbindLock();
    }
    EXPECT_GT(count.made, 0);
    EXPECT_EQ(count.freed, count.made);
}

TEST(DatabaseUIWindowGoing, ARebuildInPlaceRefusedAtAnyTakeLeavesTheRowsAsTheyWereOrAsANewBuild)
{
    Lines narrowed;
    {
        DatabaseUIRig fresh;
        fresh.Show();
        fresh.Show("MINOR");
        narrowed = fresh.Rows();
    }
    for (int take = 0;; ++take)
    {
        SCOPED_TRACE("refused from take " + std::to_string(take));
        DatabaseUIRig rig;
        rig.Show();
        const Lines before = rig.Rows();
        ASSERT_NE(before, narrowed);

        // A search narrows the list: most rows are put aside, every group row leaves and is made again.
        rig.window.BindLockElsewhereAtTake(take);
        rig.Show("MINOR");
        const bool refused = rig.window.LockBoundElsewhere();
        rig.window.BindLockElsewhereAtTake(-1);
        ExpectWhole(rig);
        const Lines after = rig.Rows();
        EXPECT_TRUE(after == before || after == narrowed) << ::testing::PrintToString(after);
        rig.window.UnbindLock();

        rig.Show("MINOR");
        EXPECT_EQ(rig.Rows(), narrowed);
        ExpectWhole(rig);
        rig.Show();
        EXPECT_EQ(rig.Rows(), before) << "the rows put aside come back";
        if (!refused) break;
        ASSERT_LT(take, 64) << "the rebuild should be over in fewer takes";
    }
}
