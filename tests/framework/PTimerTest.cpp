/*
 * Drives PTimer one pass at a time and checks which handlers fired, when and with what count.
 * ManualClock stands in for the real clock: the timer thread blocks in Sleep until PassAt sets the
 * time and lets it go, so test and thread take turns and real delays play no part. PTimerPasses
 * builds a timer on such a clock, and handlers from Logging write to a FireLog that the test reads
 * between passes. Tests give timer commands first and run a pass before checking their effect. The
 * plain PTimer tests call TickCandidate directly or run the real thread, waiting on PEvent.
 */
#include "framework/PTimer.h"
#include "framework/FourCC.h"
#include "framework/PEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace p_timer_test
{

namespace
{

using namespace std::chrono_literals;

// Generous: it only matters when something is broken.
constexpr auto kPatience = 20s;
// The same 20 s as kPatience, as the plain microsecond count passed to PEvent::WaitFor.
constexpr int64_t kPatienceMicros = 20'000'000;

// A clock the test moves by hand. The timer thread's sleep blocks until the test lets it run one pass, so
// each pass happens at a time the test chose and the test knows when it has ended.
class ManualClock final : public PTimerClock
{
public:
    explicit ManualClock(int64_t start) : fNow(start) {}

    int64_t Now() override
    {
        std::lock_guard lock(fMutex);
        return fNow;
    }

    void Sleep(int64_t micros) override
    {
        // The lock is held from here until the wait gives it up, so a test that sees fSleeping
        // also sees the matching fRequested and fSleeps.
        std::unique_lock lock(fMutex);
        fRequested = micros;
        ++fSleeps;
        fSleeping = true;
        fChanged.notify_all();
        // One condition variable serves both directions, and wakeups can be spurious, so only the
        // predicate decides whether the thread may go on.
        fChanged.wait(lock, [this] { return fGo || fReleased; });
        // Uses up the permit. If it stayed set, a single PassAt would let the thread run pass
        // after pass.
        fGo = false;
        fSleeping = false;
    }

    void Wake() override
    {
        std::lock_guard lock(fMutex);
        // Never cleared, so after Wake a Sleep that begins later returns at once too. It makes no
        // difference whether the thread was already asleep when Wake came.
        fReleased = true;
        fChanged.notify_all();
    }

    // Waits until the timer thread has ended a pass and sleeps.
    bool WaitForSleep()
    {
        std::unique_lock lock(fMutex);
        // fSleeping alone is not enough: after PassAt sets fGo it stays true until the thread gets
        // the lock back, and that moment must not count as a finished pass.
        return fChanged.wait_for(lock, kPatience, [this] { return fSleeping && !fGo; });
    }

    // Lets the thread run one pass at the given time and waits until that pass has ended.
    bool PassAt(int64_t at)
    {
        std::unique_lock lock(fMutex);
        if (!fChanged.wait_for(lock, kPatience, [this] { return fSleeping && !fGo; })) return false;
        // Read before the permit is given. If it is 1 here, the pass has ended once the thread has
        // entered Sleep again and fSleeps is 2.
        const int64_t before = fSleeps;
        fNow = at;
        fGo = true;
        fChanged.notify_all();
        return fChanged.wait_for(lock, kPatience, [&] { return fSleeps > before && fSleeping && !fGo; });
    }

    // One pass a full tick later, as the real thread would wake.
    bool Pass()
    {
        int64_t at = 0;
        {
            // The lock ends with this block because PassAt takes fMutex itself, and one thread
            // must not lock a std::mutex twice.
            std::lock_guard lock(fMutex);
            at = fNow + fRequested;
        }
        return PassAt(at);
    }

    int64_t RequestedSleep()
    {
        std::lock_guard lock(fMutex);
        return fRequested;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    // Moves only in PassAt, so handlers that fire in the same pass log the same time.
    int64_t fNow;
    int64_t fRequested = 0;
    int64_t fSleeps = 0;
    bool fSleeping = false;
    bool fGo = false;
    bool fReleased = false;
};

// The fire counts a handler saw and when, in order. Written on the timer thread before it sleeps again, read
// by the test after the pass: the clock's lock orders the two.
struct FireLog
{
    std::vector<int32_t> counts;
    std::vector<int64_t> times;
};

class PTimerPasses : public ::testing::Test
{
protected:
    static constexpr int64_t kStart = 13'000'000'000'000'000; // µs since 1601, some day in 2012

    void Make(int64_t tick)
    {
        // A second Make in one test builds a new clock and timer, and the assignment to fTimer
        // then destroys the old pair.
        auto clock = std::make_unique<ManualClock>(kStart);
        // Must come before the move below, which leaves the unique_ptr empty.
        fClock = clock.get();
        fTimer = std::make_unique<PTimer>(tick, std::move(clock));
        // From here the thread is parked in Sleep, so timers a test adds are first looked at in a
        // pass the test starts.
        ASSERT_TRUE(fClock->WaitForSleep()) << "the first pass never ended";
    }

    PTimerHandler Logging(FireLog& log, bool result = true)
    {
        // Holds log by reference, so the log must live as long as the timer can fire. The fixed
        // result lets a test choose between true, which keeps a repeating timer, and false, which
        // ends it.
        return [this, &log, result](int32_t count)
        {
            log.counts.push_back(count);
            log.times.push_back(fClock->Now());
            return result;
        };
    }

    int64_t Now() { return fClock->Now(); }

    // Not owned: the clock belongs to the PTimer in fTimer and is gone when that timer is.
    ManualClock* fClock = nullptr;
    std::unique_ptr<PTimer> fTimer;
};

} // namespace

TEST(PTimer, TickCandidates)
{
    struct Case
    {
        const char* label;
        int64_t value;
        int64_t candidate;
    };
    // In the rows that name it, b is the value in milliseconds divided by 8, rounded down, and the
    // candidate is the power of two nearest to b, in milliseconds. For 100 ms, b is 100 / 8 = 12,
    // halfway between 8 and 16, which gives 16000. For 1000 ms, b is 125, which gives 128000.
    constexpr Case kCases[] = {
        {"64 ms is a power of two", 64000, 64000},
        {"1 ms", 1000, 1000},
        {"2048 ms is kept, the maximum applies later", 2048000, 2048000},
        {"100 ms: b = 12 lies halfway, goes up", 100000, 16000},
        {"1000 ms: b = 125", 1000000, 128000},
        {"40 ms: b = 5 is nearer 4", 40000, 4000},
        {"24 ms: b = 3 lies halfway, goes up", 24000, 4000},
        {"48 ms: b = 6 lies halfway, goes up", 48000, 8000},
        {"7 s: b = 875 is nearer 1024", 7000000, 1024000},
        {"500 µs: below 2 ms gives 1 ms", 500, 1000},
        {"3 ms is no power of two", 3000, 1000},
        {"1.5 ms is no whole millisecond", 1500, 1000},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(PTimer::TickCandidate(c.value), c.candidate) << c.label;
}

TEST_F(PTimerPasses, ConstructorTickIsCappedAt1024ms)
{
    // The constructor argument is capped but not rounded like a period: TickCandidate's rule would
    // turn 5,000 ms into b = 625 and so 512 ms, not the maximum expected here.
    Make(5'000'000);
    EXPECT_EQ(fTimer->Tick(), PTimer::kMaxTick);
    EXPECT_EQ(fClock->RequestedSleep(), PTimer::kMaxTick);
}

TEST_F(PTimerPasses, A64msPeriodLowersA256msTick)
{
    Make(256000);
    EXPECT_EQ(fClock->RequestedSleep(), 256000);
    FireLog log;
    // After the handler come the id, the delay before the first firing, the period and the repeat
    // limit. A limit of 0 means no limit.
    fTimer->AddTimer(Logging(log), FourCC("help"), 0, 64000, 0);
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fTimer->Tick(), 64000);
    EXPECT_EQ(fClock->RequestedSleep(), 64000) << "the thread sleeps the new tick";
}

TEST_F(PTimerPasses, ShortestCandidateSetsTheTickAndItNeverRisesAgain)
{
    Make(1024000);
    FireLog a, b;
    // The 10 s delays keep both timers from firing, so their periods alone set the tick: 100000
    // gives 16000, 1000000 gives 128000, and the smaller wins.
    fTimer->AddTimer(Logging(a), 1, 10'000'000, 100000, 0);
    fTimer->AddTimer(Logging(b), 2, 10'000'000, 1000000, 0);
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fTimer->Tick(), 16000);

    fTimer->RemoveAllTimers();
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fTimer->CountTimers(), 0);
    EXPECT_EQ(fTimer->Tick(), 16000);
}

