#include "AudioDeviceRig.h"

#include "standalone/audio/AudioDeviceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Ring frames that carry their own number n: both channels (n + 1.5) / 32767, so that the 16-bit callback
// plays n + 1 (never 0, which is silence) and the float one gives it back through the same formula.
float Encode(int32_t n)
{
    return (static_cast<float>(n) + 1.5f) / 32767.0f;
}

int32_t DecodeFloat(float sample)
{
    return static_cast<int32_t>(sample * 32767.0f) - 1;
}

int32_t DecodeInt16(int16_t sample)
{
    return sample - 1;
}

// Keeps the ring at a chosen fill with numbered frames, and names the frame each callback began with.
struct NumberedRing
{
    AudioRingBuffer& ring;
    int32_t next = 0;

    void TopUpTo(int32_t fill)
    {
        std::vector<float> frames;
        for (int32_t n = ring.GetFill(); n < fill; ++n)
        {
            frames.push_back(Encode(next));
            frames.push_back(Encode(next));
            ++next;
        }
        ASSERT_EQ(ring.Write(frames.data(), static_cast<int32_t>(frames.size() / 2)), 0);
    }
};

enum class Callback
{
    Float, // ASIODeviceCallback: two float channels
    Int16, // StreamFillCallback: interleaved 16-bit stereo
};

// One device callback of frames frames through the process-wide entry points; the number of the first
// frame it played (-1 for silence).
int32_t CallDevice(Callback kind, int32_t frames)
{
    if (kind == Callback::Float)
    {
        std::vector<float> left(static_cast<size_t>(frames), 9.0f);
        std::vector<float> right(static_cast<size_t>(frames), 9.0f);
        float* outputs[2] = {left.data(), right.data()};
        ASIODeviceCallback(nullptr, outputs, 0, 2, frames);
        return left[0] == 0.0f ? -1 : DecodeFloat(left[0]);
    }
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2, 9);
    StreamFillCallback(pcm.data(), frames);
    return pcm[0] == 0 ? -1 : DecodeInt16(pcm[0]);
}

// An engine with a running device for the callback of kind, block frames.
void OpenDevice(DeviceRig& rig, Callback kind, int32_t frames)
{
    if (kind == Callback::Float)
    {
        rig.jack.bufferSizeAfterOpen = frames;
        ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
    }
    else
    {
        rig.blocking->framesPerBuffer = frames;
        ASSERT_EQ(rig.renderer.SetDevice("ALSA", "default", 48000, 0, 0, true, nullptr), 0);
    }
    ASSERT_EQ(rig.engine->BlockFrames(), frames);
}
} // namespace

