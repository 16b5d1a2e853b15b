// The host's audio thread reads the editor's song in its block (the tempo map, where relative sync starts)
// while a window thread may put another song in its place and delete the one it replaced.
#include "plugin/EditorFollowerSong.h"
#include "plugin/HostTransportState.h"

#include "tests/editor/EditorFilesFixture.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/ThreadState.h"

#include "platform/os/OsThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{

// The followers' song of one block, stopped where relative sync reads its start, between taking the song and
// reading its tempo map.
class HeldFollowerSong : public EditorFollowerSong
{
public:
    using EditorFollowerSong::EditorFollowerSong;
    std::function<void()> atCursor;
    int32_t CursorTick() override
    {
        if (atCursor) atCursor();
        return EditorFollowerSong::CursorTick();
    }
};

// Goes with the last copy of the song's phrase-change hook, which a swap takes off the song it replaced just
// before deleting it.
class GoneFlag
{
public:
    explicit GoneFlag(std::atomic<bool>& gone) : fGone(gone) {}
    GoneFlag(const GoneFlag&) = delete;
    GoneFlag& operator=(const GoneFlag&) = delete;
    ~GoneFlag() { fGone.store(true); }

private:
    std::atomic<bool>& fGone;
};

using FollowerSongSwap = EditorFilesTest;

TEST_F(FollowerSongSwap, ASongSwappedInDuringTheHostsBlockIsDeletedOnlyAfterTheBlockAndTheBlockReadsItsOwn)
{
    constexpr int32_t kStartTick = 256;
    editor->ReplaceSong(hub_test::MakeSong(4, 0, 60.0f).release(), false, nullptr);
    Song* first = editor->GetSong();
    ASSERT_NE(first, nullptr);
    std::atomic<bool> firstGone{false};
    first->phraseChangeHook = [flag = std::make_shared<GoneFlag>(firstGone)](int32_t, int32_t, Track*) {};
    const int64_t firstTime = first->TicksToTime(kStartTick);
    Song* second = hub_test::MakeSong(4).release();
    ASSERT_NE(second->TicksToTime(kStartTick), firstTime) << "the two songs' tempos must tell them apart";

    HostTransportState state;
    state.cachedStartTick.store(kStartTick);
    std::atomic<bool> inBlock{false};
    std::atomic<bool> release{false};
    int64_t heardTime = -1;
    std::thread host(
        [&]
        {
            const TESKEditor::BlockSongHold hold(*editor);
            HeldFollowerSong song(*editor, hold.Get(), hub, state);
            song.atCursor = [&]
            {
                inBlock.store(true);
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            heardTime = song.TicksToTime(song.CursorTick());
        });
    while (!inBlock.load())
        std::this_thread::yield();

    std::atomic<uint32_t> swapThread{0};
    std::atomic<bool> swapped{false};
    std::thread swap(
        [&]
        {
            swapThread.store(vq::os::OsThread::CurrentThreadId());
            editor->ReplaceSong(second, false, nullptr);
            swapped.store(true);
        });
    // The pointer changes first; the song it replaced waits for the block.
    while (editor->GetSong() != second && !swapped.load())
        std::this_thread::yield();
    const bool waited =
        WaitUntilAsleep(swapThread.load(), [&] { return firstGone.load() || swapped.load(); });
    EXPECT_TRUE(waited) << "the swap went on while the host's block held the song";
    EXPECT_FALSE(firstGone.load()) << "the song the block holds was let go";

    release.store(true);
    host.join();
    swap.join();
    EXPECT_EQ(heardTime, firstTime) << "the block read another song than the one it took";
    EXPECT_TRUE(firstGone.load());
    EXPECT_EQ(editor->GetSong(), second);
}

} // namespace
