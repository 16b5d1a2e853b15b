// A chord chosen from the quick suggestions against a painting of the master track on another of the window's
// threads (its tick thread, the cursor thread), which holds the window's lock while it reads the chords.
#include "ChordToolsFixture.h"

#include "editor/chords/ChordRuleQueries.h"
#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <atomic>
#include <string>
#include <thread>

namespace
{

std::string ChosenName(SongFragment* slot)
{
    return RuleChordName(slot->chord, slot->GetScale()).String();
}

TEST_F(ChordTools, AChosenSuggestionWaitsForAPaintingThatHoldsTheWindowsLock)
{
    SongFragment* slot = slots[1];
    const std::string before = ChosenName(slot);
    ASSERT_NE(before, "VIm");

    // This thread stands for the painting: it holds the window's lock while the choice is made.
    ASSERT_TRUE(window->LockWindow());
    std::atomic<uint32_t> chooserId{0};
    std::atomic<bool> chosen{false};
    std::thread chooser(
        [&]
        {
            chooserId = vq::os::OsThread::CurrentThreadId();
            shown->fChordTools.ChooseSuggestedChord(slot, "VIm");
            chosen = true;
        });
    while (chooserId == 0)
        std::this_thread::yield();
    const bool waited = WaitUntilAsleep(chooserId, [&] { return chosen.load(); });
    const std::string whilePainting = ChosenName(slot);
    window->UnlockWindow();
    chooser.join();

    EXPECT_TRUE(waited) << "the choice did not wait for the painting";
    EXPECT_EQ(whilePainting, before) << "the chord changed under a painting";
    EXPECT_EQ(ChosenName(slot), "VIm");
}

} // namespace