// The shedding rule, driven the way a device drives it: a device thread calls the callback again and again
// while the ring is held at a fill. The rows name the fill (in blocks) of each stretch of calls and the calls
// (counted from 1 over the whole row) on which one block is discarded, which the output's log of gaps holds.
TEST(AudioDeviceCallbacks, ShedLatencyOnlyWhileTheRingStaysFull)
{
    struct Stretch
    {
        int32_t fillBlocks;
        int32_t calls;
    };
    struct Case
    {
        const char* name;
        Callback kind;
        std::vector<Stretch> stretches;
        std::vector<int32_t> drops;
    };
    const Case cases[] = {
        {"float, 5 blocks: one in twenty-one", Callback::Float, {{5, 45}}, {21, 42}},
        {"float, 9 blocks", Callback::Float, {{9, 21}}, {21}},
        {"float, 10 blocks: one in three", Callback::Float, {{10, 9}}, {3, 6, 9}},
        {"float, 4 blocks: never", Callback::Float, {{4, 30}}, {}},
        {"float, the count waits below the threshold", Callback::Float, {{10, 2}, {4, 5}, {10, 1}}, {8}},
        {"float, 5 after 10 counts on", Callback::Float, {{10, 2}, {5, 19}}, {21}},
        {"16-bit, 3 blocks: one in twenty-one", Callback::Int16, {{3, 22}}, {21}},
        {"16-bit, 2 blocks: never", Callback::Int16, {{2, 30}}, {}},
        {"16-bit, 10 blocks: one in three", Callback::Int16, {{10, 6}}, {3, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeviceRig rig;
        const int32_t frames = c.kind == Callback::Float ? 256 : 480;
        OpenDevice(rig, c.kind, frames);
        NumberedRing ring{rig.engine->Ring()};
        std::vector<int32_t> drops;
        int32_t call = 0;
        int32_t played = 0; // frames taken from the ring so far
        std::thread device(
            [&]
            {
                for (const Stretch& stretch : c.stretches)
                    for (int32_t i = 0; i < stretch.calls; ++i)
                    {
                        ++call;
                        ring.TopUpTo(stretch.fillBlocks * frames);
                        const int32_t first = CallDevice(c.kind, frames);
                        // A discarded block is the one before the block that plays.
                        if (first == played + frames)
                        {
                            drops.push_back(call);
                            played += frames;
                        }
                        else if (first != played)
                            ADD_FAILURE()
                                << "call " << call << " played frame " << first << ", not " << played;
                        played += frames;
                    }
            });
        device.join();
        EXPECT_EQ(drops, c.drops);
        EXPECT_EQ(rig.engine->DroppedBlocks(), static_cast<int32_t>(c.drops.size()));
        // Each dropped block is logged as the song moving a block ahead of the device's clock, at its own
        // callback: a recording places what was played after it so much further on.
        std::vector<output_gap> logged;
        rig.renderer.Values().gaps.CopyEndingAfter(-1, logged);
        ASSERT_EQ(logged.size(), c.drops.size());
        for (size_t i = 0; i < logged.size(); ++i)
        {
            EXPECT_EQ(logged[i].aheadMicros, int64_t{frames} * 1'000'000 / 48000) << "drop " << i;
            EXPECT_EQ(logged[i].fromMicros, logged[i].toMicros) << "drop " << i;
            if (i > 0)
            {
                EXPECT_GE(logged[i].toMicros, logged[i - 1].toMicros) << "drop " << i;
            }
        }
        EXPECT_EQ(rig.engine->UnderrunCount(), 0);
        EXPECT_EQ(rig.engine->OutputPosition(), int64_t{call} * frames);
    }
}

// Periods of the device the output was not called for (a loaded JACK server's xrun) are logged as a stretch
// ending at the next buffer. JACK counts its frames exactly but estimates the times of its periods, afresh
// after an xrun, and the first estimate after it can be periods off: a driver that gives the frames has the
// stretch measured by them, one that does not by the times.
TEST(AudioDeviceCallbacks, PeriodsMissedAreMeasuredByTheDevicesFramesWhereTheDriverCountsThem)
{
    constexpr int64_t kPeriodMicros = 256 * 1'000'000 / 48000;
    constexpr int64_t kStart = 1'000'000;
    struct Case
    {
        const char* what;
        int64_t micros;    // the third buffer's stamp
        int64_t frame;     // and its first frame, -1 none given
        int64_t gapMicros; // the stretch logged, 0 none
    };
    const Case cases[] = {
        {"74 periods missed, times and frames agreeing", kStart + 76 * kPeriodMicros, 76 * 256,
         int64_t{74} * 256 * 1'000'000 / 48000},
        {"the time estimated two periods late", kStart + 78 * kPeriodMicros, 76 * 256,
         int64_t{74} * 256 * 1'000'000 / 48000},
        {"the time estimated two periods early", kStart + 74 * kPeriodMicros, 76 * 256,
         int64_t{74} * 256 * 1'000'000 / 48000},
        {"no frames: by the times", kStart + 78 * kPeriodMicros, -1, 76 * kPeriodMicros},
        {"none missed, the time 3 ms late", kStart + 2 * kPeriodMicros + 3'000, 2 * 256, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeviceRig rig;
        OpenDevice(rig, Callback::Float, 256);
        NumberedRing ring{rig.engine->Ring()};
        ring.TopUpTo(3 * 256); // nothing but the missed periods to log
        std::thread device(
            [&]
            {
                std::vector<float> left(256), right(256);
                rig.engine->FillFloatStereo(left.data(), right.data(), 256, nullptr, kStart,
                                            c.frame < 0 ? -1 : 0);
                rig.engine->FillFloatStereo(left.data(), right.data(), 256, nullptr, kStart + kPeriodMicros,
                                            c.frame < 0 ? -1 : 256);
                rig.engine->FillFloatStereo(left.data(), right.data(), 256, nullptr, c.micros, c.frame);
            });
        device.join();
        std::vector<output_gap> logged;
        rig.renderer.Values().gaps.CopyEndingAfter(-1, logged);
        if (c.gapMicros == 0)
        {
            EXPECT_TRUE(logged.empty());
            continue;
        }
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].toMicros, c.micros);
        EXPECT_EQ(logged[0].toMicros - logged[0].fromMicros, c.gapMicros);
    }
}

// A buffer the ring could not fill ends in silence, in which the device's clock went on and the song did
// not: logged as a stretch after the frames it played, in the same entry as periods missed before it.
TEST(AudioDeviceCallbacks, TheSilenceOfAShortRingIsLoggedWhereItWasHeard)
{
    constexpr int64_t kStart = 1'000'000;
    constexpr int64_t kPeriodMicros = 256 * 1'000'000 / 48000;
    struct Case
    {
        const char* what;
        Callback kind;
        int32_t fill;           // frames in the ring at the second buffer
        int64_t missedPeriods;  // before the second buffer
        int64_t quietFromFrame; // of the second buffer, -1 no silence
    };
    const Case cases[] = {
        {"float, empty", Callback::Float, 0, 0, 0},
        {"float, 100 frames", Callback::Float, 100, 0, 100},
        {"float, full", Callback::Float, 256, 0, -1},
        {"float, 100 frames after 3 periods missed", Callback::Float, 100, 3, 100},
        {"16-bit, empty", Callback::Int16, 0, 0, 0},
        {"16-bit, 255 frames", Callback::Int16, 255, 0, 255},
        {"16-bit, 100 frames after 3 periods missed", Callback::Int16, 100, 3, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeviceRig rig;
        OpenDevice(rig, c.kind, 256);
        NumberedRing ring{rig.engine->Ring()};
        const int64_t second = kStart + (1 + c.missedPeriods) * kPeriodMicros;
        std::thread device(
            [&]
            {
                std::vector<float> left(256), right(256);
                std::vector<int16_t> pcm(2 * 256);
                const auto call = [&](int64_t micros)
                {
                    if (c.kind == Callback::Float)
                        rig.engine->FillFloatStereo(left.data(), right.data(), 256, nullptr, micros);
                    else
                        rig.engine->FillInt16Stereo(pcm.data(), 256, micros);
                };
                ring.TopUpTo(256);
                call(kStart);
                ring.TopUpTo(c.fill);
                call(second);
            });
        device.join();
        std::vector<output_gap> logged;
        rig.renderer.Values().gaps.CopyEndingAfter(-1, logged);
        if (c.quietFromFrame < 0 && c.missedPeriods == 0)
        {
            EXPECT_TRUE(logged.empty());
            continue;
        }
        ASSERT_EQ(logged.size(), 1u);
        const output_gap& gap = logged[0];
        EXPECT_EQ(gap.toMicros, second);
        EXPECT_EQ(gap.toMicros - gap.fromMicros, c.missedPeriods * kPeriodMicros);
        EXPECT_EQ(gap.aheadMicros, 0);
        EXPECT_EQ(gap.quietFromMicros, second + c.quietFromFrame * 1'000'000 / 48000);
        EXPECT_EQ(gap.quietToMicros, second + kPeriodMicros);
        EXPECT_EQ(gap.EndMicros(), second + kPeriodMicros);
        // The song moved on by the first buffer and the frames of the second that played.
        EXPECT_EQ(PlayedMicrosBetween(kStart, second + kPeriodMicros, logged),
                  kPeriodMicros + c.quietFromFrame * 1'000'000 / 48000);
    }
}

// A render thread that stalls for some callbacks leaves the device playing silence. Two to four blocks
// behind, it renders the blocks it owes one after another, and the song goes on from where it stood;
// further behind, it goes on from the device's position, and the song skips what it would have played
// meanwhile, at the buffer that plays that block. Either way the log keeps the song where it is heard.
TEST(AudioDeviceCallbacks, ARenderThreadLateForItsBlocksIsLoggedAsWhereTheSongWas)
{
    constexpr int64_t kStart = 1'000'000;
    constexpr int64_t kPeriodMicros = 480 * 1'000'000 / 48000; // 10 ms
    struct Case
    {
        int32_t stalledCalls;
        int64_t songMicrosAfter; // the song heard at the end of the buffer after the stall
    };
    // One block before the stall, the stall, one block after it.
    const Case cases[] = {
        {1, 2 * kPeriodMicros}, {3, 2 * kPeriodMicros}, {4, 6 * kPeriodMicros}, {6, 8 * kPeriodMicros}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.stalledCalls) + " callbacks stalled");
        DeviceRig rig;
        OpenDevice(rig, Callback::Int16, 480);
        std::vector<int64_t> rendered;
        rig.engine->SetBlockSource(
            [&rendered](int64_t position, int32_t frames, float* interleaved)
            {
                rendered.push_back(position);
                std::fill(interleaved, interleaved + 2 * frames, 0.25f);
            });
        int64_t micros = kStart;
        const auto play = [&](int32_t calls)
        {
            std::thread device(
                [&]
                {
                    std::vector<int16_t> pcm(2 * 480);
                    for (int32_t call = 0; call < calls; ++call, micros += kPeriodMicros)
                        rig.engine->FillInt16Stereo(pcm.data(), 480, micros);
                });
            device.join();
        };
        rig.engine->RenderNextBlock();
        play(1);
        play(c.stalledCalls);
        // The wakes the stall left, as the thread takes them once it runs again.
        for (int32_t wake = 0; wake < c.stalledCalls + 1; ++wake)
            rig.engine->RenderNextBlock();
        play(1);
        std::vector<output_gap> logged;
        rig.renderer.Values().gaps.CopyEndingAfter(-1, logged);
        EXPECT_EQ(PlayedMicrosBetween(kStart, micros, logged), c.songMicrosAfter)
            << "rendered from " << rendered[1] / 480 << " after the stall";
    }
}

