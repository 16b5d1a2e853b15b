#include "framework/BackgroundWorker.h"
#include "framework/PEvent.h"
#include "platform/os/OsThread.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using vq::os::OsThread;

namespace
{

// What the jobs of a test saw. Shared with the jobs, which may outlive the worker.
struct Journal
{
    std::mutex mutex;
    std::vector<int32_t> values;
    std::vector<uint32_t> threads;
    PEvent ran;     // once per job
    PEvent started; // once per job, before the job blocks on release
    PEvent release; // jobs that block wait here
    PEvent destroyed;

    void Record(int32_t value)
    {
        std::lock_guard lock(mutex);
        values.push_back(value);
        threads.push_back(OsThread::CurrentThreadId());
    }
    std::vector<int32_t> Values()
    {
        std::lock_guard lock(mutex);
        return values;
    }
};

// Lives inside a job: its destruction shows that the worker's shared state has been freed.
struct ReportDestruction
{
    explicit ReportDestruction(std::shared_ptr<Journal> j) : journal(std::move(j)) {}
    ~ReportDestruction() { journal->destroyed.Signal(); }
    std::shared_ptr<Journal> journal;
};

// Records each value; the value blockValue blocks until released.
BackgroundWorker::Job RecordingJob(const std::shared_ptr<Journal>& journal, int32_t blockValue = -1,
                                   bool goOn = true)
{
    auto reporter = std::make_shared<ReportDestruction>(journal);
    return [journal, reporter, blockValue, goOn](int32_t value)
    {
        if (value == blockValue)
        {
            journal->started.Signal();
            journal->release.Wait();
        }
        journal->Record(value);
        journal->ran.Signal();
        return goOn;
    };
}

} // namespace

TEST(BackgroundWorker, RunsQueuedValuesInOrderOnOneThread)
{
    auto journal = std::make_shared<Journal>();
    {
        BackgroundWorker worker("loader", RecordingJob(journal));
        worker.Post(7);
        worker.Post(3);
        worker.Post(5);
        for (int i = 0; i < 3; ++i)
            journal->ran.Wait();
    }
    journal->destroyed.Wait();
    EXPECT_EQ(journal->values, (std::vector<int32_t>{7, 3, 5}));
    ASSERT_EQ(journal->threads.size(), 3u);
    EXPECT_NE(journal->threads[0], OsThread::CurrentThreadId());
    EXPECT_EQ(journal->threads[1], journal->threads[0]);
    EXPECT_EQ(journal->threads[2], journal->threads[0]);
}

TEST(BackgroundWorker, DestroyedUnstartedWorkerNeverRanAThread)
{
    auto journal = std::make_shared<Journal>();
    {
        BackgroundWorker worker("idle", RecordingJob(journal));
        EXPECT_EQ(worker.StopTimeoutMicros(), 2'000'000);
        EXPECT_EQ(worker.CountQueued(), 0);
    }
    journal->destroyed.Wait();
    EXPECT_TRUE(journal->values.empty());
}

TEST(BackgroundWorker, JobReturningFalseEndsTheThread)
{
    auto journal = std::make_shared<Journal>();
    {
        BackgroundWorker worker("once", RecordingJob(journal, 1, false));
        worker.Post(1);
        journal->started.Wait();
        worker.Post(2);
        worker.Post(3);
        journal->release.Signal();
        journal->ran.Wait();
    }
    journal->destroyed.Wait();
    EXPECT_EQ(journal->values, std::vector<int32_t>{1});
}

