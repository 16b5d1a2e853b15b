#include "playback/transcription/TranscriptionLifetime.h"

#include "platform/os/OsThread.h"
#include "playback/transcription/PolyphonicTranscriber.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A take of several of the transcriber's pieces (24 s each): a tone that rises a semitone a second.
std::vector<float> RisingTone(double seconds)
{
    constexpr double kRate = 22050;
    std::vector<float> samples(static_cast<size_t>(seconds * kRate));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double pitch = 60 + std::floor(static_cast<double>(i) / kRate);
        phase += 2 * M_PI * 440.0 * std::pow(2.0, (pitch - 69) / 12) / kRate;
        samples[i] = static_cast<float>(0.4 * std::sin(phase));
    }
    return samples;
}

} // namespace

// The stop check is asked between pieces, and a true answer ends the transcription without its output; the
// transcriber stays usable.
TEST(TranscriptionLifetime, AStopCheckEndsTheTranscriptionBetweenPieces)
{
    PolyphonicTranscriber transcriber;
    std::string error;
    ASSERT_TRUE(transcriber.LoadBuiltIn(&error)) << error;
    const std::vector<float> take = RisingTone(75.0);
    for (const int stopAt : {1, 3, 6})
    {
        SCOPED_TRACE("stopped at check " + std::to_string(stopAt));
        int checks = 0;
        transcriber.SetStopCheck([&] { return ++checks == stopAt; });
        error.clear();
        EXPECT_FALSE(transcriber.Transcribe(take.data(), static_cast<int64_t>(take.size()), &error));
        EXPECT_EQ(error, kTranscriptionStopped);
        EXPECT_EQ(checks, stopAt) << "the transcription went on after its stop";
        EXPECT_EQ(transcriber.Frames(), 0);
        EXPECT_TRUE(transcriber.Notes().empty());
        EXPECT_FALSE(transcriber.ExtractNotesAgain()) << "a stopped run left model output";
    }
    int checks = 0;
    transcriber.SetStopCheck([&] { return ++checks < 0; });
    ASSERT_TRUE(transcriber.Transcribe(take.data(), static_cast<int64_t>(take.size()), &error)) << error;
    EXPECT_GE(checks, 8) << "a piece went by without a check";
    EXPECT_FALSE(transcriber.Notes().empty());
    EXPECT_EQ(TranscriptionsInUse(), 0);
}

// The module's end, while a transcription is held between two pieces on its own thread, waits for it with
// no time-out; the transcription stops at its next piece with nothing of its output, and later loads are
// refused until the module starts again.
TEST(TranscriptionLifetime, TheEndWaitsForARunningTranscriptionAndStopsIt)
{
    auto transcriber = std::make_unique<PolyphonicTranscriber>();
    std::string error;
    ASSERT_TRUE(transcriber->LoadBuiltIn(&error)) << error;
    const std::vector<float> take = RisingTone(75.0);

    std::atomic<int> checks{0};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    transcriber->SetStopCheck(
        [&]
        {
            if (checks.fetch_add(1) == 1)
            {
                held = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        });
    std::atomic<bool> transcribed{true};
    std::string runError;
    std::thread running(
        [&]
        {
            transcribed = transcriber->Transcribe(take.data(), static_cast<int64_t>(take.size()), &runError);
            // The sessions go on this thread too, which the end also waits for.
            transcriber.reset();
        });
    while (!held)
        std::this_thread::yield();

    std::atomic<uint32_t> enderId{0};
    std::atomic<bool> ended{false};
    std::thread ender(
        [&]
        {
            enderId = vq::os::OsThread::CurrentThreadId();
            EndTranscriptions();
            ended = true;
        });
    while (enderId == 0)
        std::this_thread::yield();
    EXPECT_TRUE(WaitUntilAsleep(enderId, [&] { return ended.load(); })) << "the end did not wait";
    EXPECT_FALSE(ended) << "the end returned while a transcription ran";
    EXPECT_TRUE(TranscriptionsEnded());
    EXPECT_GT(TranscriptionsInUse(), 0);

    release = true;
    ender.join();
    EXPECT_EQ(TranscriptionsInUse(), 0) << "something of the transcription ran after the end";
    running.join();
    EXPECT_FALSE(transcribed);
    EXPECT_EQ(runError, kTranscriptionStopped);
    EXPECT_EQ(checks, 2) << "the transcription went on past its next piece";

    PolyphonicTranscriber later;
    EXPECT_FALSE(later.LoadBuiltIn(&error));
    EXPECT_EQ(error, "the transcriber is shutting down");
    EndTranscriptions(); // a second end returns at once
    ReopenTranscriptions();
    EXPECT_FALSE(TranscriptionsEnded());
    EXPECT_TRUE(later.LoadBuiltIn(&error)) << error;
}