// A render thread that stalled (its first blocks, a busy machine) finds one wake counted for every callback
// it missed. The first of them renders the block at the device's position; the others find that block in
// the ring and render nothing, so that the ring keeps its one block of lead instead of copies of one moment
// of the song, which the shedding would then throw away block by block.
TEST(AudioDeviceCallbacks, WakesLeftOverFromAStallRenderTheDevicesBlockOnce)
{
    DeviceRig rig;
    OpenDevice(rig, Callback::Int16, 480);
    std::vector<int64_t> rendered;
    rig.engine->SetBlockSource(
        [&rendered](int64_t position, int32_t frames, float* interleaved)
        {
            rendered.push_back(position);
            std::fill(interleaved, interleaved + 2 * frames, 0.25f);
        });
    std::thread stalled(
        []
        {
            for (int call = 0; call < 6; ++call)
                EXPECT_EQ(CallDevice(Callback::Int16, 480), -1);
        });
    stalled.join();
    for (int wake = 0; wake < 6; ++wake)
        rig.engine->RenderNextBlock();
    EXPECT_EQ(rendered, (std::vector<int64_t>{6 * 480}));
    EXPECT_EQ(rig.engine->Ring().GetFill(), 480);

    // And on from there, a block a callback.
    std::thread device(
        []
        {
            std::vector<int16_t> pcm(2 * 480, 0);
            StreamFillCallback(pcm.data(), 480);
            EXPECT_NE(pcm[0], 0) << "the block rendered after the stall plays";
        });
    device.join();
    rig.engine->RenderNextBlock();
    EXPECT_EQ(rendered, (std::vector<int64_t>{6 * 480, 7 * 480}));
    EXPECT_EQ(rig.engine->DroppedBlocks(), 0);
}