TEST_F(PTimerPasses, AOneShotFiresOnceWhateverItReturns)
{
    for (bool result : {true, false})
    {
        Make(256000);
        FireLog log;
        // A period of 0 makes a one-shot, so even a handler that returns true is not called again.
        fTimer->AddTimer(Logging(log, result), 7, 0, 0, 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(fClock->Pass());
        EXPECT_EQ(log.counts, std::vector<int32_t>{0}) << "result " << result;
        EXPECT_EQ(fTimer->CountTimers(), 0);
    }
}

TEST_F(PTimerPasses, RepeatLimitThreeFiresThriceThenRemoves)
{
    Make(256000);
    FireLog log;
    fTimer->AddTimer(Logging(log), 7, 0, 256000, 3);
    // The firings fall in passes one to three. The other two show that nothing follows the third.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(log.counts, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(fTimer->CountTimers(), 0);
}

TEST_F(PTimerPasses, FalseOnTheFirstFiringRemovesARepeatingTimer)
{
    Make(256000);
    FireLog log;
    fTimer->AddTimer(Logging(log, false), 7, 0, 256000, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(log.counts, std::vector<int32_t>{0});
    EXPECT_EQ(fTimer->CountTimers(), 0);
}

TEST_F(PTimerPasses, UnlimitedTimerRepeatsEveryPeriod)
{
    Make(256000);
    FireLog log;
    fTimer->AddTimer(Logging(log), 7, 512000, 512000, 0);
    // Time stands still between passes, so this is also the moment AddTimer was called.
    const int64_t added = Now();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(log.counts, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(log.times,
              (std::vector<int64_t>{added + 512000, added + 1024000, added + 1536000, added + 2048000}));
    EXPECT_EQ(fTimer->CountTimers(), 1);
}

TEST_F(PTimerPasses, LatePassesShiftLaterFiringsInsteadOfCatchingUp)
{
    Make(256000);
    FireLog log;
    fTimer->AddTimer(Logging(log), 7, 256000, 256000, 0);
    const int64_t added = Now();
    ASSERT_TRUE(fClock->PassAt(added + 1'000'000)); // four periods late
    EXPECT_EQ(log.counts.size(), 1u) << "one firing, not four";
    // The next firing counts from the actual one at 1,000,000, not from the planned 256,000. It is
    // due at 1,256,000, so a pass one microsecond earlier must stay silent.
    ASSERT_TRUE(fClock->PassAt(added + 1'000'000 + 255'999));
    EXPECT_EQ(log.counts.size(), 1u);
    ASSERT_TRUE(fClock->PassAt(added + 1'000'000 + 256'000));
    EXPECT_EQ(log.counts.size(), 2u);
}

// A help-style timer: idle after each firing, re-armed by every event.
TEST_F(PTimerPasses, RestartedIdleTimerFiresOnePeriodAfterTheLastRestart)
{
    Make(256000);
    FireLog log;
    const int32_t id = FourCC("chrd");
    // A limit of -1 makes the timer go idle after a firing instead of repeating or being removed.
    fTimer->AddTimer(Logging(log), id, 0, 512000, -1);
    fTimer->RestartTimers(id); // at once: the first firing moves a period away
    const int64_t restarted = Now();

    ASSERT_TRUE(fClock->Pass());
    EXPECT_TRUE(log.counts.empty());
    ASSERT_TRUE(fClock->Pass());
    ASSERT_EQ(log.times, std::vector<int64_t>{restarted + 512000});
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(log.counts.size(), 1u) << "inactive until the next restart";
    EXPECT_EQ(fTimer->CountTimers(), 1) << "an idle timer stays listed";

    // Events every 256 ms keep pushing the firing away; it comes 512 ms after the last one.
    int64_t lastEvent = 0;
    for (int i = 0; i < 3; ++i)
    {
        // Each restart replaces the due time. The pass 256 ms later is too early, and the next
        // restart moves the firing again before it can come.
        fTimer->RestartTimers(id);
        lastEvent = Now();
        ASSERT_TRUE(fClock->Pass());
    }
    EXPECT_EQ(log.counts.size(), 1u);
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(log.times.back(), lastEvent + 512000);
    // The second firing has count 1: restarting does not set the count back to 0.
    EXPECT_EQ(log.counts, (std::vector<int32_t>{0, 1}));
}

TEST_F(PTimerPasses, RemoveAllThenAddBeforeThePassKeepsOnlyTheNewTimer)
{
    Make(256000);
    FireLog old, fresh;
    fTimer->AddTimer(Logging(old), 1, 1'000'000, 0, 0);
    ASSERT_TRUE(fClock->Pass());
    ASSERT_EQ(fTimer->CountTimers(), 1);

    fTimer->RemoveAllTimers();
    fTimer->AddTimer(Logging(fresh), 2, 0, 0, 0);
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fresh.counts, std::vector<int32_t>{0});
    // Far beyond the old timer's 1 s delay, so it would fire here if it were still listed.
    ASSERT_TRUE(fClock->PassAt(Now() + 2'000'000));
    EXPECT_TRUE(old.counts.empty());
    EXPECT_EQ(fTimer->CountTimers(), 0);
}

TEST_F(PTimerPasses, PauseRestartAndPeriodCommands)
{
    Make(256000);
    FireLog log;
    const int32_t id = FourCC("help");
    const PTimerHandle timer = fTimer->AddTimer(Logging(log), id, 256000, 256000, 0);
    fTimer->PauseTimer(timer);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(fClock->Pass());
    EXPECT_TRUE(log.counts.empty()) << "paused";

    fTimer->RestartTimer(timer);
    // Comes after the restart on purpose: the restart has already set the next firing with the old
    // 256000 period, and the new one counts only from that firing on.
    fTimer->SetTimersPeriod(id, 1024000);
    const int64_t restarted = Now();
    ASSERT_TRUE(fClock->PassAt(restarted + 256000));
    EXPECT_EQ(log.times, std::vector<int64_t>{restarted + 256000}) << "restart used the old period";
    ASSERT_TRUE(fClock->PassAt(restarted + 256000 + 1023999));
    EXPECT_EQ(log.counts.size(), 1u);
    ASSERT_TRUE(fClock->PassAt(restarted + 256000 + 1024000));
    EXPECT_EQ(log.counts.size(), 2u) << "the new period applies from the next firing";

    fTimer->PauseTimers(id);
    ASSERT_TRUE(fClock->PassAt(Now() + 5'000'000));
    EXPECT_EQ(log.counts.size(), 2u);
    EXPECT_EQ(fTimer->CountTimers(), 1);
}

TEST_F(PTimerPasses, DuplicatesAreRefusedOnlyWhenAsked)
{
    Make(256000);
    FireLog log;
    const int32_t id = FourCC("over");
    fTimer->AddTimer(Logging(log), id, 1'000'000, 0, 0);
    fTimer->AddTimer(Logging(log), id, 1'000'000, 0, 0);
    // Identical to the calls above except for the final false, which refuses a duplicate. The
    // default accepts one, hence the count of 2.
    fTimer->AddTimer(Logging(log), id, 1'000'000, 0, 0, false);
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fTimer->CountTimers(), 2);
    fTimer->RemoveTimers(id);
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fTimer->CountTimers(), 0);
}

TEST_F(PTimerPasses, TimerWithoutHandlerIsRemovedWhenDue)
{
    Make(256000);
    fTimer->AddTimer(PTimerHandler{}, 1, 512000, 256000, 0);
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fTimer->CountTimers(), 1) << "not due yet";
    // The second pass reaches the 512000 delay. With nothing to call, the timer goes despite its
    // repeating period.
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fTimer->CountTimers(), 0);
}

TEST_F(PTimerPasses, PlainFunctionGetsItsDataAndCount)
{
    Make(256000);
    struct Seen
    {
        std::vector<int32_t> counts;
    } seen;
    const PTimerFunction function = [](void* data, int32_t count)
    {
        static_cast<Seen*>(data)->counts.push_back(count);
        // True for count 0 and false for count 1, so the second firing is the last although the
        // limit is 0.
        return count < 1;
    };
    fTimer->AddTimer(function, &seen, 1, 0, 256000, 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(seen.counts, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(fTimer->CountTimers(), 0);
}

TEST_F(PTimerPasses, HandlersMayRemoveThemselvesAndStaleHandlesNameNothing)
{
    Make(256000);
    FireLog other;
    PTimerHandle self;
    int fired = 0;
    // The lambda needs the handle this call returns, so it captures self by reference. The thread
    // is parked, so self is set before the handler can run.
    self = fTimer->AddTimer(
        [&](int32_t)
        {
            ++fired;
            fTimer->RemoveTimer(self);
            return true;
        },
        1, 0, 256000, 0);
    fTimer->AddTimer(Logging(other), 2, 0, 256000, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(fTimer->CountTimers(), 1);

    fTimer->RemoveTimer(self); // already gone: must not touch the other timer
    ASSERT_TRUE(fClock->Pass());
    EXPECT_EQ(fTimer->CountTimers(), 1);
    // Three passes in the loop and one after the stale removal, with a firing in each.
    EXPECT_EQ(other.counts.size(), 4u);
}

// The real clock and thread: one-shot and repeating timers fire; nothing waits longer than it must.
TEST(PTimer, FiresOnItsOwnThread)
{
    PTimer timer(1000);
    PEvent once, repeated;
    std::atomic<int> repeats{0};
    timer.AddTimer(
        [&](int32_t)
        {
            once.Signal();
            return true;
        },
        1, 0, 0, 0);
    timer.AddTimer(
        [&](int32_t count)
        {
            ++repeats;
            repeated.Signal();
            // Stays true for counts 0 to 2, so it is the limit of 3 that ends this timer.
            return count < 100;
        },
        2, 1000, 1000, 3);
    // The thread runs in real time here, so the test waits for signals instead of counting passes.
    EXPECT_TRUE(once.WaitFor(kPatienceMicros));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(repeated.WaitFor(kPatienceMicros)) << "firing " << i;
}

TEST(PTimer, DestructionStopsTheThreadPromptlyAndFreesPendingTimers)
{
    // A 1,024 ms tick must not hold destruction up, and queued and listed timers go with the object.
    for (int i = 0; i < 5; ++i)
    {
        // Destroyed at the end of each round without waiting for a pass, so the timer added below
        // may be still queued or already listed.
        PTimer timer(PTimer::kMaxTick);
        timer.AddTimer([](int32_t) { return true; }, 1, 60'000'000, 60'000'000, 0);
    }
    // Declared outside the block so that it can still be read after the timer and its thread are
    // gone.
    std::atomic<int> fired{0};
    {
        PTimer timer(1000);
        PEvent first;
        timer.AddTimer(
            [&](int32_t)
            {
                ++fired;
                first.Signal();
                return true;
            },
            1, 0, 1000, 0);
        ASSERT_TRUE(first.WaitFor(kPatienceMicros));
        EXPECT_FALSE(timer.IsFinished());
    }
    // A lower bound only: with a 1 ms period the handler may run again before destruction stops
    // the thread.
    EXPECT_GE(fired.load(), 1);
}
} // namespace p_timer_test
