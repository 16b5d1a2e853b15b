#include "playback/SF2Roster.h"

#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

namespace
{

class HumInstrument : public SfzInstrument
{
public:
    void NoteOn(int32_t, int32_t) override { ++fHeld; }
    void NoteOff(int32_t) override { fHeld = fHeld > 0 ? fHeld - 1 : 0; }
    void ControlChange(int32_t, int32_t) override {}
    void PitchBend(int32_t) override {}
    void AllNotesOff() override { fHeld = 0; }
    void AllSoundOff() override { fHeld = 0; }
    void Render(float* left, float* right, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i)
            left[i] = right[i] = fHeld > 0 ? 0.1f : 0.0f;
    }

private:
    int32_t fHeld = 0;
};

class HumLoader : public SfzInstrumentLoader
{
public:
    Result Load(const std::string&, int32_t, float, const std::function<void(float)>&) override
    {
        return {std::make_unique<HumInstrument>(), {}};
    }
};

// The render thread plays while the window thread loads, unloads and reassigns fonts and other threads
// queue notes: the snapshots are the only thing the two sides share, and fonts and instruments are freed
// only after the render thread has let go of them (ThreadSanitizer and AddressSanitizer watch this).
TEST(SF2RosterThreads, RenderingGoesOnWhileFontsAndSlotsChange)
{
    ScratchFolder folder;
    const std::string second = folder / "second.sf2";
    std::filesystem::copy_file(kGeneralMidiFont, second);

    HumLoader loader;
    SF2Roster roster(0.5f, true, true, nullptr, 48000);
    roster.SetSfzLoader(&loader);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread render(
        [&]
        {
            std::vector<float> left(256), right(256);
            while (!stop.load())
            {
                roster.RenderBlock(left.data(), right.data(), 256);
                ++blocks;
            }
        });
    std::thread notes(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                const int64_t now = roster.Frame();
                const uint8_t channel = static_cast<uint8_t>(i % 20);
                roster.QueueEvent(now + 128, 0x90, channel, static_cast<uint8_t>(40 + i % 40), 90);
                roster.QueueEvent(now + 4000, 0x80, channel, static_cast<uint8_t>(40 + i % 40), 0);
                if (i % 50 == 0) roster.ResetChannel(channel);
                std::this_thread::yield();
            }
        });

    const int32_t first = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(first, 0);
    for (int round = 0; round < 2; ++round)
    {
        const int32_t other = roster.Load(second.c_str());
        ASSERT_GT(other, 0);
        for (int i = 0; i < 40; ++i)
        {
            roster.SetChannelProgram(i % 2 ? first : other, i % 128, i % 7 == 0 ? 128 : 0, i % 16);
            const int32_t sfz = roster.Load(("/sfz/hum" + std::to_string(i % 3) + ".sfz").c_str());
            roster.SetChannelProgram(sfz, 0, 0, 16 + i % 4);
            if (i % 2 == 0) roster.Unload(sfz);
            roster.SetChannelGain(i % 20, (i % 5) * 0.25f);
            roster.DecayPeaks();
            std::this_thread::yield();
        }
        // The second font goes while its channels may be playing it.
        roster.Unload(other);
        const int64_t seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
        roster.Reclaim();
    }
    stop = true;
    notes.join();
    render.join();
    EXPECT_EQ(roster.References(first), 1);
    EXPECT_GT(blocks.load(), 0);
}

// The further synthesisers are made while the render thread plays, its helpers at hand: the render thread
// takes each over from the snapshot that brings it, with the fonts copied for it, and the channels handed out
// after it may land on it.
TEST(SF2RosterThreads, FurtherSynthesisersJoinWhileTheRenderThreadPlays)
{
    SF2Roster roster(0.5f, true, true, nullptr, 48000, SF2Roster::kOutputGroups, 3, true);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread render(
        [&]
        {
            std::vector<float> left(128), right(128);
            while (!stop.load())
            {
                roster.WakeRenderHelpers();
                roster.RenderBlock(left.data(), right.data(), 128);
                ++blocks;
            }
        });
    for (int32_t c = 0; c < 24; ++c)
    {
        roster.SetChannelProgram(font, c == 9 ? 0 : c, c == 9 ? 128 : 0, c);
        // Later than the block under way, which may have begun before the program came.
        roster.QueueEvent(roster.Frame() + 1024, 0x90, static_cast<uint8_t>(c), 60, 100);
        const int64_t seen = blocks.load();
        while (blocks.load() < seen + 1)
            std::this_thread::yield();
    }
    const int64_t seen = blocks.load();
    while (blocks.load() < seen + 40)
        std::this_thread::yield();
    stop = true;
    render.join();
    EXPECT_EQ(roster.Synthesisers(), 3);
    for (int32_t c = 0; c < 24; ++c)
        EXPECT_GT(roster.ChannelPeak(c, 0), 0.0f) << "channel " << c;
}

