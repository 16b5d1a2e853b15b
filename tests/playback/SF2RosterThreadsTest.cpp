#include "playback/SF2Roster.h"

#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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

} // namespace
