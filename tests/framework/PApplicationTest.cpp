#include "framework/PApplication.h"

#include "framework/DebugLog.h"
#include "framework/FourCC.h"
#include "framework/PEvent.h"
#include "framework/Preferences.h"
#include "platform/os/OsThread.h"
#include "platform/os/SystemTime.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace p_application_test
{

namespace
{

// Generous: it only matters when something is broken.
constexpr int64_t kPatienceMicros = 20'000'000;

std::string Text(const PString& text)
{
    return std::string(text.View());
}

// The environment the application reads its folders from, pointed into a scratch folder.
class PApplicationTest : public ::testing::Test
{
protected:
    PApplicationTest()
        : fRoot(fScratch / "root"), fDocuments(fScratch / "docs"), fTemp(fScratch / "tmp"),
          fRootEnv("VELQUOR_DATA_ROOT", fRoot), fDocumentsEnv("XDG_DOCUMENTS_DIR", fDocuments),
          fTempEnv("TMPDIR", fTemp + "/")
    {
    }

    ScratchFolder fScratch;
    std::string fRoot, fDocuments, fTemp;
    ScopedEnv fRootEnv, fDocumentsEnv, fTempEnv;
};

} // namespace

TEST_F(PApplicationTest, ConstructionFillsTheFoldersAndMakesItCurrent)
{
    ASSERT_TRUE(fScratch.Ok());
    EXPECT_EQ(PApplication::Current(), nullptr);
    {
        std::string signature = "application/x-vnd-app";
        PApplication app(signature.c_str(), true);
        signature.assign(signature.size(), '#'); // the text was copied
        EXPECT_EQ(PApplication::Current(), &app);
        EXPECT_STREQ(app.Name(), "APP");
        EXPECT_EQ(Text(app.ConstructorText()), "application/x-vnd-app");
        EXPECT_TRUE(app.PostsQuit());
        EXPECT_EQ(Text(app.DocumentsFolder()), fDocuments);
        EXPECT_EQ(Text(app.PublicDocumentsFolder()), fRoot);
        EXPECT_EQ(Text(app.TemporaryFolder()), fTemp) << "without its final separator";
        EXPECT_TRUE(app.GetDataFolder().IsEmpty()) << "the shells choose it";
        EXPECT_TRUE(app.SettingsPath().IsEmpty());
        EXPECT_EQ(app.MainThreadId(), 0u);
        EXPECT_EQ(app.Settings().CountEntries(), 0);
    }
    EXPECT_EQ(PApplication::Current(), nullptr);
}

TEST_F(PApplicationTest, SeveralLiveApplicationsKeepACurrentOne)
{
    // A host with two plug-in instances: unloading either leaves the other reachable.
    auto first = std::make_unique<PApplication>("", false);
    auto second = std::make_unique<PApplication>("", false);
    EXPECT_EQ(PApplication::Current(), second.get());
    second.reset();
    EXPECT_EQ(PApplication::Current(), first.get());
    second = std::make_unique<PApplication>("", false);
    first.reset();
    EXPECT_EQ(PApplication::Current(), second.get());
    second.reset();
    EXPECT_EQ(PApplication::Current(), nullptr);
}

TEST_F(PApplicationTest, TemporaryFolderFallsBackToDocumentsWhenTooLong)
{
    struct Case
    {
        const char* label;
        size_t length;
        bool kept;
    };
    for (const Case& c : {Case{"260 bytes", 260, true}, Case{"261 bytes", 261, false}})
    {
        const std::string temporary = "/" + std::string(c.length - 1, 't');
        ScopedEnv env("TMPDIR", temporary);
        PApplication app("", false);
        EXPECT_EQ(Text(app.TemporaryFolder()), c.kept ? temporary : fDocuments) << c.label;
    }
}

TEST_F(PApplicationTest, RunRecordsTheMainThreadAndQuitPostsOnlyWhenAsked)
{
    for (bool postQuit : {true, false})
    {
        PApplication app("", postQuit);
        std::vector<uint32_t> posted;
        app.SetQuitPoster(
            [&](uint32_t thread)
            {
                posted.push_back(thread);
                return 1;
            });
        EXPECT_EQ(app.Run(), 0u);
        const uint32_t self = vq::os::OsThread::CurrentThreadId();
        EXPECT_EQ(app.MainThreadId(), self);
        EXPECT_TRUE(app.IsMainThread());
        EXPECT_TRUE(app.IsRunning());

        EXPECT_EQ(app.Quit(), postQuit ? 1 : 0);
        EXPECT_EQ(posted, postQuit ? std::vector<uint32_t>{self} : std::vector<uint32_t>{});
        EXPECT_TRUE(app.IsQuitting()) << "the object survives its Quit";
    }
}

TEST_F(PApplicationTest, ShellHandlersRegisteredLaterAreAskedFirst)
{
    PMessage message(FourCC("test"));
    EXPECT_FALSE(app_message_handler(nullptr, &message)) << "the plug-in's handler handles nothing";

    PApplication app("", false);
    struct Seen
    {
        PEvent event;
        uint32_t what = 0;
    } seen;
    app.AddHandler(
        looper_code::kAnyCode,
        [](void* data, PMessage* received)
        {
            auto* s = static_cast<Seen*>(data);
            s->what = received->what;
            s->event.Signal();
            return true;
        },
        &seen);
    ASSERT_EQ(app.Run(), 0u);
    app.PostMessage(FourCC("abcd"));
    ASSERT_TRUE(seen.event.WaitFor(kPatienceMicros));
    EXPECT_EQ(seen.what, FourCC("abcd"));
    app.Quit();
}

// The main-thread job queue.

TEST_F(PApplicationTest, DueJobsRunInOrderAndFutureOnesWait)
{
    // The events outlive the application: the job still waiting at its end is dropped and signals its event.
    PEvent first, later, last;
    PApplication app("", false);
    std::vector<std::string> ran;
    struct Data
    {
        std::vector<std::string>* ran;
    } data{&ran};

    MainThreadJob plain;
    plain.code = 7;
    plain.data = &data;
    plain.function = [](uint32_t code, void* d)
    { static_cast<Data*>(d)->ran->push_back("plain " + std::to_string(code)); };
    plain.done = &first;
    ASSERT_EQ(app.Jobs().Append(plain), 0);

    MainThreadJob future;
    future.call = [&] { ran.push_back("future"); };
    future.due = vq::os::SystemTimeMicros() + 3'600'000'000LL;
    future.done = &later;
    ASSERT_EQ(app.Jobs().Append(future), 0);

    MainThreadJob callable;
    callable.call = [&] { ran.push_back("callable"); };
    callable.done = &last;
    callable.due = vq::os::SystemTimeMicros() - 1; // already due
    ASSERT_EQ(app.Jobs().Append(callable), 0);

    RunPendingJobs(&app);
    EXPECT_EQ(ran, (std::vector<std::string>{"plain 7", "callable"}));
    EXPECT_TRUE(first.WaitFor(0));
    EXPECT_TRUE(last.WaitFor(0));
    EXPECT_FALSE(later.WaitFor(0));
    EXPECT_EQ(app.Jobs().CountJobs(), 1);
}

TEST_F(PApplicationTest, AJobAppendedByAJobRunsInTheSamePass)
{
    PApplication app("", false);
    std::vector<int> ran;
    MainThreadJob outer;
    outer.call = [&]
    {
        ran.push_back(1);
        MainThreadJob inner;
        inner.call = [&] { ran.push_back(2); };
        app.Jobs().Append(std::move(inner));
    };
    app.Jobs().Append(std::move(outer));
    RunPendingJobs(&app);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(app.Jobs().CountJobs(), 0);
}

TEST_F(PApplicationTest, NoJobRunsForANullQuittingOrDisabledApplication)
{
    RunPendingJobs(nullptr);

    PApplication app("", false);
    int ran = 0;
    MainThreadJob job;
    job.call = [&] { ++ran; };
    app.Jobs().Append(job);

    app.Jobs().SetEnabled(false);
    RunPendingJobs(&app);
    EXPECT_EQ(ran, 0);
    app.Jobs().SetEnabled(true);

    app.Quit();
    RunPendingJobs(&app);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(app.Jobs().CountJobs(), 1);
}

// The path of window message 2024: a worker appends and waits, the waker tells the main thread, the main
// thread runs the job.
TEST_F(PApplicationTest, AppendedJobsRunOnTheMainThreadWhenItIsWoken)
{
    PApplication app("", false);
    ASSERT_EQ(app.Run(), 0u);
    PEvent wake;
    app.Jobs().SetWaker([&] { wake.Signal(); });

    std::atomic<uint32_t> ranOn{0};
    PEvent done;
    std::thread worker(
        [&]
        {
            MainThreadJob job;
            job.call = [&] { ranOn = vq::os::OsThread::CurrentThreadId(); };
            job.done = &done;
            app.Jobs().Append(std::move(job));
            done.Wait();
        });
    ASSERT_TRUE(wake.WaitFor(kPatienceMicros));
    RunPendingJobs(&app);
    worker.join();
    EXPECT_EQ(ranOn.load(), app.MainThreadId());
    app.Quit();
}

TEST_F(PApplicationTest, DestructionReleasesWaitersWithoutRunningTheirJobs)
{
    auto app = std::make_unique<PApplication>("", false);
    MainThreadQueue& jobs = app->Jobs();
    std::atomic<bool> ran{false};
    PEvent appended, done;
    std::thread waiter(
        [&]
        {
            MainThreadJob job;
            job.call = [&] { ran = true; };
            job.done = &done;
            jobs.Append(std::move(job));
            appended.Signal();
            done.Wait(); // released by the destruction below
        });
    ASSERT_TRUE(appended.WaitFor(kPatienceMicros));
    app.reset();
    waiter.join();
    EXPECT_FALSE(ran);
}

// A handler on the looper thread that waits for a main-thread job must not hold the destruction up.
TEST_F(PApplicationTest, DestructionReleasesAHandlerWaitingForAMainThreadJob)
{
    auto app = std::make_unique<PApplication>("", false);
    struct State
    {
        PApplication* app = nullptr;
        PEvent handling, done;
        std::atomic<bool> released{false}, ran{false};
    } state;
    state.app = app.get();
    app->AddHandler(
        FourCC("wait"),
        [](void* data, PMessage*)
        {
            auto* s = static_cast<State*>(data);
            MainThreadJob job;
            job.call = [s] { s->ran = true; };
            job.done = &s->done;
            s->app->Jobs().Append(std::move(job));
            s->handling.Signal();
            s->released = s->done.WaitFor(kPatienceMicros);
            return true;
        },
        &state);
    ASSERT_EQ(app->Run(), 0u);
    app->PostMessage(FourCC("wait"));
    ASSERT_TRUE(state.handling.WaitFor(kPatienceMicros));
    app.reset();
    EXPECT_TRUE(state.released) << "the waiter was released by the destruction, not by its time-out";
    EXPECT_FALSE(state.ran);
}

TEST_F(PApplicationTest, AppendAfterShutdownIsRefusedAndReleasesItsWaiter)
{
    MainThreadQueue queue(nullptr);
    queue.Shutdown();
    PEvent done;
    MainThreadJob job;
    job.call = [] {};
    job.done = &done;
    EXPECT_EQ(queue.Append(std::move(job)), -1);
    EXPECT_TRUE(done.WaitFor(0));
    EXPECT_EQ(queue.CountJobs(), 0);
}

// The data folder.

TEST_F(PApplicationTest, DataFolderIsMadeUnderTheDataRoot)
{
    PApplication app("", false);
    ASSERT_EQ(app.ChooseDataFolder(), 0);
    const std::string folder = fRoot + "/VelquorV6";
    EXPECT_EQ(Text(app.GetDataFolder()), folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(Text(app.DefaultSettingsPath()), folder + "/Settings/settings");
}

TEST_F(PApplicationTest, AnExistingDataFolderUnderTheAlternativeRootWins)
{
    PApplication app("", false);
    const std::string alternative = fScratch / "beside-the-program";
    app.SetAlternativeDataRoot(alternative.c_str());
    ASSERT_EQ(app.ChooseDataFolder(), 0);
    EXPECT_EQ(Text(app.GetDataFolder()), fRoot + "/VelquorV6") << "no folder there: the data root";

    EXPECT_EQ(Text(DebugLogPath("editor.log")), fRoot + "/VelquorV6/Logs/editor.log")
        << "the logs stay in the platform's data folder";

    std::filesystem::create_directories(alternative + "/VelquorV6");
    ASSERT_EQ(app.ChooseDataFolder(), 0);
    EXPECT_EQ(Text(app.GetDataFolder()), alternative + "/VelquorV6");
    // The run's logs go beside the program too.
    EXPECT_EQ(Text(DebugLogPath("editor.log")), alternative + "/VelquorV6/Logs/editor.log");
    DebugPrint(1, "editor.log", 0, "a line");
    EXPECT_TRUE(std::filesystem::is_regular_file(alternative + "/VelquorV6/Logs/editor.log"));
    SetDebugLogDataFolder(nullptr);
    EXPECT_EQ(Text(DebugLogPath("editor.log")), fRoot + "/VelquorV6/Logs/editor.log");
}

TEST_F(PApplicationTest, AMissingDataFolderIsAReportedFailure)
{
    WriteTextFile(fRoot, "a file where the data root should be");
    PApplication app("", false);
    EXPECT_EQ(app.ChooseDataFolder(), -1) << "the caller fails its start; the process goes on";
    EXPECT_TRUE(app.GetDataFolder().IsEmpty());
    EXPECT_TRUE(app.DefaultSettingsPath().IsEmpty());
}

// The preference accessor.

TEST(PreferenceCollection, ItemAtCountsItemsOfOneSectionExactly)
{
    PreferenceCollectionItem a("Editing"), b("Display"), c("Editing"), d(""), e("Editing ");
    PreferenceCollection collection;
    for (PreferenceCollectionItem* item : {&a, &b, &c, &d, &e})
        collection.AddItem(item);
    struct Case
    {
        int n;
        const char* name;
        PreferenceCollectionItem* item;
    };
    const Case cases[] = {
        {0, "Editing", &a},
        {1, "Editing", &c},
        {2, "Editing", nullptr},
        {0, "editing", nullptr},
        {0, "Display", &b},
        {1, "Display", nullptr},
        {0, "", &d},
        {0, nullptr, &d},
        {-1, "Editing", nullptr},
        {0, "Editing ", &e},
        {0, "Missing", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collection.ItemAt(c.n, c.name), c.item)
            << c.n << " \"" << (c.name ? c.name : "(null)") << "\"";
}
} // namespace p_application_test