// A helper thread held back while it renders its synthesiser's run, as a busy machine takes a core away.
// The first run a helper starts after Arm waits until Release.
class HeldHelper
{
public:
    static void Hook(void* user, int32_t)
    {
        auto& held = *static_cast<HeldHelper*>(user);
        bool armed = true;
        if (!held.fArmed.compare_exchange_strong(armed, false)) return;
        held.fHolding = true;
        while (!held.fReleased.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        held.fHolding = false;
    }
    void Arm() { fArmed = true; }
    void Release() { fReleased = true; }
    bool Holding() const { return fHolding.load(); }

    // Lets the helper go when a case ends early, before the roster waits for its threads to end.
    struct ReleaseAtEnd
    {
        HeldHelper& held;
        ~ReleaseAtEnd() { held.Release(); }
    };

private:
    std::atomic<bool> fArmed{false};
    std::atomic<bool> fHolding{false};
    std::atomic<bool> fReleased{false};
};

// Two organ notes that hold on, each on a channel of its own, and so on a synthesiser of its own with two.
// notesOn: which of the two channels get their note.
struct OrganRoster
{
    explicit OrganRoster(std::array<bool, 2> notesOn)
        : roster(0.5f, false, false, nullptr, 48000, SF2Roster::kOutputGroups, 2)
    {
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        EXPECT_GT(font, 0);
        roster.SetChannelProgram(font, 16, 0, 0);
        roster.SetChannelProgram(font, 19, 0, 1);
        for (uint8_t c = 0; c < 2; ++c)
            if (notesOn[c]) roster.QueueEvent(0, 0x90, c, static_cast<uint8_t>(60 + 7 * c), 100);
    }
    std::vector<float> Block()
    {
        std::vector<float> left(kFrames), right(kFrames);
        roster.WakeRenderHelpers();
        roster.RenderBlock(left.data(), right.data(), kFrames);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }
    static constexpr int32_t kFrames = 64;
    SF2Roster roster;
};

bool Near(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-6f) return false;
    return true;
}

// The roster's block while a helper is held: rendered on a thread of its own, so that a block that waits
// for the helper for good fails the case instead of hanging it.
std::vector<float> BlockBeside(OrganRoster& late, HeldHelper& held, bool& returned)
{
    auto block = std::async(std::launch::async, [&] { return late.Block(); });
    returned = block.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) held.Release();
    return block.get();
}

// Blocks of the roster until a helper is held in the second synthesiser's run (beside, when given, renders
// as many blocks alongside). A machine that keeps the helpers from their cores may have the render thread
// take the run itself a while.
void BlocksUntilHeld(OrganRoster& late, HeldHelper& held, OrganRoster* beside = nullptr)
{
    held.Arm();
    for (int b = 0; !held.Holding(); ++b)
    {
        ASSERT_LT(b, 2000) << "no helper took the second synthesiser's run";
        bool returned = false;
        BlockBeside(late, held, returned);
        ASSERT_TRUE(returned);
        if (beside != nullptr) beside->Block();
    }
}