TEST(AudioDeviceCallbacks, AShortRingPlaysWhatItHasThenSilence)
{
    for (const Callback kind : {Callback::Float, Callback::Int16})
    {
        DeviceRig rig;
        OpenDevice(rig, kind, 256);
        NumberedRing ring{rig.engine->Ring()};
        std::thread device(
            [&]
            {
                EXPECT_EQ(CallDevice(kind, 256), -1); // empty: all silence
                ring.TopUpTo(100);
                // The float form's samples are checked frame by frame: the tail is zero on both channels.
                if (kind == Callback::Float)
                {
                    std::vector<float> left(256, 9.0f);
                    std::vector<float> right(256, 9.0f);
                    float* outputs[2] = {left.data(), right.data()};
                    ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
                    EXPECT_EQ(DecodeFloat(left[99]), 99);
                    EXPECT_EQ(DecodeFloat(right[99]), 99);
                    EXPECT_EQ(left[100], 0.0f);
                    EXPECT_EQ(right[255], 0.0f);
                }
                else
                {
                    std::vector<int16_t> pcm(512, 9);
                    StreamFillCallback(pcm.data(), 256);
                    EXPECT_EQ(DecodeInt16(pcm[198]), 99);
                    EXPECT_EQ(DecodeInt16(pcm[199]), 99);
                    EXPECT_EQ(pcm[200], 0);
                    EXPECT_EQ(pcm[511], 0);
                }
            });
        device.join();
        EXPECT_EQ(rig.engine->UnderrunCount(), 2);
        EXPECT_EQ(rig.engine->MissingFrames(), 256 + 156);
        EXPECT_EQ(rig.engine->PeakFill(), 100);
    }
}

