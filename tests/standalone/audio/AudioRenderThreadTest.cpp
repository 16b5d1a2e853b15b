#include "AudioDeviceRig.h"

#include "platform/os/RealTimeScheduling.h"
#include "standalone/audio/AudioDeviceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

TEST(AudioRenderThread, CatchesUpTwoToFourWholeBlocksAndSkipsLongerLags)
{
    struct Case
    {
        int64_t rendered;
        int64_t output;
        int64_t start;
    };
    const int64_t b = 256;
    const Case cases[] = {
        {0, b, b},                   // in step
        {1000, 1000 + b, 1000 + b},  // in step anywhere
        {0, 2 * b, b},               // two behind: the next block
        {0, 3 * b, b},               // three
        {512, 512 + 4 * b, 512 + b}, // four
        {0, 5 * b, 5 * b},           // five: the gap is skipped
        {0, 2 * b + 1, 2 * b + 1},   // no whole number of blocks
        {0, b - 1, b - 1},
        {700, 700, 700}, // no lag at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioDeviceEngine::ChooseBlockStart(c.rendered, c.output, b), c.start)
            << c.rendered << " → " << c.output;
}

// The render pass as the thread runs it after each wake, with the device's callbacks advancing the output.
TEST(AudioRenderThread, RendersTheChosenBlockIntoTheRing)
{
    DeviceRig rig;
    rig.jack.bufferSizeAfterOpen = 256;
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
    std::vector<int64_t> starts;
    rig.engine->SetBlockSource(
        [&](int64_t position, int32_t frames, float* stereo)
        {
            starts.push_back(position);
            for (int32_t i = 0; i < 2 * frames; ++i)
                stereo[i] = 0.25f;
        });
    std::vector<float> left(256);
    std::vector<float> right(256);
    float* outputs[2] = {left.data(), right.data()};
    const auto device = [&](int calls)
    {
        for (int i = 0; i < calls; ++i)
            ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
    };
    device(3); // three blocks played (into an empty ring), none rendered
    rig.engine->RenderNextBlock();
    rig.engine->RenderNextBlock();
    rig.engine->RenderNextBlock();
    EXPECT_EQ(starts, (std::vector<int64_t>{256, 512, 768}));
    device(5);
    rig.engine->RenderNextBlock();
    EXPECT_EQ(starts.back(), 8 * 256);
    EXPECT_EQ(rig.engine->RenderedPosition(), 8 * 256);
    // The three blocks rendered ran out after three of the five calls; the one rendered since waits.
    EXPECT_EQ(rig.engine->Ring().GetFill(), 256);
    EXPECT_EQ(rig.engine->UnderrunCount(), 3 + 2);
}

// A device callback between the pass's reading of the ring and of the device's position (a wake left over
// from a stall, on another core): the block it takes from the ring was rendered once, and the pass renders
// the next one, not that block (with its notes) again.
TEST(AudioRenderThread, ACallbackDuringTheBlockChoiceNeverHasABlockRenderedTwice)
{
    DeviceRig rig;
    rig.jack.bufferSizeAfterOpen = 256;
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
    std::vector<int64_t> starts;
    rig.engine->SetBlockSource(
        [&](int64_t position, int32_t frames, float* stereo)
        {
            starts.push_back(position);
            for (int32_t i = 0; i < 2 * frames; ++i)
                stereo[i] = 0.25f;
        });
    std::vector<float> left(256);
    std::vector<float> right(256);
    float* outputs[2] = {left.data(), right.data()};
    ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
    rig.engine->RenderNextBlock(); // the block at 256 waits in the ring, the device stands at it
    ASSERT_EQ(rig.engine->Ring().GetFill(), 256);
    rig.engine->SetBlockChoiceHook([&] { ASIODeviceCallback(nullptr, outputs, 0, 2, 256); });
    rig.engine->RenderNextBlock();
    rig.engine->SetBlockChoiceHook(nullptr);
    EXPECT_EQ(starts, (std::vector<int64_t>{256, 512}));
    EXPECT_EQ(left[0], 0.25f); // the callback played the block rendered first
    EXPECT_EQ(rig.engine->Ring().GetFill(), 256);
}

namespace
{
// A stereo frame that names its output position: left (n mod 30000 + 1) / 32768, right its negative, so that
// a frame never reads as silence and its two halves can be checked against each other.
float PositionSample(int64_t position)
{
    return static_cast<float>(position % 30000 + 1) / 32768.0f;
}
} // namespace

// The render thread loaded close to its budget while a device thread takes blocks at the device's pace, with
// stalls that make it lag: every frame the device plays is one the thread wrote, whole (both channels of
// one frame), in the order written, never twice.
TEST(AudioRenderThread, TheRingNeverTearsUnderALoadedRenderThread)
{
    constexpr int32_t kFrames = 256;
    constexpr int32_t kCalls = 400;
    DeviceRig rig(true, true);
    rig.jack.bufferSizeAfterOpen = kFrames;
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);

    // Written on the render thread only, read after it has been joined.
    std::vector<float> written;
    written.reserve(static_cast<size_t>(kCalls + 8) * kFrames);
    std::atomic<int32_t> blocks{0};
    rig.engine->SetBlockSource(
        [&](int64_t position, int32_t frames, float* stereo)
        {
            // Work near the block's budget (5.3 ms at 48 kHz): the thread is busy most of each period.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(4000);
            volatile double sink = 0;
            while (std::chrono::steady_clock::now() < until)
                sink = sink + std::sin(static_cast<double>(position));
            for (int32_t i = 0; i < frames; ++i)
            {
                const float value = PositionSample(position + i);
                stereo[2 * i] = value;
                stereo[2 * i + 1] = -value;
                written.push_back(value);
            }
            blocks.fetch_add(1, std::memory_order_release);
        });

    std::vector<float> played;
    played.reserve(static_cast<size_t>(kCalls) * kFrames);
    int32_t tornFrames = 0;
    std::thread device(
        [&]
        {
            std::vector<float> left(kFrames);
            std::vector<float> right(kFrames);
            float* outputs[2] = {left.data(), right.data()};
            auto next = std::chrono::steady_clock::now();
            for (int32_t call = 0; call < kCalls; ++call)
            {
                // The device's pace, with a stall of three periods now and then, after which it catches up
                // with calls back to back: the render thread falls behind by whole blocks.
                if (call % 50 == 49) std::this_thread::sleep_for(std::chrono::microseconds(3 * 5333));
                next += std::chrono::microseconds(5333);
                std::this_thread::sleep_until(next);
                ASIODeviceCallback(nullptr, outputs, 0, 2, kFrames);
                for (int32_t i = 0; i < kFrames; ++i)
                {
                    if (left[static_cast<size_t>(i)] == 0.0f && right[static_cast<size_t>(i)] == 0.0f)
                        continue;
                    if (right[static_cast<size_t>(i)] != -left[static_cast<size_t>(i)]) ++tornFrames;
                    played.push_back(left[static_cast<size_t>(i)]);
                }
            }
        });
    device.join();
    rig.renderer.Stop();
    const int32_t rendered = blocks.load(std::memory_order_acquire);
    // The render thread is done with the vector once the engine has gone.
    rig.renderer.AttachDevices(nullptr);

    EXPECT_EQ(tornFrames, 0);
    ASSERT_GT(rendered, kCalls / 2);
    ASSERT_FALSE(played.empty());
    // What played is what was written, in order, with whole stretches left out (shed blocks, skipped
    // lags) but nothing repeated or reordered.
    size_t at = 0;
    for (size_t i = 0; i < played.size(); ++i)
    {
        while (at < written.size() && written[at] != played[i])
            ++at;
        ASSERT_LT(at, written.size()) << "played frame " << i << " was never written in that order";
        ++at;
    }
}

