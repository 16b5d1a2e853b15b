// The preview timer: deferred chord previews and instrument restores fire once their deadline has passed, and
// the thread lives while it has users.
#include "standalone/PreviewTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Runs a PreviewTimer in two ways. The first two tests use TimerRig, which supplies the clock and
// calls Tick itself, so deadlines seconds away are checked without a thread or real waiting. The
// last two start the real thread and check its user count and its own wakes. Times are in
// microseconds.
constexpr int64_t kSecond = 1'000'000;

struct TimerRig
{
    PreviewTimer timer;
    int64_t now = 100 * kSecond;
    std::vector<int32_t> chordRuns;
    int restores = 0;

    TimerRig()
    {
        // The lambdas keep a pointer to this rig, so it must stay where it was built while the
        // timer is in use.
        timer.SetClock([this] { return now; });
        timer.SetActions({[this](int32_t flags) { chordRuns.push_back(flags); }, [this] { ++restores; }});
    }
    // The thread's wakes, every 100 ms, the last one at the time until.
    void RunUntil(int64_t until)
    {
        while (now < until)
        {
            // Cutting the last step short puts a wake exactly on until, so a test can look one
            // microsecond before a deadline.
            now = std::min<int64_t>(now + PreviewTimer::kPeriodMillis * 1000, until);
            timer.Tick(now);
        }
    }
};

TEST(PreviewTimer, ABurstOfChordPreviewsRunsTheLastOneOnceThreeSecondsLater)
{
    TimerRig rig;
    const int64_t start = rig.now;
    for (int i = 0; i < 10; ++i)
    {
        rig.timer.ChordPreviewed(i);
        EXPECT_EQ(rig.timer.ChordDeadline(), rig.now + PreviewTimer::kChordPreviewDelay) << i;
        rig.RunUntil(rig.now + kSecond / 10);
    }
    // The loop's last preview came at start + 0.9 s, though the clock now stands at start + 1.0 s;
    // the delay counts from the preview.
    const int64_t lastPreview = start + 9 * kSecond / 10;
    rig.RunUntil(lastPreview + PreviewTimer::kChordPreviewDelay - 1);
    EXPECT_TRUE(rig.chordRuns.empty());
    rig.RunUntil(lastPreview + PreviewTimer::kChordPreviewDelay + kSecond / 10);
    EXPECT_EQ(rig.chordRuns, std::vector<int32_t>{9});
    EXPECT_EQ(rig.timer.ChordDeadline(), 0);
    rig.RunUntil(rig.now + 10 * kSecond);
    EXPECT_EQ(rig.chordRuns.size(), 1u);
}

TEST(PreviewTimer, TheInstrumentComesBackTwoSecondsAfterTheLastAudition)
{
    TimerRig rig;
    rig.timer.InstrumentAuditioned();
    rig.RunUntil(rig.now + kSecond);
    rig.timer.InstrumentAuditioned();
    // The wakes up to due - 1 pass the first audition's deadline, one second earlier, so no
    // restore by then shows that the second audition moved it.
    const int64_t due = rig.now + PreviewTimer::kRestoreDelay;
    rig.RunUntil(due - 1);
    EXPECT_EQ(rig.restores, 0);
    rig.RunUntil(due + kSecond);
    EXPECT_EQ(rig.restores, 1);
    EXPECT_EQ(rig.timer.RestoreDeadline(), 0);
    EXPECT_TRUE(rig.chordRuns.empty());
}

TEST(PreviewTimer, LivesWhileItHasUsers)
{
    PreviewTimer timer;
    EXPECT_FALSE(timer.IsThreadRunning());
    timer.Start();
    EXPECT_EQ(timer.PreviewFlags(), PreviewTimer::kInitialPreviewFlags);
    timer.Start();
    EXPECT_EQ(timer.StartCount(), 2);
    timer.Stop();
    EXPECT_EQ(timer.StartCount(), 1);
    EXPECT_TRUE(timer.IsThreadRunning());
    timer.Stop();
    EXPECT_EQ(timer.StartCount(), 0);
    EXPECT_FALSE(timer.IsThreadRunning());
    // One more stop than starts changes nothing.
    timer.Stop();
    EXPECT_EQ(timer.StartCount(), 0);
}

TEST(PreviewTimer, TheThreadFiresADeadlineThatPassedWhileItSlept)
{
    PreviewTimer timer;
    std::atomic<int> restores{0};
    timer.SetActions({nullptr, [&restores] { restores.fetch_add(1); }});
    timer.Start();
    // Due at once: the next wake of the thread runs it.
    timer.SetClock([] { return int64_t{0}; });
    // Taken at time 0, the deadline is long past once the timer stops reading the frozen clock.
    timer.InstrumentAuditioned();
    timer.SetClock(nullptr);
    for (int i = 0; i < 500 && restores.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Stopping first ends the thread, which writes to a local that is destroyed before the timer.
    timer.Stop();
    EXPECT_EQ(restores.load(), 1);
}

} // namespace