TEST(AudioDeviceCallbacks, SuspendedAndStoppedDevicesNeitherAdvanceNorRead)
{
    DeviceRig rig;
    OpenDevice(rig, Callback::Float, 256);
    NumberedRing ring{rig.engine->Ring()};
    ring.TopUpTo(1024);

    std::thread device(
        [&]
        {
            rig.renderer.SetSuspended(true);
            EXPECT_EQ(CallDevice(Callback::Float, 256), -1);
            EXPECT_EQ(CallDevice(Callback::Int16, 480), -1);
            rig.renderer.SetSuspended(false);
            // Stopped: the callback driver's buffers are left as they are.
            rig.renderer.Stop();
            std::vector<float> left(256, 9.0f);
            std::vector<float> right(256, 9.0f);
            float* outputs[2] = {left.data(), right.data()};
            ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
            EXPECT_EQ(left[0], 9.0f);
            EXPECT_EQ(right[255], 9.0f);
        });
    device.join();
    EXPECT_EQ(rig.engine->OutputPosition(), 0);
    EXPECT_EQ(rig.engine->Ring().GetFill(), 1024);
    EXPECT_EQ(rig.engine->UnderrunCount(), 0);
}

TEST(AudioDeviceCallbacks, AStreamAskingForAnotherCountChangesTheBlock)
{
    DeviceRig rig;
    OpenDevice(rig, Callback::Int16, 480);
    EXPECT_FALSE(rig.engine->BlockSizeChanged());
    std::thread device([&] { CallDevice(Callback::Int16, 512); });
    device.join();
    EXPECT_EQ(rig.engine->BlockFrames(), 512);
    EXPECT_TRUE(rig.engine->BlockSizeChanged());
    EXPECT_EQ(rig.engine->OutputPosition(), 512);
    // Turning audio off starts the next device afresh.
    ASSERT_EQ(rig.renderer.SetDevice("None", "", 0, 0, 0, false, nullptr), 0);
    EXPECT_FALSE(rig.engine->BlockSizeChanged());
}

// Input at an output position arrived when the callback that played that position's block began, on the
// driver's clock, moved by the frames between: what the audio input's notes are stamped with. A later
// callback's clock gives the same moment for an earlier position; rendering to a file has no such clock.
TEST(AudioDeviceCallbacks, InputArrivedWhenTheBufferOfItsOutputPositionBegan)
{
    DeviceRig rig;
    OpenDevice(rig, Callback::Float, 256);
    AudioDeviceEngine& engine = *rig.engine;
    EXPECT_EQ(engine.ArrivalMicrosAt(0), -1) << "no callback yet";
    std::vector<float> left(256);
    std::vector<float> right(256);
    const auto call = [&](int64_t micros)
    {
        std::thread device([&] { engine.FillFloatStereo(left.data(), right.data(), 256, nullptr, micros); });
        device.join();
    };
    call(1'000'000); // plays positions 0 to 255
    EXPECT_EQ(engine.ArrivalMicrosAt(0), 1'000'000);
    EXPECT_EQ(engine.ArrivalMicrosAt(48), 1'001'000);
    call(1'005'333); // 256 to 511
    EXPECT_EQ(engine.ArrivalMicrosAt(256), 1'005'333);
    EXPECT_EQ(engine.ArrivalMicrosAt(0), 1'000'000);
    EXPECT_EQ(engine.ArrivalMicrosAt(256 + 480), 1'015'333);

    ASSERT_TRUE(engine.BeginOfflineRender());
    EXPECT_EQ(engine.ArrivalMicrosAt(256), -1);
    engine.EndOfflineRender();
    EXPECT_EQ(engine.ArrivalMicrosAt(256), 1'005'333);
}