TEST(BackgroundWorker, AddJobKeepsOneOfEachWaitingValue)
{
    auto journal = std::make_shared<Journal>();
    {
        BackgroundWorker worker("dedupe", RecordingJob(journal, 0));
        EXPECT_TRUE(worker.AddJob(0));
        journal->started.Wait();
        // 0 is running, so it no longer counts as waiting.
        EXPECT_TRUE(worker.AddJob(0));
        EXPECT_FALSE(worker.AddJob(0));
        EXPECT_TRUE(worker.AddJob(1));
        EXPECT_TRUE(worker.Post(1));
        EXPECT_EQ(worker.CountQueued(), 3);
        journal->release.Signal();
        journal->release.Signal();
        for (int i = 0; i < 4; ++i)
            journal->ran.Wait();
    }
    journal->destroyed.Wait();
    EXPECT_EQ(journal->values, (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST(BackgroundWorker, ChoosesTheNextValue)
{
    struct Case
    {
        const char* label;
        std::function<void(BackgroundWorker&)> configure;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"oldest first", [](BackgroundWorker&) {}, {0, 1, 2, 3, 4}},
        {"preferences",
         [](BackgroundWorker& worker)
         { worker.SetPreferences([](int32_t v) { return v == 3; }, [](int32_t v) { return v % 2 == 0; }); },
         {0, 3, 2, 4, 1}},
        {"selector takes the newest",
         [](BackgroundWorker& worker)
         { worker.SetSelector([](std::span<const int32_t> queue) { return int(queue.size()) - 1; }); },
         {0, 4, 3, 2, 1}},
        {"selector outside the queue means the oldest",
         [](BackgroundWorker& worker) { worker.SetSelector([](std::span<const int32_t>) { return 99; }); },
         {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        auto journal = std::make_shared<Journal>();
        {
            BackgroundWorker worker("chooser", RecordingJob(journal, 0));
            c.configure(worker);
            worker.Post(0);
            journal->started.Wait();
            for (int32_t v = 1; v <= 4; ++v)
                worker.Post(v);
            journal->release.Signal();
            for (int i = 0; i < 5; ++i)
                journal->ran.Wait();
            EXPECT_FALSE(worker.SetSelector(nullptr)) << "after start";
        }
        journal->destroyed.Wait();
        EXPECT_EQ(journal->values, c.expected) << c.label;
    }
}

TEST(BackgroundWorker, StopWaitsForAJobThatEndsWithinTheTimeout)
{
    auto journal = std::make_shared<Journal>();
    std::thread releaser;
    {
        BackgroundWorker worker("stopper", RecordingJob(journal, 1));
        worker.Post(1);
        journal->started.Wait();
        // Released while (or just before) the destructor waits for the running job.
        releaser = std::thread([journal] { journal->release.Signal(); });
    }
    // The destructor returned only after the job had finished.
    EXPECT_EQ(journal->Values(), std::vector<int32_t>{1});
    releaser.join();
    journal->destroyed.Wait();
}

TEST(BackgroundWorker, StopDoesNotWaitForAJobPastTheTimeout)
{
    auto journal = std::make_shared<Journal>();
    {
        // A timeout under one 50 ms step gives the running job no time at all.
        BackgroundWorker worker("overrun", 49'999, false, RecordingJob(journal, 1));
        worker.Post(1);
        worker.Post(2);
        journal->started.Wait();
    }
    EXPECT_TRUE(journal->Values().empty()); // still inside the job
    journal->release.Signal();
    // The job finishes afterwards, the queued 2 never runs, and the thread frees the shared state.
    journal->destroyed.Wait();
    EXPECT_EQ(journal->values, std::vector<int32_t>{1});
}

TEST(BackgroundWorker, ThreadBearsTheNameAndPriority)
{
    std::string name;
    int nice = 0;
    PEvent ran;
    errno = 0;
    const int processNice = getpriority(PRIO_PROCESS, id_t(getpid()));
    {
        BackgroundWorker worker("VKeyboard", 400'000, true,
                                [&](int32_t)
                                {
                                    char buffer[32] = {};
                                    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                                    name = buffer;
                                    nice = getpriority(PRIO_PROCESS, id_t(gettid()));
                                    ran.Signal();
                                    return true;
                                });
        worker.Post(0);
        ran.Wait();
    }
    EXPECT_EQ(name, "VKeyboard");
    EXPECT_EQ(nice, std::min(processNice + 5, 19)); // level 7: below normal
}