// A helper that does not finish its synthesiser's run costs the block no more than the longest helper
// wait: the block goes on without that synthesiser's channels (the other's sound as they would alone), and
// once the helper is back they sound in time again, the render the same to the sample as a roster whose
// helpers were never late. Before and after, and in blocks whose second run the render thread took itself,
// the render is that roster's to the sample.
TEST(SF2RosterThreads, ABlockGoesOnWithoutALateHelperAndItsChannelsComeBackInTime)
{
    for (const int lateBlocks : {1, 4})
    {
        SCOPED_TRACE(lateBlocks);
        HeldHelper held;
        OrganRoster late({true, true});
        const HeldHelper::ReleaseAtEnd release{held};
        OrganRoster never({true, true});
        OrganRoster first({true, false});
        OrganRoster second({false, true});
        late.roster.SetHelperRunHook(&HeldHelper::Hook, &held);
        // Long enough that a helper on a loaded machine is never taken for a late one, short enough for a
        // test.
        late.roster.SetLongestHelperWait(std::chrono::milliseconds(300));
        for (int b = 0; b < 20; ++b)
        {
            const auto block = late.Block();
            ASSERT_EQ(block, never.Block()) << "block " << b;
            first.Block();
            second.Block();
        }

        // A loaded machine keeps the helpers from their cores, so that the render thread takes the run
        // itself block after block: the tries are bounded by time, not by a count of blocks.
        held.Arm();
        int heldBlocks = 0;
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int b = 0; heldBlocks < lateBlocks; ++b)
        {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp)
                << "no helper took the second synthesiser's run in " << b << " blocks";
            bool returned = false;
            const auto block = BlockBeside(late, held, returned);
            ASSERT_TRUE(returned) << "the block waited for the held helper";
            const auto both = never.Block();
            const auto alone = {first.Block(), second.Block()};
            if (!held.Holding() && heldBlocks == 0)
            {
                // The render thread took the run itself: nothing was late.
                EXPECT_EQ(block, both);
                continue;
            }
            ++heldBlocks;
            EXPECT_NE(block, both);
            EXPECT_TRUE(Near(block, *alone.begin()) || Near(block, *(alone.begin() + 1)))
                << "held block " << heldBlocks << " is not the other synthesiser's channel alone";
        }
        EXPECT_EQ(late.roster.LateHelperRuns(), 1);
        held.Release();
        // Until the helper is through its run the channels stay out; from then on the render is in time.
        bool back = false;
        giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int b = 0; b < 40 || !back; ++b)
        {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp)
                << "the late synthesiser never came back in " << b << " blocks";
            const auto block = late.Block();
            const auto both = never.Block();
            first.Block();
            second.Block();
            if (block == both)
                back = true;
            else
                ASSERT_FALSE(back) << "block " << b << " after the late synthesiser came back";
            if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// Events that come while a synthesiser's helper is late are kept for it and play as the runs it missed are
// made up: the notes let go of meanwhile end, none holds on, however late the helper comes back.
TEST(SF2RosterThreads, NotesLetGoOfWhileAHelperIsLateEnd)
{
    HeldHelper held;
    OrganRoster late({true, true});
    const HeldHelper::ReleaseAtEnd release{held};
    late.roster.SetHelperRunHook(&HeldHelper::Hook, &held);
    late.roster.SetLongestHelperWait(std::chrono::milliseconds(300));
    for (int b = 0; b < 20; ++b)
        late.Block();
    ASSERT_NO_FATAL_FAILURE(BlocksUntilHeld(late, held));
    const int64_t now = late.roster.Frame();
    for (uint8_t c = 0; c < 2; ++c)
        late.roster.QueueEvent(now + 64, 0x80, c, static_cast<uint8_t>(60 + 7 * c), 0);
    for (int b = 0; b < 4; ++b)
        late.Block();
    held.Release();
    // Two seconds: the organ's release is long over.
    std::vector<float> block;
    for (int b = 0; b < 2 * 48000 / OrganRoster::kFrames; ++b)
        block = late.Block();
    EXPECT_LT(PeakOf(block), 1e-4f);
    EXPECT_EQ(late.roster.LateHelperRuns(), 1);
}

// Events that come while a synthesiser's helper is late play where their runs began as the runs it missed are
// made up: once back, the synthesiser sounds as one whose helpers were never late, to the sample, however
// long the helper took to come back (a note begun meanwhile is not begun anew at the return).
TEST(SF2RosterThreads, EventsHeldForALateHelperPlayWhereTheirRunsBegan)
{
    HeldHelper held;
    OrganRoster late({true, true});
    const HeldHelper::ReleaseAtEnd release{held};
    OrganRoster never({true, true});
    late.roster.SetHelperRunHook(&HeldHelper::Hook, &held);
    late.roster.SetLongestHelperWait(std::chrono::milliseconds(300));
    for (int b = 0; b < 20; ++b)
        ASSERT_EQ(late.Block(), never.Block()) << "block " << b;
    ASSERT_NO_FATAL_FAILURE(BlocksUntilHeld(late, held, &never));
    // A note begun and the other let go of on the held synthesiser's channel, a few runs apart.
    const int64_t now = late.roster.Frame();
    ASSERT_EQ(now, never.roster.Frame());
    for (OrganRoster* roster : {&late, &never})
    {
        roster->roster.QueueEvent(now + 64, 0x90, 1, 72, 100);
        roster->roster.QueueEvent(now + 3 * 64, 0x80, 1, 67, 0);
    }
    for (int b = 0; b < 8; ++b)
    {
        late.Block();
        never.Block();
    }
    held.Release();
    // At about the device's pace until the helper is back, then the same to the sample.
    bool back = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int b = 0; b < 200 || !back; ++b)
    {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the late synthesiser never came back";
        const auto block = late.Block();
        const auto inTime = never.Block();
        if (block == inTime)
            back = true;
        else
            ASSERT_FALSE(back) << "block " << b << " after the late synthesiser came back";
        if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(late.roster.LateHelperRuns(), 1);
}

} // namespace