namespace
{
bool WaitForRender(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

// The first callback of a device finds the block it reads already rendered: the render thread renders it
// before the device starts, at the position that callback plays, and the lead stays one block (no block is
// played twice, none is added on a start of a device that is already running or whose ring still holds
// frames).
TEST(AudioRenderThread, AStartedDeviceFindsItsFirstBlockRendered)
{
    DeviceRig rig(true, true);
    rig.jack.bufferSizeAfterOpen = 256;
    std::mutex lock;
    std::vector<int64_t> starts;
    rig.engine->SetBlockSource(
        [&](int64_t position, int32_t frames, float* stereo)
        {
            const std::lock_guard hold(lock);
            starts.push_back(position);
            for (int32_t i = 0; i < 2 * frames; ++i)
                stereo[i] = 0.5f;
        });
    const auto rendered = [&]
    {
        const std::lock_guard hold(lock);
        return starts;
    };
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
    EXPECT_EQ(rendered(), (std::vector<int64_t>{0}));
    EXPECT_EQ(rig.engine->Ring().GetFill(), 256);

    std::vector<float> left(256);
    std::vector<float> right(256);
    float* outputs[2] = {left.data(), right.data()};
    ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
    EXPECT_EQ(rig.engine->UnderrunCount(), 0);
    EXPECT_FLOAT_EQ(left[255], 0.5f);
    ASSERT_TRUE(WaitForRender([&] { return rendered().size() == 2; }));
    EXPECT_EQ(rendered().back(), 256);

    // Started again while it runs, and reopened with the next block waiting: nothing more is rendered.
    rig.renderer.Start();
    rig.renderer.ReopenASIO(0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rendered().size(), 2u);
    EXPECT_EQ(rig.engine->Ring().GetFill(), 256);
    rig.renderer.Stop();
    rig.renderer.AttachDevices(nullptr);
}

// Each callback wakes the render thread for exactly one block, however it comes: on the steady interval the
// thread has learnt (the thread is looking for it then), early (it is still asleep), late, after a long
// silence, and at a new interval. A lost wake leaves the next callback without its block; a doubled one
// renders a block nobody asked for.
TEST(AudioRenderThread, EveryCallbackWakesTheRenderThreadForOneBlockEarlyOnTimeOrLate)
{
    constexpr int32_t kFrames = 256;
    DeviceRig rig(true, true);
    rig.jack.bufferSizeAfterOpen = kFrames;
    std::atomic<int32_t> blocks{0};
    rig.engine->SetBlockSource(
        [&](int64_t position, int32_t frames, float* stereo)
        {
            for (int32_t i = 0; i < frames; ++i)
            {
                stereo[2 * i] = PositionSample(position + i);
                stereo[2 * i + 1] = -PositionSample(position + i);
            }
            blocks.fetch_add(1, std::memory_order_release);
        });
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
    ASSERT_EQ(blocks.load(), 1);

    // Gaps before each callback, in microseconds.
    std::vector<int32_t> gaps(60, 1500); // learnt
    for (const int32_t gap : {300, 1500, 100, 4000, 1500, 1400, 1600, 20, 1500})
        gaps.push_back(gap);          // early, late, back to back
    gaps.push_back(150000);           // a silence: the thread sleeps on
    gaps.insert(gaps.end(), 30, 700); // a new, shorter interval
    std::vector<float> left(kFrames);
    std::vector<float> right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    auto next = std::chrono::steady_clock::now();
    for (size_t call = 0; call < gaps.size(); ++call)
    {
        next += std::chrono::microseconds(gaps[call]);
        std::this_thread::sleep_until(next);
        ASIODeviceCallback(nullptr, outputs, 0, 2, kFrames);
        const int64_t first = static_cast<int64_t>(call) * kFrames;
        ASSERT_EQ(left[0], PositionSample(first)) << "callback " << call;
        ASSERT_EQ(right[kFrames - 1], -PositionSample(first + kFrames - 1)) << "callback " << call;
        const auto wanted = static_cast<int32_t>(call) + 2;
        ASSERT_TRUE(WaitForRender([&] { return blocks.load(std::memory_order_acquire) >= wanted; }))
            << "callback " << call << " woke no render";
        next = std::max(next, std::chrono::steady_clock::now());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(blocks.load(), static_cast<int32_t>(gaps.size()) + 1);
    EXPECT_EQ(rig.engine->UnderrunCount(), 0);
    rig.renderer.Stop();
    rig.renderer.AttachDevices(nullptr);
}

// The render thread runs one step below the thread whose callbacks wake it, so that a block's render never
// holds up the device's cycle on a shared core: a JACK client's thread runs five below its server, far
// below the render thread's own priority. A callback from outside the real-time classes leaves that.
TEST(AudioRenderThread, RunsJustBelowTheCallbacksThread)
{
    DeviceRig rig(true, true);
    rig.jack.bufferSizeAfterOpen = 256;
    rig.engine->SetBlockSource([](int64_t, int32_t frames, float* stereo)
                               { std::fill(stereo, stereo + 2 * frames, 0.0f); });
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
    if (!WaitForRender([&] { return rig.engine->RenderThreadPriority() != 0; }))
    {
        rig.renderer.Stop();
        rig.renderer.AttachDevices(nullptr);
        GTEST_SKIP() << "the system grants no real-time scheduling";
    }
    EXPECT_EQ(rig.engine->RenderThreadPriority(), AudioDeviceEngine::kRenderThreadFifoPriority);

    const auto callFrom = [&](int priority)
    {
        std::thread device(
            [&]
            {
                if (priority > 0)
                {
                    ASSERT_TRUE(vq::os::TryRealTimeScheduling(priority));
                }
                std::vector<float> left(256), right(256);
                float* outputs[2] = {left.data(), right.data()};
                // The second call finds the render thread past the pass that took the new priority.
                ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
            });
        device.join();
    };
    const struct
    {
        int callback;
        int render;
    } cases[] = {{5, 4},
                 {1, 1},
                 {90, AudioDeviceEngine::kRenderThreadFifoPriority},
                 {0, AudioDeviceEngine::kRenderThreadFifoPriority},
                 {30, 29}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.callback);
        callFrom(c.callback);
        EXPECT_EQ(rig.engine->WantedRenderThreadPriority(), c.render);
        EXPECT_TRUE(WaitForRender([&] { return rig.engine->RenderThreadPriority() == c.render; }));
    }
    rig.renderer.Stop();
    rig.renderer.AttachDevices(nullptr);
}

// Offline rendering takes the ring over from a playing device: what the device had waiting is dropped, the
// callbacks play silence and take nothing, and each block asked for is in the ring when the call returns.
TEST(AudioRenderThread, OfflineBlocksAreThereWhenAskedForAndTheDeviceStaysOut)
{
    for (const bool withThread : {false, true})
    {
        SCOPED_TRACE(withThread ? "render thread" : "no render thread");
        DeviceRig rig(true, withThread);
        rig.jack.bufferSizeAfterOpen = 256;
        // Before the render thread's first pass: it reads the source without a lock.
        rig.engine->SetBlockSource(
            [](int64_t, int32_t frames, float* stereo)
            {
                for (int32_t i = 0; i < 2 * frames; ++i)
                    stereo[i] = 0.5f;
            });
        ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
        std::vector<float> left(256);
        std::vector<float> right(256);
        float* outputs[2] = {left.data(), right.data()};
        for (int i = 0; i < 3; ++i)
            ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
        if (!withThread) rig.engine->RenderNextBlock();

        const auto begun = std::chrono::steady_clock::now();
        ASSERT_TRUE(rig.engine->BeginOfflineRender());
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(500));
        EXPECT_EQ(rig.engine->Ring().GetFill(), 0);
        constexpr int32_t kOffline = AudioDeviceEngine::kOfflineBlockFrames;
        const int64_t from = rig.engine->OutputPosition();
        ASSERT_TRUE(rig.engine->RenderOfflineBlock());
        EXPECT_EQ(rig.engine->Ring().GetFill(), kOffline);
        EXPECT_EQ(rig.engine->RenderedPosition(), from + kOffline);
        ASIODeviceCallback(nullptr, outputs, 0, 2, 256);
        EXPECT_EQ(left[0], 0.0f);
        ASSERT_TRUE(rig.engine->RenderOfflineBlock());
        EXPECT_EQ(rig.engine->Ring().GetFill(), 2 * kOffline);
        EXPECT_EQ(rig.engine->RenderedPosition(), from + 2 * kOffline); // no gap, no block twice
        rig.engine->EndOfflineRender();
        EXPECT_FALSE(rig.engine->IsSuspended());
        EXPECT_EQ(rig.engine->Ring().GetFill(), 0);
        rig.renderer.Stop();
        rig.renderer.AttachDevices(nullptr);
    }
}

// Blocks asked for ahead are rendered one after the other, each once, and each comes with what the pass
// check said at the end of its own pass, however long the blocks take against the file's thread.
TEST(AudioRenderThread, OfflineBlocksAskedForAheadComeInOrderWithTheirPassChecks)
{
    DeviceRig rig(true, true);
    rig.jack.bufferSizeAfterOpen = 256;
    static constexpr std::array<int32_t, 6> kAheadMicros{3000, 0, 0, 2000, 100, 4000};
    std::atomic<int32_t> rendered{0};
    rig.engine->SetBlockSource(
        [&rendered](int64_t, int32_t frames, float* stereo)
        {
            const int32_t index = rendered.load();
            std::this_thread::sleep_for(
                std::chrono::microseconds(kAheadMicros[static_cast<size_t>(index) % kAheadMicros.size()]));
            for (int32_t i = 0; i < 2 * frames; ++i)
                stereo[i] = static_cast<float>(index);
        });
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
    ASSERT_TRUE(rig.engine->BeginOfflineRender());
    // The check of a block's pass: whether its index is odd (the pass counts after the check).
    rig.engine->SetOfflinePassCheck([&rendered] { return rendered.fetch_add(1) % 2 == 1; });
    constexpr int32_t kOffline = AudioDeviceEngine::kOfflineBlockFrames;
    constexpr int32_t kBlocks = 24;
    std::vector<float> frames(static_cast<size_t>(kOffline) * 2 * AudioDeviceEngine::kOfflineAhead);
    int32_t asked = 0;
    for (int32_t index = 0; index < kBlocks; ++index)
    {
        for (; asked < std::min(kBlocks, index + AudioDeviceEngine::kOfflineAhead); ++asked)
            rig.engine->RequestOfflineBlock();
        bool odd = false;
        ASSERT_TRUE(rig.engine->AwaitOfflineBlock(&odd)) << "block " << index;
        EXPECT_EQ(odd, index % 2 == 1) << "block " << index;
        // This block is whole; the next may be in the ring already.
        int32_t read = 0;
        rig.engine->Ring().Read(frames.data(), kOffline, &read);
        ASSERT_EQ(read, kOffline) << "block " << index;
        EXPECT_EQ(frames.front(), static_cast<float>(index));
        EXPECT_EQ(frames[static_cast<size_t>(2 * kOffline - 1)], static_cast<float>(index));
    }
    EXPECT_EQ(rendered.load(), kBlocks);
    EXPECT_EQ(rig.engine->Ring().GetFill(), 0);
    rig.engine->SetOfflinePassCheck(nullptr);
    rig.engine->EndOfflineRender();
    rig.renderer.Stop();
    rig.renderer.AttachDevices(nullptr);
}

TEST(AudioRenderThread, OfflineBlocksOfChangingLengthAreWholeWhenTheWaitEnds)
{
    // The file's thread looks for a block from about when the one before would have been done: blocks that
    // take much longer or much less than the one before must still be whole, in order, when the wait ends.
    DeviceRig rig(true, true);
    rig.jack.bufferSizeAfterOpen = 256;
    static constexpr std::array<int32_t, 9> kMicros{2000, 2000, 0, 9000, 300, 5000, 5000, 100, 3000};
    std::atomic<int32_t> block{0};
    rig.engine->SetBlockSource(
        [&block](int64_t, int32_t frames, float* stereo)
        {
            const int32_t index = block.fetch_add(1);
            std::this_thread::sleep_for(
                std::chrono::microseconds(kMicros[static_cast<size_t>(index) % kMicros.size()]));
            for (int32_t i = 0; i < 2 * frames; ++i)
                stereo[i] = static_cast<float>(index);
        });
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 0, true, nullptr), 0);
    ASSERT_TRUE(rig.engine->BeginOfflineRender());
    block.store(0);
    constexpr int32_t kOffline = AudioDeviceEngine::kOfflineBlockFrames;
    std::vector<float> frames(static_cast<size_t>(kOffline) * 2);
    for (int32_t index = 0; index < static_cast<int32_t>(2 * kMicros.size()); ++index)
    {
        rig.engine->RequestOfflineBlock();
        ASSERT_TRUE(rig.engine->AwaitOfflineBlock()) << "block " << index;
        ASSERT_EQ(rig.engine->Ring().GetFill(), kOffline) << "block " << index;
        int32_t read = 0;
        rig.engine->Ring().Read(frames.data(), kOffline, &read);
        ASSERT_EQ(read, kOffline);
        EXPECT_EQ(frames.front(), static_cast<float>(index));
        EXPECT_EQ(frames.back(), static_cast<float>(index));
    }
    rig.engine->EndOfflineRender();
    rig.renderer.Stop();
    rig.renderer.AttachDevices(nullptr);
}
