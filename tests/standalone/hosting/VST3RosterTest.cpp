// The roster runs every plug-in call on the application's main thread, whichever thread asks, and tells the
// user once when a load fails.
#include "standalone/hosting/VST3Roster.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/HostingFeedback.h"
#include "standalone/hosting/VST3Plugin.h"

#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "platform/os/OsThread.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace hosting_test;
using namespace std::chrono_literals;

class RosterOnMainThread : public ::testing::Test
{
protected:
    RosterOnMainThread()
    {
        app.Run();
        app.AddHandler(0x416C7274 /* 'Alrt' */, &RosterOnMainThread::OnAlert, this);
        SetHostingFeedbackHandler(
            [this](const std::string& title, const std::string& text, const std::string&)
            {
                std::lock_guard<std::mutex> hold(mutex);
                feedback.push_back(title + " / " + text);
                changed.notify_all();
            });
    }
    ~RosterOnMainThread() override
    {
        SetHostingFeedbackHandler(nullptr);
        app.Quit();
    }

    static bool OnAlert(void* data, PMessage* message)
    {
        auto* self = static_cast<RosterOnMainThread*>(data);
        std::lock_guard<std::mutex> hold(self->mutex);
        const char* text = message->GetString("msg");
        self->alerts.push_back(text != nullptr ? text : "");
        self->changed.notify_all();
        return true;
    }

    // Runs work on a worker thread while this, the main thread, drains its jobs.
    template <typename F> auto FromWorker(F work)
    {
        auto result = std::async(std::launch::async, work);
        while (result.wait_for(5ms) != std::future_status::ready)
            RunPendingJobs(&app);
        return result.get();
    }

    bool WaitFor(const std::vector<std::string>& list, size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, 20s, [&] { return list.size() >= count; });
    }
    // Feedback comes on threads of its own, in no fixed order: waits for one text.
    bool WaitForFeedback(const std::string& text)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(
            hold, 20s, [&] { return std::find(feedback.begin(), feedback.end(), text) != feedback.end(); });
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> feedback; // guarded by mutex
    std::vector<std::string> alerts;   // guarded by mutex
};

TEST_F(RosterOnMainThread, AWorkerCreatesStartsAndStoresAnInstanceThroughTheMainThread)
{
    VST3Roster* roster = VST3Roster::Get();
    ASSERT_EQ(roster, VST3Roster::Get());
    std::atomic<uint32_t> workerThread{0};
    VST3Plugin* plugin = FromWorker(
        [&]
        {
            workerThread = vq::os::OsThread::CurrentThreadId();
            return roster->CreateVSTiPluginObjectInOwnThread(SynthBundle().c_str(), 1, false);
        });
    ASSERT_NE(plugin, nullptr);
    EXPECT_NE(workerThread.load(), app.MainThreadId());
    EXPECT_TRUE(plugin->IsRunning()) << "started with the renderer's rate and block";

    void* data = nullptr;
    int32_t size = -1;
    FromWorker([&] { roster->GetPluginStateSync(plugin, &data, &size); });
    ASSERT_EQ(size, 16);
    FromWorker([&] { roster->SetPluginStateSync(plugin, data, size); });
    free(data);

    // Asynchronous: the worker does not wait, the main thread runs it at its next pass.
    std::atomic<int32_t> asyncSize{0};
    FromWorker(
        [&]
        {
            roster->GetPluginStateAsync(plugin,
                                        [&](void* state, int32_t stateSize)
                                        {
                                            asyncSize = stateSize;
                                            free(state);
                                        });
            return 0;
        });
    RunPendingJobs(&app);
    EXPECT_EQ(asyncSize.load(), 16);
    EXPECT_EQ(FromWorker([&] { return roster->OpenEditorWindow(plugin); }), 0);

    ASSERT_NE(SynthLog(), nullptr);
    const int32_t terminates = SynthLog()->terminates;
    FromWorker([&] { roster->DeleteVSTiPluginObjectInOwnThread(plugin); });
    // Its module is unloaded, unless an earlier test left it loaded: then its log shows the end.
    if (test_synth::Log* log = SynthLog())
    {
        EXPECT_EQ(log->terminates, terminates + 1);
    }
    EXPECT_TRUE(WaitForFeedback("Loading VST3 Plug-in / VQ Test Synth.vst3"));
    EXPECT_TRUE(WaitForFeedback("Loading VST3 Plug-in / Done."));
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(RosterOnMainThread, AFailedLoadIsReportedOnceAndGivesNothing)
{
    const std::string path = "/nonexistent/" + std::string(600, 'x') + ".vst3";
    EXPECT_EQ(VST3Roster::Get()->CreateVSTiPluginObjectInOwnThread(path.c_str(), 1, false), nullptr);
    ASSERT_TRUE(WaitFor(alerts, 1));
    std::lock_guard<std::mutex> hold(mutex);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("VST3 plug-in \"/nonexistent/xxx", 0), 0u) << alerts[0];
    EXPECT_EQ(alerts[0].size(), VST3Roster::kMaxAlertText);

    EXPECT_EQ(VST3Roster::LoadFailureText("a.vst3", -3, "PlugProvider->initialize failed"),
              "VST3 plug-in \"a.vst3\" error: PlugProvider->initialize failed.");
    EXPECT_EQ(VST3Roster::LoadFailureText("b.vst3", -100, "PlugProvider->initialize crashed"),
              "VST3 plug-in \"b.vst3\" crashed during instantiation.");
}

TEST_F(RosterOnMainThread, AnInfoOnlyCreationIsNeverStartedAndAFailedOneIsHandedBack)
{
    VST3Roster::Get()->SetOpenEditorOnLoad(1);
    VST3Plugin* described =
        VST3Roster::Get()->CreateVSTiPluginObjectInOwnThread(SynthBundle().c_str(), 1, true);
    VST3Roster::Get()->SetOpenEditorOnLoad(0);
    ASSERT_NE(described, nullptr);
    EXPECT_FALSE(described->IsRunning());
    EXPECT_STREQ(described->GetName(), "VQ Test Synth");
    VST3Roster::Get()->DeleteVSTiPluginObjectInOwnThread(described);

    VST3Plugin* failed = VST3Roster::Get()->CreateVSTiPluginObjectInOwnThread("/nonexistent.vst3", 0, true);
    ASSERT_NE(failed, nullptr) << "an info-only caller checks the status itself";
    EXPECT_EQ(failed->GetStatus(), -1);
    VST3Roster::Get()->DeleteVSTiPluginObjectInOwnThread(failed);
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(RosterOnMainThread, ARefusedJobReturnsAtOnceWithNothing)
{
    app.Jobs().SetEnabled(false);
    const auto started = std::chrono::steady_clock::now();
    VST3Plugin* plugin = FromWorker(
        [&]
        { return VST3Roster::Get()->CreateVSTiPluginObjectInOwnThread(SynthBundle().c_str(), 1, false); });
    EXPECT_EQ(plugin, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_FALSE(AppThreadJobQueue::Run([] {}, false));
    app.Jobs().SetEnabled(true);
    EXPECT_TRUE(AppThreadJobQueue::Run([] {}, false));
    EXPECT_TRUE(WaitForFeedback("Loading VST3 Plug-in / Failure."));
}
} // namespace
