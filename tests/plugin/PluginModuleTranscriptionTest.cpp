// The module's end waits for an audio-to-MIDI transcription still running on another thread: it stops at its
// next piece, and nothing of it runs on its sessions once the module has ended.
#include "platform/os/OsThread.h"
#include "playback/transcription/PolyphonicTranscriber.h"
#include "playback/transcription/TranscriptionLifetime.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The module's own start and end, which the SDK's ModuleEntry and ModuleExit call.
bool InitModule();
bool DeinitModule();

namespace
{

// Each check's own exit status, so that the parent says which failed.
int ModuleEndDuringATranscription()
{
    if (!InitModule()) return 10;
    auto transcriber = std::make_unique<PolyphonicTranscriber>();
    std::string error;
    if (!transcriber->LoadBuiltIn(&error)) return 11;
    // Two of the transcriber's pieces of silence.
    const std::vector<float> take(22050 * 60, 0.0f);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    transcriber->SetStopCheck(
        [&]
        {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        });
    std::atomic<bool> transcribed{true};
    std::string runError;
    std::thread running(
        [&] {
            transcribed = transcriber->Transcribe(take.data(), static_cast<int64_t>(take.size()), &runError);
        });
    while (!held)
        std::this_thread::yield();
    std::atomic<uint32_t> enderId{0};
    std::atomic<bool> ended{false};
    std::thread ender(
        [&]
        {
            enderId = vq::os::OsThread::CurrentThreadId();
            ended = DeinitModule();
        });
    while (enderId == 0)
        std::this_thread::yield();
    const bool waited = WaitUntilAsleep(enderId, [&] { return ended.load(); });
    const bool endedEarly = ended;
    release = true;
    ender.join();
    const int32_t left = TranscriptionsInUse();
    running.join();
    // The transcriber is the caller's: it lets its sessions go when the caller deletes it, here after the
    // end.
    transcriber.reset();
    if (!waited || endedEarly) return 12;
    if (!ended) return 13;
    if (left != 0) return 14;
    if (transcribed || runError != kTranscriptionStopped) return 15;
    // Loaded again into the same process, which keeps the module's statics (it is never unmapped).
    if (!InitModule()) return 16;
    PolyphonicTranscriber again;
    if (!again.LoadBuiltIn(&error)) return 17;
    return 0;
}

} // namespace

// In a process of its own: the module's end takes the process's shared plug-in objects with it.
TEST(PluginModuleTranscriptionDeathTest, TheModulesEndWaitsForARunningTranscriptionAndStopsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(ModuleEndDuringATranscription()), testing::ExitedWithCode(0), "");
}
